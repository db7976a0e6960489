#pragma once

#include "ProductNames.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTextStream;
class QWidget;
class fRegisterPlugIn;

// The plug-in's registration with the platform: the values below the plug-in key in
// HKEY_LOCAL_MACHINE, the per-user help folder, and the start-up that decides
// between serving the class, registering from the command line and the register
// window.
namespace Registration {
inline const QString DisplayName = PlugInDisplayName();
inline const QString Key =
    QStringLiteral("SOFTWARE\\Welvane\\Drossel\\Plug-Ins\\Brontell Variable Speed Drive plug-in");
inline const QString ProgId = QStringLiteral("Quorvex.TarvosPlugInAPI");
inline const QString Version = QStringLiteral("1.3");
} // namespace Registration

// A version: major and minor, the minor counted in hundredths ("1.3" is 1, 30).
struct PlugInVersion
{
    qint16 major = 0;
    qint16 minor = 0;
    friend bool operator==(const PlugInVersion &, const PlugInVersion &) = default;
};

// Reads "1.3", "1.30", "1.3 beta", "1.3.7": major before the first ".", minor the
// number up to the next blank or ".", a one-character minor text counting as tens.
// Texts without digits read as 0; numbers beyond 16 bits are held at the nearest
// 16-bit limit.
PlugInVersion ParseVersion(const QString &text);

enum class RegisterOutcome {
    NewerRegistered,   // nothing written
    AlreadyRegistered, // nothing written
    Registered,        // written where none was
    Updated,           // written over an older version
    WriteFailed,       // the registry refused the write; what was there before stays
};

// Writes the registration unless an equal or newer version is registered, and then
// saves the current folder as the help folder. With bShowMessages the outcome is
// shown in a message box (on `parent`).
RegisterOutcome RegisterPlugIn(bool bShowMessages, QWidget *parent = nullptr);

// What "/regplugin" does: the registration key is replaced whole by the values,
// whatever version was registered, in one write, so a refused write leaves the former
// registration as it was; then the help folder is saved. Shows nothing.
RegisterOutcome ReregisterPlugIn();

// Deletes the registration key with everything below it; true when it is gone. The
// help folder stays.
bool DeregisterPlugIn(bool bShowMessages, QWidget *parent = nullptr);

// Prints the registration key, its values and subkeys and the help folder, for
// operators. Returns the exit status: 0, or 2 when the registry cannot be read.
int ShowRegistration(QTextStream &out);

// What the process does after StartUp.
struct StartUpResult
{
    enum class Mode {
        ServeClass,     // started by the session bus: serve the plug-in class
        Finished,       // the work is done: end with exitCode
        RegisterWindow, // the register window is open: run the event loop
    };
    Mode mode = Mode::Finished;
    int exitCode = 0;
    // The register window in RegisterWindow mode; it must live while the loop runs.
    std::unique_ptr<fRegisterPlugIn> window;

    StartUpResult();
    StartUpResult(StartUpResult &&) noexcept;
    StartUpResult &operator=(StartUpResult &&) noexcept;
    ~StartUpResult();
};

// True when the bus started the process to serve the class ("-Embedding").
bool IsServerStart(const QStringList &arguments);

// Runs first in main(), with the command-line arguments after the program name and a
// QApplication in place:
//
//     StartUpResult start = StartUp(QCoreApplication::arguments().mid(1), endPlugIn);
//     switch (start.mode) {
//     case StartUpResult::Mode::ServeClass:     return serveClass();
//     case StartUpResult::Mode::Finished:       return start.exitCode;
//     case StartUpResult::Mode::RegisterWindow: return QApplication::exec();
//     }
//
// "-Embedding" serves the class. Otherwise the arguments joined by blanks, trimmed of
// blanks and in lower case, are compared with: "/regplugin" (ReregisterPlugIn; exit
// status 0 when the values were written, 1 otherwise),
// "/deregplugin" (deregister silently; 0 when no registration is left, 1 otherwise)
// and "--show-registration" (print the registration). Anything else opens the
// register window; closing it runs `endPlugIn`, the plug-in's end operation, which
// must end the process (without one, the event loop is told to exit). When `headless`
// (no display: nobody could answer the window) the switches it would offer are
// printed to stderr instead and the exit status is 2.
StartUpResult StartUp(const QStringList &arguments, std::function<void()> endPlugIn,
                      bool headless = false);
