#pragma once

#include "PlatformObjects.h"

#include <QString>
#include <QStringList>

#include <functional>

class ObjectServer;
struct CommandEntry;

// Finding a drive model's XIF file below the import folder, having the converter make
// its XFB file and importing it into a device template. This is the one place where
// the plug-in walks a user's file tree: it reads at most five lines of each candidate,
// and follows no folder link twice.

// The progress window as registration uses it: its status line and its file-open
// dialog.
class RegistrationProgress
{
public:
    virtual ~RegistrationProgress() = default;
    virtual void setStatus(const QString &text) = 0;
    // "Locate the XIF file" starting in `importStr`: the chosen path, or "" on cancel.
    virtual QString DlgXIF(const QString &importStr) = 0;
};

// Starts the platform's converter and waits for it. Implementations never go through
// a shell: the program and its arguments reach the new process as given.
class ConverterLauncher
{
public:
    virtual ~ConverterLauncher() = default;
    // False when the program could not be started.
    virtual bool start(const QString &program, const QStringList &arguments) = 0;
    // Lets pending window messages run until the converter has ended.
    virtual void waitForEnd() = 0;
};

// The real launcher: a QProcess, waited for with the event loop running. A converter
// that hangs is stopped after `timeoutMs`, so registration never hangs with it.
class ProcessConverterLauncher final : public ConverterLauncher
{
public:
    explicit ProcessConverterLauncher(int timeoutMs = 120000);
    ~ProcessConverterLauncher() override;
    bool start(const QString &program, const QStringList &arguments) override;
    void waitForEnd() override;

private:
    struct Running;
    std::unique_ptr<Running> m_running;
    int m_timeoutMs;
};

// What the registration road works on: the object-server control, the open system, the progress
// window, the converter and the message pump.
struct RegistrationSite
{
    // The object-server control; none reads as a local client without applications.
    ObjectServer *objectServer = nullptr;
    Ref<NetSystem> system;
    RegistrationProgress *progress = nullptr;
    ConverterLauncher *converter = nullptr;
    std::function<void()> processEvents;
    // The command table by slot (the process's table when not set).
    std::function<const CommandEntry &(int slot)> commandTable;

    const CommandEntry &entry(int slot) const;
};

// The program id of an XIF file (line 4, or line 5 when 4 is blank); "" for a name
// that does not end in ".XIF" in any case (not opened). A file that cannot be read,
// or has too few lines, shows the "GetProgramIdFromXIF" box and gives "".
QString GetProgramIdFromXIF(const QString &path);

// The first XIF below `folder` (ending in "/") that carries `programId`, depth-first,
// a folder's files before its subfolders, hidden entries skipped; "" when there is
// none. `programId` is made upper case first, in the caller's own text. A folder
// reached twice (through a link) is not searched again.
QString FindXifByProgramId(const QString &folder, QString &programId);

// True when the path names a folder (a link to a folder counts).
bool IsDirectory(const QString &path);

// The XFB path of an XIF path: its last three characters replaced by "XFB".
QString XfbPathOf(const QString &xifPath);

// The template import's shared state and its two operations. One instance lives as
// long as the plug-in, so the shared import folder keeps its value between commands.
class TemplateImport
{
public:
    // Copy of the control's remote flag, taken by RegisterCommands.
    bool bRemote = false;
    // The open system's import folder as ConvertXifToXfb last read it.
    QString sImportFolder;
    // A registration is running: messages that it lets run may bring a second register
    // command, which must not start over while the first is half way.
    bool bRegistering = false;

    // Has the converter make the XFB beside the entry's XIF when it is missing.
    // Always true.
    bool ConvertXifToXfb(const RegistrationSite &site, const QString &programId);
    // Finds (or asks for) the XIF of the entry in `slotIndex` and imports it into
    // `deviceTemplate`; true when the template imported it.
    bool ImportTemplateXif(const RegistrationSite &site, int slotIndex,
                           const Ref<DeviceTemplate> &deviceTemplate);
    // The first half of ImportTemplateXif: the XIF below the open system's import
    // folder that carries the entry's program id, else the one the user chose with
    // that id; "" when there is none. It may show boxes and the file dialog, so the
    // caller holds no write lock on the network while it runs.
    QString LocateTemplateXif(const RegistrationSite &site, int slotIndex);
};
