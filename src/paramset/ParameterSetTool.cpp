#include "ParameterSetTool.h"

#include "Clock.h"
#include "DriveSession.h"
#include "ParameterList.h"
#include "ParameterSetFile.h"
#include "PlatformError.h"
#include "RestoreRecords.h"
#include "TextHelpers.h"
#include "ToolConsole.h"
#include "WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <optional>
#include <vector>

namespace {

const char *const kUsageText =
    R"(Usage: vsd-params [options] <command> [arguments]

Backs up, compares and restores the parameters of an RZT or QX drive over its preset
variables, as the drive window reads and writes them. The drive is named as a
director names it: the network, and the object path of the drive's functional block
(only its last three components, subsystem/device/block, are looked up).

Commands:
  backup NETWORK PATH FILE     read every parameter of the drive's family into FILE
  diff NETWORK PATH FILE       the settings that differ between FILE and the drive
  diff FILE1 FILE2             the settings that differ between two files
  restore NETWORK PATH FILE    write the settings of FILE that differ from the drive,
                               send the store command, and read every written
                               parameter back to prove that it took
  verify-stored NETWORK PATH FILE
                               reset the drive and read every setting of FILE again:
                               proves that the drive keeps them over a reset
  seal FILE                    check FILE (edited by hand) and write it again with a
                               new end line
  backup-all NETWORK DIR [SUBSYSTEM]
                               back up every drive of the network (or of one
                               subsystem), one file per drive in DIR named after its path
  diff-all NETWORK DIR [SUBSYSTEM]
                               compare every drive with its file in DIR

Options:
  --dry-run        restore: show what would be written, write nothing (exit code 3
                   when it would write)
  --verify-stored  restore: after the store, reset the drive and read every setting
                   again (refused while the motor runs)
  --while-running  restore: write even while the motor runs
  --force          restore, diff: accept a file of the other drive family (only the
                   parameters that have the same number and name in both); restore:
                   accept a file backed up from another drive, and write a value that
                   could not be read first
  --overwrite      backup, backup-all: replace an existing file
  --all            diff: compare read-only parameters and commands as well
  --jobs N         backup-all, diff-all: drives worked on at a time (default 8)
  --verbose        print every request to the drive and its outcome
  --help           this text

Read-only parameters and commands (the store and the motor adaptation) are never
written; the tool never starts the motor. Do not run it while a drive window reads or
writes parameters of the same drive (see docs/parameter-sets.md).

Exit codes: 0 everything done and proven; 1 done in part or not proven (a parameter
could not be read, written or proven, settings differ, a backup could not be written
whole, values not stored); 2 refused, nothing was done (wrong arguments, a file
refused, no such drive, a drive offline or not commissioned, a running motor, another
drive's file, nothing to restore); 3 restore --dry-run would write; 4 backup-all,
diff-all: every drive that could be asked is done and proven, the others were skipped
(offline or not commissioned). Otherwise backup-all and diff-all exit with the worst
code of the drives they asked.
)";

// How often a waiting command looks whether its drives have finished.
constexpr qint16 kPollMs = 5;
constexpr int kMaxJobs = 256;

struct Options
{
    bool dryRun = false;
    bool force = false;
    bool overwrite = false;
    bool all = false;
    bool verbose = false;
    bool help = false;
    bool whileRunning = false;
    bool verifyStored = false;
    int jobs = kDefaultDriveJobs;
};

QString plural(qsizetype n, const char *one, const char *many)
{
    return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

// What writing a backup gave: the exit code, a sentence for one drive and a short
// result for a table of many.
struct BackupWritten
{
    int code;
    QString sentence;
    QString summary;
};

// The run ends with its work not done or not proven, for the reason given.
struct Unproven
{
    QString message;
};

// The network service restarted under a step: the step starts again.
struct RestartedUnder
{
};

// How often a command starts again after the network service restarted under it.
constexpr int kRestartRounds = 3;

// A row of the summary table of a run over many drives.
struct DriveRow
{
    QString path;
    QString family = QStringLiteral("-");
    QString read = QStringLiteral("-");
    QString result;
    int code = ParamsExit::Done;
    // The device state for which the drive was skipped; empty when it was asked.
    QString skipped;
};

// The device's own part of a block's path ("Drives/RZT2" of
// "Demo/System/Drives/RZT2/VSD"): short, and unique in its network.
QString devicePart(const QString &path)
{
    const QStringList parts = path.split(u'/');
    return parts.size() > 3 ? parts.mid(2, parts.size() - 3).join(u'/') : path;
}

class ParamsTool
{
public:
    ParamsTool(const ParamsToolEnvironment &environment, QTextStream &out, QTextStream &err)
        : m_environment(environment)
        , m_writer(environment.writer ? environment.writer : std::make_shared<WholeFileWriter>())
        , m_console(out, err, environment.terminal)
        , m_records(environment.stateFolder, *m_writer)
    {
    }

    int run(QStringList args)
    {
        try {
            args = takeOptions(args);
            if (m_options.help) {
                m_console.out() << kUsageText;
                return ParamsExit::Done;
            }
            const QString command = args.isEmpty() ? QString() : args.takeFirst();
            if (command == u"backup" && args.size() == 3)
                return backup(args[0], args[1], args[2]);
            if (command == u"diff" && args.size() == 2)
                return diffFiles(args[0], args[1]);
            if (command == u"diff" && args.size() == 3)
                return diffDrive(args[0], args[1], args[2]);
            if (command == u"restore" && args.size() == 3)
                return restore(args[0], args[1], args[2]);
            if (command == u"verify-stored" && args.size() == 3)
                return verifyStoredCommand(args[0], args[1], args[2]);
            if (command == u"seal" && args.size() == 1)
                return seal(args[0]);
            if ((command == u"backup-all" || command == u"diff-all") &&
                (args.size() == 2 || args.size() == 3))
                return overNetwork(command == u"backup-all", args[0], args[1], args.value(2));
            throw Refused{command.isEmpty() || command.startsWith(u'-')
                              ? QStringLiteral("no command; see --help")
                              : QStringLiteral("wrong arguments for \"%1\"; see --help")
                                    .arg(EscapedText(command, 40))};
        } catch (const Refused &refused) {
            m_console.message(refused.message);
            return ParamsExit::Refused;
        } catch (const Unproven &end) {
            m_console.clearProgress();
            m_console.message(end.message);
            return ParamsExit::NotProven;
        } catch (const ParameterSetError &error) {
            refusedFile(error);
            return ParamsExit::Refused;
        }
    }

private:
    QStringList takeOptions(const QStringList &args)
    {
        QStringList rest;
        for (qsizetype at = 0; at < args.size(); ++at) {
            const QString &arg = args.at(at);
            if (arg == u"--dry-run")
                m_options.dryRun = true;
            else if (arg == u"--force")
                m_options.force = true;
            else if (arg == u"--overwrite")
                m_options.overwrite = true;
            else if (arg == u"--all")
                m_options.all = true;
            else if (arg == u"--verbose")
                m_options.verbose = true;
            else if (arg == u"--while-running")
                m_options.whileRunning = true;
            else if (arg == u"--verify-stored")
                m_options.verifyStored = true;
            else if (arg == u"--jobs" || arg.startsWith(QStringLiteral("--jobs="))) {
                const QString value = arg == u"--jobs"
                                          ? (at + 1 < args.size() ? args.at(++at) : QString())
                                          : arg.mid(7);
                bool ok = false;
                m_options.jobs = value.toInt(&ok);
                if (!ok || m_options.jobs < 1 || m_options.jobs > kMaxJobs)
                    throw Refused{QStringLiteral("--jobs takes a whole number from 1 to %1, not "
                                                 "\"%2\"")
                                      .arg(kMaxJobs)
                                      .arg(EscapedText(value, 20))};
            } else if (arg == u"--help" || arg == u"-h")
                m_options.help = true;
            else if (arg.startsWith(QStringLiteral("--")))
                throw Refused{
                    QStringLiteral("unknown option \"%1\"; see --help").arg(EscapedText(arg, 40))};
            else
                rest.append(arg);
        }
        return rest;
    }

    void refusedFile(const ParameterSetError &error)
    {
        const QString name = EscapedText(m_fileInWork, 200);
        for (const QString &message : error.messages)
            m_console.message(name + QStringLiteral(": ") + message);
        m_console.message(name + QStringLiteral(": refused; nothing was done"));
    }

    ParameterSet readFile(const QString &fileName)
    {
        m_fileInWork = fileName;
        ParameterSet set = ReadParameterSetFile(fileName);
        for (const QString &warning : std::as_const(set.warnings))
            m_console.message(EscapedText(fileName, 200) + QStringLiteral(": ") + warning);
        m_fileInWork.clear();
        return set;
    }

    NoteSink note(const QString &prefix = QString())
    {
        return [this, prefix](const QString &text) { m_console.message(prefix + text); };
    }

    std::unique_ptr<DriveSession> openDrive(const QString &network, const QString &path)
    {
        refuseControlCharacters(path);
        auto drive = std::make_unique<DriveSession>(m_environment.server(), network, path, note(),
                                                    m_options.verbose);
        drive->watchRestarts(m_environment.restarts);
        return drive;
    }

    // Whether the network service restarted under `drive` in the `round` of a step:
    // then it says so (`again` tells what follows) and takes the drive as it came back,
    // and the caller does the step again. After the last round, the run ends unproven.
    bool repeatAfterRestart(DriveSession &drive, int round, const QString &again)
    {
        if (!drive.serviceRestarted())
            return false;
        m_console.clearProgress();
        if (round >= kRestartRounds)
            throw Unproven{QStringLiteral("%1 (%2 times); nothing more is done")
                               .arg(kServiceRestarted)
                               .arg(round)};
        m_console.message(kServiceRestarted + QStringLiteral("; ") + again);
        drive.acceptRestart();
        return true;
    }

    static void refuseControlCharacters(const QString &path)
    {
        for (QChar c : path) {
            if (c.unicode() < 0x20)
                throw Refused{QStringLiteral("the object path holds a control character")};
        }
    }

    // Whether the parameters of `set` may be compared with or written to a drive or
    // file of `family`; refused unless forced.
    void checkFamily(const ParameterSet &set, const QString &setName, const QString &family,
                     const QString &what)
    {
        if (set.family == family)
            return;
        if (!m_options.force)
            throw Refused{QStringLiteral("%1 holds parameters of the %2 family, %3 is of the %4 "
                                         "family; refused (--force takes the parameters that "
                                         "have the same number and name in both)")
                              .arg(EscapedText(setName, 200), set.family, what, family)};
        m_console.message(QStringLiteral("%1 holds %2 parameters and %3 is of the %4 family: "
                                         "only parameters with the same number and name are "
                                         "taken")
                              .arg(EscapedText(setName, 200), set.family, what, family));
    }

    // A file backed up from another drive, or from a drive with another program id:
    // `refuse` asks for --force, else it is only said.
    void checkSameDrive(const ParameterSet &file, const QString &fileName, DriveSession &drive,
                        bool refuse)
    {
        const bool otherPath = !file.path.isEmpty() && file.path != drive.path();
        const bool otherId =
            !file.programId.isEmpty() && file.programId != drive.link().programId();
        if (!otherPath && !otherId)
            return;
        const QString text =
            QStringLiteral("%1 was backed up from %2 (program id %3); this drive is %4 (program "
                           "id %5)")
                .arg(EscapedText(fileName, 200),
                     file.path.isEmpty() ? QStringLiteral("an unnamed drive")
                                         : EscapedText(file.path, 200),
                     file.programId.isEmpty() ? QStringLiteral("not given")
                                              : EscapedText(file.programId, 40),
                     drive.path(), drive.link().programId());
        if (refuse && !m_options.force)
            throw Refused{text + QStringLiteral("; refused (--force restores it onto this drive)")};
        m_console.message(text + (refuse ? QStringLiteral("; taken, as --force asks") : QString()));
    }

    // The parameter of `target` that a file entry of `source` stands for: the same
    // number, and across families the same name too.
    static const DriveParameter *counterpart(const ParameterList &source,
                                             const ParameterList &target, int number)
    {
        const DriveParameter *there = target.find(number);
        const DriveParameter *here = source.find(number);
        if (!there || !here || here->name != there->name)
            return nullptr;
        return there;
    }

    bool compared(const DriveParameter &parameter) const
    {
        return m_options.all || parameter.isWritable();
    }

    // Runs `start` and lets the clock run until it has called back.
    template <typename Result, typename Start> Result wait(Start &&start)
    {
        std::optional<Result> result;
        start([&result](Result value) { result = std::move(value); });
        while (!result)
            Pause(kPollMs);
        return std::move(*result);
    }

    void reportStopped(DriveSession &drive, const QString &prefix = QString())
    {
        if (drive.stopped())
            m_console.message(prefix + drive.stoppedReason());
    }

    // ---- backup -------------------------------------------------------------------

    // Reads every parameter of the drive's family into a set; `unread` counts those
    // without a value.
    void readBackupAsync(DriveSession &drive, const QString &prefix, bool showProgress,
                         std::function<void(ParameterSet, int)> done)
    {
        const ParameterList &list = ParameterList::family(drive.link().family());
        QList<const DriveParameter *> wanted;
        for (const DriveParameter &parameter : list.parameters())
            wanted.append(&parameter);
        auto progress = [this, wanted, showProgress](qsizetype k) {
            if (showProgress)
                m_console.progress(QStringLiteral("reading"), k + 1, wanted.size(), *wanted[k]);
        };
        drive.readAllAsync(
            wanted, progress,
            [this, &drive, wanted, prefix, done = std::move(done)](QList<ReadOutcome> outcomes) {
                ParameterSet set;
                set.family = drive.link().family();
                set.path = drive.path();
                set.programId = drive.link().programId();
                set.time = QDateTime::currentDateTimeUtc().toString(
                    QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
                int unread = 0;
                for (qsizetype k = 0; k < wanted.size(); ++k) {
                    const ReadOutcome &outcome = outcomes[k];
                    ParameterSetEntry entry;
                    entry.number = wanted[k]->number;
                    entry.value = outcome.value;
                    if (!outcome.value) {
                        ++unread;
                        entry.note = outcome.problem;
                        if (!outcome.skipped)
                            m_console.message(prefix +
                                              QStringLiteral("parameter %1: %2")
                                                  .arg(describe(*wanted[k]), outcome.problem));
                    }
                    set.entries.append(entry);
                }
                done(std::move(set), unread);
            });
    }

    // Writes a backup: a whole one to `fileName`; an incomplete one never over an
    // existing file, but beside it.
    BackupWritten writeBackup(const ParameterSet &set, int unread, const QString &fileName)
    {
        const QString shownName = EscapedText(fileName, 200);
        const qsizetype n = set.entries.size();
        const bool complete = unread == 0;
        const bool exists = QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink();
        const QString target =
            complete || !exists ? fileName : fileName + QStringLiteral(".incomplete");
        const QString shownTarget = EscapedText(target, 200);
        QString why;
        if (!m_writer->write(target, FormatParameterSet(set).toUtf8(), why)) {
            const QString where = exists ? QStringLiteral("%1 was left as it was").arg(shownName)
                                         : QStringLiteral("no file was written");
            if (complete)
                return {ParamsExit::NotProven,
                        QStringLiteral("Backup failed: cannot write %1: %2; %3.")
                            .arg(shownTarget, why, where),
                        QStringLiteral("cannot write the file: ") + why};
            return {ParamsExit::NotProven,
                    QStringLiteral("Backup incomplete: %1 of %2 parameters could not be read, "
                                   "and the incomplete backup cannot be written to %3: %4; %5.")
                        .arg(unread)
                        .arg(n)
                        .arg(shownTarget, why, where),
                    QStringLiteral("incomplete, not written: ") + why};
        }
        if (complete)
            return {ParamsExit::Done,
                    QStringLiteral("Backed up %1 of the %2 drive %3 to %4.")
                        .arg(plural(n, "parameter", "parameters"), set.family, set.path, shownName),
                    QStringLiteral("backed up to ") + shownName};
        if (target != fileName)
            return {ParamsExit::NotProven,
                    QStringLiteral("Backup incomplete: %1 of %2 parameters could not be read. %3 "
                                   "was left as it was; the incomplete backup is in %4, which "
                                   "marks them with \"?\".")
                        .arg(unread)
                        .arg(n)
                        .arg(shownName, shownTarget),
                    QStringLiteral("incomplete, in ") + shownTarget};
        return {ParamsExit::NotProven,
                QStringLiteral("Backup incomplete: %1 of %2 parameters could not be read; %3 "
                               "marks them with \"?\".")
                    .arg(unread)
                    .arg(n)
                    .arg(shownName),
                QStringLiteral("incomplete, in ") + shownName};
    }

    void refuseExisting(const QString &fileName)
    {
        if (!m_options.overwrite &&
            (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink()))
            throw Refused{QStringLiteral("%1 exists; give --overwrite to replace it")
                              .arg(EscapedText(fileName, 200))};
    }

    int backup(const QString &network, const QString &path, const QString &fileName)
    {
        refuseExisting(fileName);
        // A file that cannot be written costs no reading.
        QString why;
        if (!m_writer->canWrite(fileName, why))
            throw Refused{
                QStringLiteral("cannot write %1: %2").arg(EscapedText(fileName, 200), why)};
        std::unique_ptr<DriveSession> drive = openDrive(network, path);
        if (drive->path() != path)
            m_console.message(
                QStringLiteral("%1 is the drive %2 of the network \"%3\": the "
                               "file names the path it was read at")
                    .arg(EscapedText(path, 200), drive->path(), EscapedText(network, 100)));
        std::pair<ParameterSet, int> read;
        for (int round = 1;; ++round) {
            read = wait<std::pair<ParameterSet, int>>([&](auto done) {
                readBackupAsync(*drive, QString(), true, [done](ParameterSet set, int unread) {
                    done(std::make_pair(std::move(set), unread));
                });
            });
            if (!repeatAfterRestart(*drive, round, QStringLiteral("reading it again")))
                break;
        }
        const auto &[set, unread] = read;
        m_console.clearProgress();
        reportStopped(*drive);
        const BackupWritten written = writeBackup(set, unread, fileName);
        m_console.out() << written.sentence << '\n';
        return written.code;
    }

    // ---- diff ---------------------------------------------------------------------

    struct DiffRow
    {
        const DriveParameter *parameter;
        QString left;
        QString right;
    };

    static QString shown(const ParameterSetEntry *entry)
    {
        if (!entry)
            return QStringLiteral("-");
        return entry->value ? QString::number(*entry->value) : QStringLiteral("?");
    }

    // Rows of the parameters that differ; a parameter that is missing or unreadable
    // on either side differs (nothing can be said to match).
    QList<DiffRow> differences(const ParameterSet &left, const ParameterSet &right) const
    {
        const ParameterList &leftList = ParameterList::family(left.family);
        const ParameterList &rightList = ParameterList::family(right.family);
        QList<DiffRow> rows;
        for (const DriveParameter &parameter : rightList.parameters()) {
            if (!compared(parameter))
                continue;
            const bool sameFamily = left.family == right.family;
            if (!sameFamily && !counterpart(rightList, leftList, parameter.number))
                continue;
            const ParameterSetEntry *a = left.find(parameter.number);
            const ParameterSetEntry *b = right.find(parameter.number);
            const bool same = a && b && a->value && b->value && *a->value == *b->value;
            if (!same)
                rows.append({&parameter, shown(a), shown(b)});
        }
        return rows;
    }

    int printDifferences(const QList<DiffRow> &rows, const QString &leftName,
                         const QString &rightName)
    {
        QTextStream &out = m_console.out();
        if (rows.isEmpty()) {
            out << "No differences.\n";
            return ParamsExit::Done;
        }
        const int nameWidth = 44;
        const int valueWidth = qMax<int>(12, int(qMax(leftName.size(), rightName.size())) + 2);
        out << QStringLiteral("parameter").leftJustified(11)
            << QStringLiteral("name").leftJustified(nameWidth) << leftName.leftJustified(valueWidth)
            << rightName << '\n';
        for (const DiffRow &row : rows)
            out << QString::number(row.parameter->number).leftJustified(11)
                << row.parameter->label().left(nameWidth - 2).leftJustified(nameWidth)
                << row.left.leftJustified(valueWidth) << row.right << '\n';
        out << rows.size()
            << (rows.size() == 1 ? " parameter differs.\n" : " parameters differ.\n");
        return ParamsExit::NotProven;
    }

    int diffFiles(const QString &leftFile, const QString &rightFile)
    {
        const ParameterSet left = readFile(leftFile);
        const ParameterSet right = readFile(rightFile);
        checkFamily(left, leftFile, right.family, EscapedText(rightFile, 200));
        return printDifferences(differences(left, right),
                                EscapedText(QFileInfo(leftFile).fileName(), 40),
                                EscapedText(QFileInfo(rightFile).fileName(), 40));
    }

    int diffDrive(const QString &network, const QString &path, const QString &fileName)
    {
        const ParameterSet file = readFile(fileName);
        std::unique_ptr<DriveSession> drive = openDrive(network, path);
        checkFamily(file, fileName, drive->link().family(), QStringLiteral("the drive"));
        checkSameDrive(file, fileName, *drive, false);
        ParameterSet onDrive;
        for (int round = 1;; ++round) {
            onDrive = wait<ParameterSet>(
                [&](auto done) { readComparedAsync(*drive, file, QString(), true, done); });
            if (!repeatAfterRestart(*drive, round, QStringLiteral("reading it again")))
                break;
        }
        m_console.clearProgress();
        reportStopped(*drive);
        return printDifferences(differences(file, onDrive),
                                EscapedText(QFileInfo(fileName).fileName(), 40),
                                QStringLiteral("drive"));
    }

    // The compared parameters of the drive, as a set of its family.
    void readComparedAsync(DriveSession &drive, const ParameterSet &file, const QString &prefix,
                           bool showProgress, std::function<void(ParameterSet)> done)
    {
        const ParameterList &list = ParameterList::family(drive.link().family());
        const ParameterList &fileList = ParameterList::family(file.family);
        QList<const DriveParameter *> wanted;
        for (const DriveParameter &parameter : list.parameters()) {
            if (compared(parameter) && (file.family == drive.link().family() ||
                                        counterpart(list, fileList, parameter.number)))
                wanted.append(&parameter);
        }
        auto progress = [this, wanted, showProgress](qsizetype k) {
            if (showProgress)
                m_console.progress(QStringLiteral("reading"), k + 1, wanted.size(), *wanted[k]);
        };
        drive.readAllAsync(
            wanted, progress,
            [this, &drive, wanted, prefix, done = std::move(done)](QList<ReadOutcome> outcomes) {
                ParameterSet set;
                set.family = drive.link().family();
                for (qsizetype k = 0; k < wanted.size(); ++k) {
                    const ReadOutcome &outcome = outcomes[k];
                    if (!outcome.value && !outcome.skipped)
                        m_console.message(prefix + QStringLiteral("parameter %1: %2")
                                                       .arg(describe(*wanted[k]), outcome.problem));
                    set.entries.append({wanted[k]->number, outcome.value, 0, outcome.problem});
                }
                done(std::move(set));
            });
    }

    // ---- restore ------------------------------------------------------------------

    struct Candidate
    {
        const DriveParameter *parameter;
        qint32 wanted;
    };

    struct Planned
    {
        const DriveParameter *parameter;
        std::optional<qint32> current;
        qint32 wanted;
    };

    // What of `file` may be written to the drive: settings of the drive's family that
    // the file holds a value for, within the drive's ranges. Read-only parameters and
    // commands never are.
    QList<Candidate> candidatesOf(const ParameterSet &file, const QString &fileName,
                                  DriveSession &drive, bool tell)
    {
        const ParameterList &list = ParameterList::family(drive.link().family());
        const ParameterList &fileList = ParameterList::family(file.family);
        const bool sameFamily = file.family == drive.link().family();
        const QString shownName = EscapedText(fileName, 200);
        QList<Candidate> candidates;
        int leftAlone = 0;
        for (const ParameterSetEntry &entry : file.entries) {
            const DriveParameter *parameter =
                sameFamily ? list.find(entry.number) : counterpart(fileList, list, entry.number);
            if (!parameter) {
                ++leftAlone;
                continue;
            }
            if (!parameter->isWritable())
                continue;
            if (!entry.value) {
                if (tell)
                    m_console.message(QStringLiteral("parameter %1 has no value in %2 (\"?\"); "
                                                     "left as it is")
                                          .arg(describe(*parameter), shownName));
                continue;
            }
            if (*entry.value < parameter->minimum || *entry.value > parameter->maximum) {
                // Only across families: a file of the drive's own family was checked.
                if (tell)
                    m_console.message(QStringLiteral("parameter %1: %2 is outside %3..%4 on "
                                                     "this drive; left as it is")
                                          .arg(describe(*parameter))
                                          .arg(*entry.value)
                                          .arg(parameter->minimum)
                                          .arg(parameter->maximum));
                ++leftAlone;
                continue;
            }
            candidates.append({parameter, *entry.value});
        }
        if (leftAlone > 0 && tell)
            m_console.message(QStringLiteral("%1 of %2 have no counterpart on this drive and are "
                                             "left alone")
                                  .arg(plural(leftAlone, "parameter", "parameters"), shownName));
        if (candidates.isEmpty())
            throw Refused{QStringLiteral("%1 holds nothing to restore: no setting of this drive "
                                         "with a value (read-only parameters, commands and "
                                         "\"?\" are never written); nothing was done")
                              .arg(shownName)};
        return candidates;
    }

    // Refuses when the motor runs or when that cannot be told; `what` names the action.
    void requireMotorAtRest(DriveSession &drive, const QString &what, const QString &override)
    {
        QString why;
        const std::optional<bool> running = drive.motorRunning(why);
        if (running && !*running)
            return;
        const QString state = running ? QStringLiteral("the motor of %1 runs").arg(drive.path())
                                      : QStringLiteral("whether the motor of %1 runs cannot be "
                                                       "told (%2)")
                                            .arg(drive.path(), why);
        throw Refused{
            QStringLiteral("%1: %2 refused; nothing was done%3")
                .arg(state, what,
                     override.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(override))};
    }

    int restore(const QString &network, const QString &path, const QString &fileName)
    {
        const ParameterSet file = readFile(fileName);
        std::unique_ptr<DriveSession> drive = openDrive(network, path);
        checkFamily(file, fileName, drive->link().family(), QStringLiteral("the drive"));
        checkSameDrive(file, fileName, *drive, true);
        const QList<Candidate> candidates = candidatesOf(file, fileName, *drive, true);
        if (!m_options.dryRun && !m_options.whileRunning)
            requireMotorAtRest(*drive, QStringLiteral("a restore changes its behaviour at once;"),
                               QStringLiteral("--while-running restores anyway"));
        // A restart of the network service loses what was written and not stored: the
        // restore starts again from reading the drive as it came back.
        for (int round = 1;; ++round) {
            try {
                return restoreRound(drive.get(), fileName, candidates);
            } catch (const RestartedUnder &) {
                repeatAfterRestart(*drive, round,
                                   QStringLiteral("what was written and not stored is lost: the "
                                                  "restore starts again"));
            }
        }
    }

    // Throws RestartedUnder when the network service restarted under `drive`.
    static void checkRestart(const DriveSession &drive)
    {
        if (drive.serviceRestarted())
            throw RestartedUnder{};
    }

    // One restore from reading the drive to reading back what was written.
    int restoreRound(DriveSession *drive, const QString &fileName,
                     const QList<Candidate> &candidates)
    {
        const QString shownName = EscapedText(fileName, 200);
        const std::optional<QString> interrupted = m_records.find(drive->path());
        if (interrupted)
            m_console.message(QStringLiteral("a restore of %1 was interrupted before its store "
                                             "(%2): its values may be in the drive's working "
                                             "memory only; this run stores them")
                                  .arg(drive->path(), *interrupted));

        // Only values that differ are written, and only values that were read first.
        QList<Planned> plan;
        int unread = 0;
        int readValues = 0;
        for (qsizetype k = 0; k < candidates.size(); ++k) {
            const auto &[parameter, wanted] = candidates[k];
            m_console.progress(QStringLiteral("reading"), k + 1, candidates.size(), *parameter);
            const ReadOutcome outcome = drive->read(*parameter);
            checkRestart(*drive);
            if (outcome.value) {
                ++readValues;
                if (*outcome.value != wanted)
                    plan.append({parameter, outcome.value, wanted});
                continue;
            }
            ++unread;
            if (m_options.force) {
                if (!outcome.skipped)
                    m_console.message(QStringLiteral("parameter %1: %2; its value is unknown and "
                                                     "it is written, as --force asks")
                                          .arg(describe(*parameter), outcome.problem));
                plan.append({parameter, std::nullopt, wanted});
            } else if (!outcome.skipped) {
                m_console.message(QStringLiteral("parameter %1: %2; not written: its value could "
                                                 "not be read first (--force writes it)")
                                      .arg(describe(*parameter), outcome.problem));
            }
        }
        m_console.clearProgress();
        QTextStream &out = m_console.out();
        if (drive->stopped() && !m_options.force) {
            reportStopped(*drive);
            out << "Nothing was written: the drive stopped answering before the restore could "
                   "compare its values.\n";
            return ParamsExit::NotProven;
        }
        if (readValues == 0 && !m_options.force) {
            out << "Nothing was written: the drive gave no value for any parameter of " << shownName
                << ".\n";
            return ParamsExit::NotProven;
        }

        const bool storeOnly = plan.isEmpty() && interrupted;
        if (plan.isEmpty() && !interrupted) {
            out << "Nothing to restore: the drive holds every setting of " << shownName;
            if (unread > 0) {
                out << " that could be read; " << plural(unread, "parameter", "parameters")
                    << " could not be read.\n";
                return ParamsExit::NotProven;
            }
            out << ".\n";
            if (m_options.verifyStored && !m_options.dryRun)
                return verifyStored(*drive, candidates, shownName);
            return ParamsExit::Done;
        }
        if (storeOnly) {
            out << (m_options.dryRun ? "Would store" : "Storing")
                << " the drive's working values, which hold every setting of " << shownName
                << ", in its non-volatile memory.\n";
        } else {
            out << (m_options.dryRun ? "Would write " : "Writing ")
                << plural(plan.size(), "parameter", "parameters")
                << (m_options.dryRun ? " and store " : " and storing ")
                << (plan.size() == 1 ? "it" : "them") << " in the drive's non-volatile memory:\n";
            for (const Planned &step : std::as_const(plan))
                out << "  " << describe(*step.parameter) << ": "
                    << (step.current ? QString::number(*step.current) : QStringLiteral("?"))
                    << " -> " << step.wanted << '\n';
        }
        out.flush();
        if (m_options.dryRun)
            return ParamsExit::WouldWrite;

        QString why;
        if (!m_records.begin(drive->path(), fileName, why))
            throw Refused{QStringLiteral("cannot record the restore in progress: %1; nothing was "
                                         "written")
                              .arg(why)};
        QList<Planned> written;
        for (qsizetype k = 0; k < plan.size(); ++k) {
            const Planned &step = plan[k];
            m_console.progress(QStringLiteral("writing"), k + 1, plan.size(), *step.parameter);
            const bool sent = drive->write(*step.parameter, step.wanted, why);
            checkRestart(*drive);
            if (sent)
                written.append(step);
            else
                m_console.message(QStringLiteral("parameter %1: cannot be written: %2")
                                      .arg(describe(*step.parameter), why));
        }
        m_console.clearProgress();
        bool storeSent = false;
        if (!written.isEmpty() || storeOnly) {
            storeSent = drive->store(why);
            checkRestart(*drive);
            if (storeSent)
                m_records.clear(drive->path());
            else
                m_console.message(QStringLiteral("the store command could not be written: %1; "
                                                 "written values are in the drive's working "
                                                 "memory only (run the restore again)")
                                      .arg(why));
        }

        // The drive never confirms a write: each value counts only once read back.
        int proven = 0;
        for (qsizetype k = 0; k < written.size(); ++k) {
            const Planned &step = written[k];
            m_console.progress(QStringLiteral("checking"), k + 1, written.size(), *step.parameter);
            const ReadOutcome outcome = drive->read(*step.parameter);
            checkRestart(*drive);
            if (outcome.value && *outcome.value == step.wanted) {
                ++proven;
            } else if (outcome.value) {
                m_console.message(QStringLiteral("parameter %1: wrote %2, the drive reads back %3: "
                                                 "the value did not take")
                                      .arg(describe(*step.parameter))
                                      .arg(step.wanted)
                                      .arg(*outcome.value));
            } else {
                m_console.message(QStringLiteral("parameter %1: wrote %2, not proven: %3")
                                      .arg(describe(*step.parameter))
                                      .arg(step.wanted)
                                      .arg(outcome.problem));
            }
        }
        m_console.clearProgress();
        reportStopped(*drive);

        const bool allProven = proven == plan.size() && unread == 0;
        if (!allProven || !storeSent) {
            out << "Restore incomplete: " << proven << " of " << plan.size()
                << " parameters proven by read-back";
            if (unread > 0)
                out << "; " << plural(unread, "parameter", "parameters")
                    << " could not be read first";
            if (!storeSent)
                out << "; the store command could not be sent";
            out << ".\n";
            return ParamsExit::NotProven;
        }
        if (storeOnly)
            out << "The store command was sent.";
        else
            out << "Restored " << plural(proven, "parameter", "parameters") << "; "
                << (proven == 1 ? "it" : "each") << " read back with its new value. The store "
                << "command was sent.";
        if (!m_options.verifyStored) {
            out << " The drive does not confirm a store: --verify-stored proves it with a "
                   "reset.\n";
            return ParamsExit::Done;
        }
        out << '\n';
        return verifyStored(*drive, candidates, shownName);
    }

    // Resets the drive and reads every setting of the file again: only values that
    // survive a reset were stored.
    int verifyStored(DriveSession &drive, const QList<Candidate> &candidates,
                     const QString &shownName)
    {
        QTextStream &out = m_console.out();
        QString why;
        const std::optional<bool> running = drive.motorRunning(why);
        if (!running || *running) {
            m_console.message(running ? QStringLiteral("the motor runs: a reset would stop it")
                                      : QStringLiteral("whether the motor runs cannot be told "
                                                       "(%1)")
                                            .arg(why));
            out << "Not verified: the drive was not reset, so that the values are stored is not "
                   "proven.\n";
            return ParamsExit::NotProven;
        }
        if (!drive.reset(why)) {
            m_console.message(QStringLiteral("the reset failed: %1").arg(why));
            out << "Not verified: the drive could not be reset.\n";
            return ParamsExit::NotProven;
        }
        int kept = 0;
        for (qsizetype k = 0; k < candidates.size(); ++k) {
            const auto &[parameter, wanted] = candidates[k];
            m_console.progress(QStringLiteral("verifying"), k + 1, candidates.size(), *parameter);
            const ReadOutcome outcome = drive.read(*parameter);
            if (outcome.value && *outcome.value == wanted) {
                ++kept;
            } else if (outcome.value) {
                m_console.message(QStringLiteral("parameter %1: after the reset the drive reads "
                                                 "%2, %3 has %4: not stored")
                                      .arg(describe(*parameter))
                                      .arg(*outcome.value)
                                      .arg(shownName)
                                      .arg(wanted));
            } else {
                m_console.message(QStringLiteral("parameter %1: after the reset: %2; not proven")
                                      .arg(describe(*parameter), outcome.problem));
            }
        }
        m_console.clearProgress();
        reportStopped(drive);
        if (kept == candidates.size()) {
            out << "Stored: after a reset the drive holds every setting of " << shownName << " ("
                << plural(kept, "parameter", "parameters") << " read back).\n";
            return ParamsExit::Done;
        }
        out << "Not stored: after a reset " << (candidates.size() - kept) << " of "
            << plural(candidates.size(), "setting", "settings") << " of " << shownName
            << " are not what the drive holds.\n";
        return ParamsExit::NotProven;
    }

    int verifyStoredCommand(const QString &network, const QString &path, const QString &fileName)
    {
        const ParameterSet file = readFile(fileName);
        std::unique_ptr<DriveSession> drive = openDrive(network, path);
        checkFamily(file, fileName, drive->link().family(), QStringLiteral("the drive"));
        checkSameDrive(file, fileName, *drive, true);
        const QList<Candidate> candidates = candidatesOf(file, fileName, *drive, false);
        requireMotorAtRest(*drive, QStringLiteral("a reset would stop it;"), QString());
        return verifyStored(*drive, candidates, EscapedText(fileName, 200));
    }

    int seal(const QString &fileName)
    {
        m_fileInWork = fileName;
        const ParameterSet set = ReadParameterSetFile(fileName, EndLineCheck::Ignored);
        m_fileInWork.clear();
        QString why;
        if (!m_writer->write(fileName, FormatParameterSet(set).toUtf8(), why))
            throw Refused{
                QStringLiteral("cannot write %1: %2").arg(EscapedText(fileName, 200), why)};
        m_console.out() << "Sealed " << EscapedText(fileName, 200) << ": "
                        << plural(set.entries.size(), "parameter", "parameters")
                        << " checked, with a new end line.\n";
        return ParamsExit::Done;
    }

    // ---- a whole network ------------------------------------------------------------

    // Backs up (or compares) every drive of the network, `jobs` at a time: each drive
    // waits on its own answers, so the drives' waits overlap.
    int overNetwork(bool backup, const QString &network, const QString &folder,
                    const QString &subsystem)
    {
        QStringList paths;
        try {
            paths = ListDrivePaths(m_environment.server(), network, subsystem);
        } catch (const DriveLinkError &error) {
            throw Refused{error.message};
        }
        if (paths.isEmpty())
            throw Refused{
                QStringLiteral("the network \"%1\" has no RZT or QX drive%2")
                    .arg(EscapedText(network, 100),
                         subsystem.isEmpty()
                             ? QString()
                             : QStringLiteral(" in \"%1\"").arg(EscapedText(subsystem, 100)))};
        if (backup ? !QDir().mkpath(folder) : !QFileInfo(folder).isDir())
            throw Refused{QStringLiteral("%1 is not a folder%2")
                              .arg(EscapedText(folder, 200),
                                   backup ? QStringLiteral(" and cannot be made") : QString())};

        QList<DriveRow> rows(paths.size());
        // Sessions stay until the end: a finished drive's last step is still on its stack.
        std::vector<std::shared_ptr<DriveSession>> sessions;
        qsizetype next = 0;
        int running = 0;
        qsizetype finished = 0;
        qsizetype good = 0;
        qsizetype skipped = 0;
        const QString verb = backup ? QStringLiteral("backed up") : QStringLiteral("compared");
        auto showStatus = [&] {
            QString line =
                QStringLiteral("%1 %2 of %3 drives").arg(verb).arg(good).arg(paths.size());
            if (const qsizetype bad = finished - good - skipped)
                line += QStringLiteral(", %1 %2").arg(bad).arg(
                    backup ? QStringLiteral("not whole") : QStringLiteral("differing"));
            if (skipped)
                line += QStringLiteral(", %1 skipped").arg(skipped);
            m_console.status(line + QStringLiteral(", %1 at work").arg(running));
        };
        m_console.keepStatus(true);
        std::function<void()> startMore = [&] {
            while (running < m_options.jobs && next < paths.size()) {
                const qsizetype at = next++;
                ++running;
                showStatus();
                startDrive(backup, network, paths[at], folder, sessions, [&, at](DriveRow row) {
                    --running;
                    ++finished;
                    good += row.code == ParamsExit::Done;
                    skipped += !row.skipped.isEmpty();
                    // Without a terminal for the progress line, each drive says when it ends.
                    if (!m_environment.terminal)
                        m_console.message(QStringLiteral("%1 of %2 drives: %3: %4")
                                              .arg(finished)
                                              .arg(paths.size())
                                              .arg(EscapedText(row.path, 200), row.result));
                    rows[at] = std::move(row);
                    showStatus();
                    startMore();
                });
            }
        };
        startMore();
        while (finished < paths.size())
            Pause(kPollMs);
        m_console.keepStatus(false);
        m_console.clearProgress();
        sessions.clear();
        return printSummary(backup, rows);
    }

    void startDrive(bool backup, const QString &network, const QString &path, const QString &folder,
                    std::vector<std::shared_ptr<DriveSession>> &sessions,
                    std::function<void(DriveRow)> done)
    {
        DriveRow row;
        row.path = path;
        const QString prefix = path + QStringLiteral(": ");
        std::shared_ptr<DriveSession> drive;
        try {
            refuseControlCharacters(path);
            drive = std::make_shared<DriveSession>(m_environment.server(), network, path,
                                                   note(prefix), m_options.verbose);
            drive->watchRestarts(m_environment.restarts);
        } catch (const Refused &refused) {
            row.result = refused.message;
            row.code = ParamsExit::Refused;
            row.skipped = refused.unreachable;
            done(row);
            return;
        }
        sessions.push_back(drive);
        row.path = drive->path();
        row.family = drive->link().family();
        const QString fileName = QDir(folder).filePath(DriveFileName(drive->path()));
        if (backup) {
            if (!m_options.overwrite &&
                (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink())) {
                row.result = QStringLiteral("%1 exists; --overwrite replaces it")
                                 .arg(EscapedText(fileName, 200));
                row.code = ParamsExit::Refused;
                done(row);
                return;
            }
            readBackupAsync(*drive, prefix, false,
                            [this, row, fileName, prefix, drive = drive.get(),
                             done](ParameterSet set, int unread) mutable {
                                reportStopped(*drive, prefix);
                                // Values of two lives of the drive make no backup.
                                if (drive->serviceRestarted()) {
                                    row.result =
                                        kServiceRestarted + QStringLiteral("; not backed up");
                                    row.code = ParamsExit::NotProven;
                                    done(row);
                                    return;
                                }
                                const BackupWritten written = writeBackup(set, unread, fileName);
                                row.read = QStringLiteral("%1 of %2")
                                               .arg(set.entries.size() - unread)
                                               .arg(set.entries.size());
                                row.result = written.summary;
                                row.code = written.code;
                                done(row);
                            });
            return;
        }

        if (!QFileInfo::exists(fileName)) {
            row.result = QStringLiteral("no file %1").arg(EscapedText(fileName, 200));
            row.code = ParamsExit::NotProven;
            done(row);
            return;
        }
        ParameterSet file;
        try {
            file = ReadParameterSetFile(fileName);
            for (const QString &warning : std::as_const(file.warnings))
                m_console.message(EscapedText(fileName, 200) + QStringLiteral(": ") + warning);
            checkFamily(file, fileName, drive->link().family(), QStringLiteral("the drive"));
        } catch (const ParameterSetError &error) {
            row.result = QStringLiteral("file refused: ") + error.messages.value(0);
            row.code = ParamsExit::Refused;
            done(row);
            return;
        } catch (const Refused &refused) {
            row.result = refused.message;
            row.code = ParamsExit::Refused;
            done(row);
            return;
        }
        readComparedAsync(
            *drive, file, prefix, false,
            [this, row, file, prefix, drive = drive.get(), done](ParameterSet onDrive) mutable {
                reportStopped(*drive, prefix);
                qsizetype unread = 0;
                for (const ParameterSetEntry &entry : std::as_const(onDrive.entries))
                    unread += !entry.value;
                const QList<DiffRow> differing = differences(file, onDrive);
                row.read = QStringLiteral("%1 of %2")
                               .arg(onDrive.entries.size() - unread)
                               .arg(onDrive.entries.size());
                if (drive->serviceRestarted()) {
                    row.result = kServiceRestarted + QStringLiteral("; not compared");
                    row.code = ParamsExit::NotProven;
                    done(row);
                    return;
                }
                if (differing.isEmpty()) {
                    row.result = QStringLiteral("no differences");
                } else {
                    // The first few, as "number (file/drive)"; diff shows them all.
                    row.result =
                        plural(differing.size(), "parameter differs:", "parameters differ:");
                    for (const DiffRow &d : differing.mid(0, 6))
                        row.result += QStringLiteral(" %1 (%2/%3)")
                                          .arg(d.parameter->number)
                                          .arg(d.left, d.right);
                    if (differing.size() > 6)
                        row.result += QStringLiteral(" ...");
                }
                row.code = differing.isEmpty() ? ParamsExit::Done : ParamsExit::NotProven;
                done(row);
            });
    }

    int printSummary(bool backup, const QList<DriveRow> &rows)
    {
        QTextStream &out = m_console.out();
        int pathWidth = 5;
        for (const DriveRow &row : rows)
            pathWidth = qMax(pathWidth, int(row.path.size()));
        pathWidth = qMin(pathWidth, 80) + 2;
        out << QStringLiteral("drive").leftJustified(pathWidth) << QStringLiteral("family  ")
            << QStringLiteral("read").leftJustified(12) << "result\n";
        int worst = ParamsExit::Done;
        qsizetype good = 0;
        QStringList skipped;
        for (const DriveRow &row : rows) {
            out << EscapedText(row.path, 200).leftJustified(pathWidth)
                << row.family.leftJustified(8) << row.read.leftJustified(12) << row.result << '\n';
            if (!row.skipped.isEmpty()) {
                skipped << EscapedText(devicePart(row.path), 100) + u' ' + row.skipped;
                continue;
            }
            worst = qMax(worst, row.code);
            good += row.code == ParamsExit::Done;
        }
        const qsizetype asked = rows.size() - skipped.size();
        out << plural(rows.size(), "drive", "drives") << ": " << good
            << (backup ? " backed up whole, " : " without differences, ") << (asked - good)
            << (backup ? " not" : " with differences or not compared");
        if (!skipped.isEmpty())
            out << ", " << skipped.size() << " skipped: " << skipped.join(QStringLiteral(", "));
        out << ".\n";
        // Drives skipped for their state make a run partial, not refused, unless no
        // drive could be asked at all.
        if (skipped.isEmpty() || worst != ParamsExit::Done)
            return worst;
        return asked == 0 ? ParamsExit::Refused : ParamsExit::Partial;
    }

    ParamsToolEnvironment m_environment;
    std::shared_ptr<WholeFileWriter> m_writer;
    ToolConsole m_console;
    RestoreRecords m_records;
    Options m_options;
    // The file being read, for messages.
    QString m_fileInWork;
};

} // namespace

int runParamsTool(const QStringList &arguments, const ParamsToolEnvironment &environment,
                  QTextStream &out, QTextStream &err)
{
    ParamsTool tool(environment, out, err);
    const int code = tool.run(arguments);
    out.flush();
    err.flush();
    return code;
}
