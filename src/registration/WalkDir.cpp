/*
 * Finds the XIF file that carries a given program id below an import folder, has an external
 * converter write the XFB file beside it, and imports the XIF into a device template. Both
 * template operations share one depth-first search, which compares the id line of each candidate
 * with the upper-cased id; the import turns to the user when the search finds nothing. The
 * launcher at the end holds one converter process at a time: start() takes the place and
 * waitForEnd() frees it.
 */
#include "WalkDir.h"

#include "CRegistry.h"
#include "CommandTable.h"
#include "Failure.h"
#include "NestedLoop.h"
#include "PlatformError.h"
#include "ProductNames.h"
#include "Prompt.h"
#include "XifProgramId.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Only the first 23 characters of the program-id line carry the id.
constexpr int kIdLineLength = 23;

class ReadFailure : public Failure
{
public:
    using Failure::Failure;
};

// Reads lines 1 to 4 (5 when line 4 is blank) and gives the last one, cut to the
// characters that carry the id. Bytes are read as Latin-1, the system's code page
// here. Lines end at LF, CR LF or a lone CR.
QString programIdLine(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a pipe named like an XIF cannot stop the search.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw ReadFailure{QStringLiteral("Cannot open %1: %2")
                              .arg(path, QString::fromLocal8Bit(strerror(errno)))};
    // Closes the descriptor on each way out, the throws below included.
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info;
    // Tests the opened descriptor rather than the path, so what is checked is what gets read. A
    // folder or pipe that passed open() ends here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw ReadFailure{QStringLiteral("%1 is not a regular file.").arg(path)};

    // This state outlives a single read(), since a line, or the CR and LF of one line end, can
    // straddle two buffers.
    QByteArray line;
    bool lineBlank = true;
    bool lineStarted = false;
    int lineNumber = 1;
    bool afterCr = false;
    char buffer[4096];
    // Ends a line; true when it is the program-id line.
    auto endLine = [&]() {
        const bool isIdLine = lineNumber == 5 || (lineNumber == 4 && !lineBlank);
        if (!isIdLine) {
            line.clear();
            lineBlank = true;
            lineStarted = false;
            ++lineNumber;
        }
        return isIdLine;
    };
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw ReadFailure{QStringLiteral("Cannot read %1: %2")
                                  .arg(path, QString::fromLocal8Bit(strerror(errno)))};
        }
        if (got == 0)
            break;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            // The LF of a CR LF pair: the CR has already ended the line, and counting it again
            // would reach the id line too early.
            if (c == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = c == '\r';
            if (c == '\n' || c == '\r') {
                if (endLine())
                    return QString::fromLatin1(line);
                continue;
            }
            lineStarted = true;
            // Blankness is judged on the whole line, also beyond the 23 characters kept. Only
            // spaces count as blank, so a line with a tab does not.
            if (c != ' ')
                lineBlank = false;
            if (line.size() < kIdLineLength)
                line.append(c);
        }
    }
    // The file ends inside a line: that line counts.
    if (lineStarted && endLine())
        return QString::fromLatin1(line);
    throw ReadFailure{
        QStringLiteral("%1 ends before its program-id line (line %2).").arg(path).arg(lineNumber)};
}

bool endsWithXif(const QByteArray &name)
{
    return name.size() >= 4 && name.right(4).toUpper() == ".XIF";
}

// Device and inode together identify a folder whatever path led to it; an inode number is unique
// only within its own file system.
struct FolderId
{
    dev_t device;
    ino_t inode;
    friend bool operator==(const FolderId &, const FolderId &) = default;
};
size_t qHash(const FolderId &id, size_t seed = 0)
{
    return qHashMulti(seed, quint64(id.device), quint64(id.inode));
}

// One folder of the depth-first search: its subfolders, collected before any is
// entered, and the next one to enter.
struct Frame
{
    QByteArray folder;
    std::vector<QByteArray> subfolders;
    size_t next = 0;
};

// Good for one run: m_visited is not emptied, so a second run from the same top would end at once.
// An explicit stack takes the place of recursion, so a deep tree does not deepen the call stack.
class XifSearch
{
public:
    explicit XifSearch(const QString &programId)
        : m_programId(programId)
    {
    }

    QString run(const QString &top)
    {
        std::vector<Frame> stack;
        QString found;
        if (!enter(QFile::encodeName(top), stack, found))
            return found;
        while (!stack.empty()) {
            Frame &frame = stack.back();
            if (frame.next == frame.subfolders.size()) {
                stack.pop_back();
                continue;
            }
            // The path is built and `next` advanced before enter(), whose push can reallocate the
            // stack and leave `frame` dangling.
            const QByteArray folder = frame.folder + frame.subfolders[frame.next++] + '/';
            if (!enter(folder, stack, found))
                return found;
        }
        return QString();
    }

private:
    // Reads one folder: its XIF files are tried at once, its subfolders pushed for
    // later. False when a file matched (`found` holds it).
    bool enter(const QByteArray &folder, std::vector<Frame> &stack, QString &found)
    {
        DIR *dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
        // A folder that cannot be opened is passed over: true means that the search goes on, not
        // that something was read.
        if (!dir)
            return true;
        struct DirCloser
        {
            DIR *dir;
            ~DirCloser() { ::closedir(dir); }
        } closer{dir};
        struct stat self;
        if (::fstat(::dirfd(dir), &self) != 0)
            return true;
        // A link back to a folder already searched would start the same walk again.
        const FolderId id{self.st_dev, self.st_ino};
        if (m_visited.contains(id))
            return true;
        m_visited.insert(id);
        Frame frame{folder, {}, 0};
        QList<QByteArray> files;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name.startsWith('.'))
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            bool isFile = entry->d_type == DT_REG;
            // Links, and entries whose file system reports no type, need a stat, which follows the
            // link. A dangling link leaves both flags false and is skipped.
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat target;
                if (::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0) {
                    isFolder = S_ISDIR(target.st_mode);
                    isFile = !isFolder;
                }
            }
            if (isFolder)
                frame.subfolders.push_back(name);
            else if (isFile && endsWithXif(name))
                files.append(name);
        }
        // Tried only once the whole folder is listed, in the order readdir gave. A file that
        // cannot be read shows its box and yields an empty id.
        for (const QByteArray &name : files) {
            const QString path = QFile::decodeName(folder + name);
            if (GetProgramIdFromXIF(path) == m_programId) {
                found = path;
                return false;
            }
        }
        stack.push_back(std::move(frame));
        return true;
    }

    // A reference, not a copy: the caller's string must outlive the search.
    const QString &m_programId;
    QSet<FolderId> m_visited;
};

void showFailure(const QString &text, const QString &title, Prompt::Icon icon)
{
    Prompt::Message message;
    message.text = text;
    message.title = title;
    message.icon = icon;
    message.buttons = Prompt::Buttons::Ok;
    Prompt::current().showMessage(message);
}

// The search below an import folder; a folder that was never set holds nothing to
// search (rather than the whole file system from its root).
QString searchImportFolder(const QString &importFolder, QString &programId)
{
    if (importFolder.isEmpty()) {
        // Done on this path too, since LocateTemplateXif later compares the id of the user's
        // chosen file with this text.
        programId = programId.toUpper();
        return QString();
    }
    return FindXifByProgramId(importFolder + u'/', programId);
}

Ref<NetSystem> requireSystem(const RegistrationSite &site)
{
    if (!site.system)
        throw PlatformError(0, QStringLiteral("No network is open."));
    return site.system;
}

} // namespace

const CommandEntry &RegistrationSite::entry(int slot) const
{
    return commandTable ? commandTable(slot) : CommandTable::entry(slot);
}

QString GetProgramIdFromXIF(const QString &path)
{
    if (path.right(4).toUpper() != QStringLiteral(".XIF"))
        return QString();
    try {
        return ProgramIdFromXifLine(programIdLine(path));
    } catch (const ReadFailure &failure) {
        showFailure(failure.message(), QStringLiteral("GetProgramIdFromXIF"),
                    Prompt::Icon::Critical);
        return QString();
    }
}

QString FindXifByProgramId(const QString &folder, QString &programId)
{
    programId = programId.toUpper();
    return XifSearch(programId).run(folder);
}

bool IsDirectory(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString XfbPathOf(const QString &xifPath)
{
    // "/imp/vfd.xif" loses "xif" and becomes "/imp/vfd.XFB"; the dot stays. The qMin keeps
    // chopped() within its range for texts shorter than three characters.
    return xifPath.chopped(qMin<qsizetype>(3, xifPath.size())) + QStringLiteral("XFB");
}

bool TemplateImport::ConvertXifToXfb(const RegistrationSite &site, const QString &programId)
{
    FailureStretch stretch;
    // With bRemote set, the folder already in sImportFolder is used; otherwise it is read afresh
    // from the open system.
    if (!bRemote)
        stretch.run([&] { sImportFolder = requireSystem(site)->importFolder(); });
    QString id = programId;
    const QString xif = searchImportFolder(sImportFolder, id);
    if (xif.isEmpty())
        return true;
    const QString xfb = XfbPathOf(xif);
    const QFileInfo existing(xfb);
    // An XFB that is there as a visible file is kept and the converter is not started; its age is
    // not compared with the XIF's.
    if (existing.isFile() && !existing.isHidden())
        return true;

    const QString platformFolder = CRegistry().MachineSetting(QStringLiteral("SOFTWARE\\Welvane"),
                                                              QStringLiteral("Welvane Path"));
    bool started = false;
    if (site.converter) {
        started =
            site.converter->start(platformFolder + QStringLiteral("/bin/ZEPHRAN"), {xif, xfb});
    }
    if (!started || stretch.hasError()) {
        showFailure(QStringLiteral("The file ") + xif.chopped(3) +
                        QStringLiteral("XFB cannot be found.  Please copy it into the same "
                                       "directory as the XIF file."),
                    QStringLiteral("Cannot Export Database"), Prompt::Icon::Critical);
    }
    // The converter here has no window of its own to watch: its end is what counts.
    if (started)
        site.converter->waitForEnd();
    return true;
}

QString TemplateImport::LocateTemplateXif(const RegistrationSite &site, int slotIndex)
{
    // A copy of the table's id, since the search turns it to upper case; the check further down
    // relies on that form.
    QString programId = site.entry(slotIndex).sProgramId;
    try {
        QString path = searchImportFolder(requireSystem(site)->importFolder(), programId);
        if (path.isEmpty()) {
            if (site.progress)
                path = site.progress->DlgXIF(sImportFolder);
            if (path.isEmpty())
                return QString();
        }
        // Matters for the file the user picked, which may carry another id; a mismatch gives ""
        // without a message of its own.
        if (GetProgramIdFromXIF(path) != programId)
            return QString();
        return path;
    } catch (const PlatformError &error) {
        showFailure(error.description(), ApplicationTitle(), Prompt::Icon::None);
        return QString();
    }
}

bool TemplateImport::ImportTemplateXif(const RegistrationSite &site, int slotIndex,
                                       const Ref<DeviceTemplate> &deviceTemplate)
{
    const QString path = LocateTemplateXif(site, slotIndex);
    if (path.isEmpty())
        return false;
    // Opened only after the XIF is located, so the boxes and the dialog of that step lie outside
    // the stretch.
    FailureStretch stretch;
    return stretch.run([&] {
        if (!deviceTemplate)
            throw PlatformError(0, QStringLiteral("No device template."));
        deviceTemplate->Import(path);
    });
}

// ---- the converter's process ------------------------------------------------------

struct ProcessConverterLauncher::Running
{
    // Held by m_running from a successful start() until waitForEnd() lets it go, so even a process
    // that has ended by itself blocks the next start() until then.
    QProcess process;
};

ProcessConverterLauncher::ProcessConverterLauncher(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
}

ProcessConverterLauncher::~ProcessConverterLauncher()
{
    if (m_running && m_running->process.state() != QProcess::NotRunning) {
        m_running->process.kill();
        m_running->process.waitForFinished(2000);
    }
}

bool ProcessConverterLauncher::start(const QString &program, const QStringList &arguments)
{
    // One converter at a time; one still running is not cut off.
    if (m_running)
        return false;
    m_running = std::make_unique<Running>();
    QProcess &process = m_running->process;
    // The converter's report and complaints go to our own log, not to a window.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted()) {
        // Frees the place, so a failed start does not block the next one.
        m_running.reset();
        return false;
    }
    return true;
}

void ProcessConverterLauncher::waitForEnd()
{
    if (!m_running)
        return;
    QProcess &process = m_running->process;
    if (process.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // Whichever comes first, the process's end or this timer, quits the loop. With `loop` as
        // context, the timer's call is dropped once the loop is gone. The default of 120000 ms is
        // two minutes.
        QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
        // Asked again because a quit() that arrives before exec() would be lost, and the loop
        // would then wait out the whole timeout.
        if (process.state() != QProcess::NotRunning) {
            const NestedLoop waiting;
            loop.exec();
        }
        // A process that outlasted the loop is killed, then given up to two seconds to end before
        // it is destroyed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
    m_running.reset();
}
