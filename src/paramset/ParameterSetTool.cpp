#include "ParameterSetTool.h"

#include "ActivityReport.h"
#include "DriveLink.h"
#include "ParameterList.h"
#include "ParameterSetFile.h"
#include "PlatformError.h"
#include "TextHelpers.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <optional>

namespace {

constexpr int kMatched = 0;
constexpr int kNotMatched = 1;
constexpr int kRefused = 2;

const char *const kUsageText =
    R"(Usage: vsd-params [options] <command> [arguments]

Backs up, compares and restores the parameters of an RZT or QX drive over its preset
variables, as the drive window reads and writes them. The drive is named as a
director names it: the network, and the object path of the drive's functional block
(only its last three components, subsystem/device/block, are looked up).

Commands:
  backup NETWORK PATH FILE    read every parameter of the drive's family into FILE
  diff NETWORK PATH FILE      the settings that differ between FILE and the drive
  diff FILE1 FILE2            the settings that differ between two files
  restore NETWORK PATH FILE   write the settings of FILE that differ from the drive,
                              store them in the drive's non-volatile memory, and read
                              every written parameter back to prove that it took

Options:
  --dry-run     restore: show what would be written, write nothing
  --force       restore, diff: accept a file of the other drive family (only the
                parameters that have the same number and name in both families)
  --overwrite   backup: replace an existing FILE
  --all         diff: compare read-only parameters and commands as well
  --verbose     print every request to the drive and its outcome
  --help        this text

Read-only parameters and commands (the store and the motor adaptation) are never
written; the tool never starts the motor. Do not run it while a drive window reads or
writes parameters of the same drive (see docs/parameter-sets.md).

Exit codes: 0 everything matched, 1 some parameter failed, differed or was not
proven, 2 nothing was done (wrong arguments, a file refused, no such drive).
)";

// A refusal before anything was done: exit code 2 with this message.
struct Refused
{
    QString message;
};

struct Options
{
    bool dryRun = false;
    bool force = false;
    bool overwrite = false;
    bool all = false;
    bool verbose = false;
    bool help = false;
};

QString describe(const DriveParameter &parameter)
{
    return QString::number(parameter.number) + u' ' + parameter.label();
}

// Writes normal output to `out` and messages to `err`; on a terminal it keeps one
// progress line at the bottom of the error stream.
class Console
{
public:
    Console(QTextStream &out, QTextStream &err, bool terminal)
        : m_out(out)
        , m_err(err)
        , m_terminal(terminal)
    {
    }
    QTextStream &out() { return m_out; }

    void progress(const QString &phase, qsizetype k, qsizetype n, const DriveParameter &parameter)
    {
        if (!m_terminal)
            return;
        m_err << "\r\033[K" << phase << " parameter " << k << " of " << n << ": "
              << describe(parameter);
        m_err.flush();
        m_progressShown = true;
    }
    void clearProgress()
    {
        if (m_progressShown) {
            m_err << "\r\033[K";
            m_err.flush();
            m_progressShown = false;
        }
    }
    void message(const QString &text)
    {
        clearProgress();
        m_err << "vsd-params: " << text << '\n';
        m_err.flush();
    }

private:
    QTextStream &m_out;
    QTextStream &m_err;
    bool m_terminal;
    bool m_progressShown = false;
};

// The exchange's log rows: kept for the messages, printed with --verbose.
class ToolReport final : public ActivityReport
{
public:
    ToolReport(Console &console, bool verbose)
        : m_console(console)
        , m_verbose(verbose)
    {
    }
    void ReportReq(const QString &strLog) override { row(QStringLiteral("> "), strLog); }
    void ReportRespOK(const QString &strLog) override { row(QStringLiteral("< "), strLog); }
    void ReportRespERR(const QString &strLog) override
    {
        lastError = strLog;
        row(QStringLiteral("< error: "), strLog);
    }
    QString lastError;

private:
    void row(const QString &mark, const QString &text)
    {
        if (m_verbose)
            m_console.message(mark + text);
    }
    Console &m_console;
    bool m_verbose;
};

// What reading one parameter gave.
struct ReadOutcome
{
    std::optional<qint32> value;
    // Why there is no value.
    QString problem;
    // Not asked for: the drive had stopped answering before.
    bool skipped = false;
};

// The drive, reached through the link, with the reads that retry and notice a drive
// that no longer answers.
class DriveSession
{
public:
    DriveSession(ObjectServer &server, const QString &network, const QString &path,
                 Console &console, bool verbose)
        : m_console(console)
        , m_report(console, verbose)
        , m_link(connect(server, network, path, m_report))
    {
        // What the answer variable holds before this program asks anything: an
        // answer that is still this text is no answer at all.
        try {
            m_lastAnswer = m_link->responseText();
        } catch (const PlatformError &) {
        }
    }

    DriveLink &link() { return *m_link; }
    // The drive answered nothing for several parameters in a row: later reads are
    // not tried.
    bool stopped() const { return m_stopped; }

    ReadOutcome read(const DriveParameter &parameter)
    {
        if (m_stopped)
            return {std::nullopt, QStringLiteral("not read: the drive had stopped answering"),
                    true};
        const QString index = QString::number(parameter.number);
        ReadOutcome outcome;
        bool interference = false;
        for (int attempt = 1; attempt <= kParameterAttempts; ++attempt) {
            m_report.lastError.clear();
            const ParameterExchange::ReadResult result =
                m_link->exchange().read(index, parameter.label());
            if (result.failed) {
                // The network refused the call itself: asking again will not help.
                outcome.problem = QStringLiteral("the network refused: ") + m_report.lastError;
                break;
            }
            if (!result.value.isEmpty()) {
                m_lastAnswer = result.answer;
                bool ok = false;
                const qint32 value = result.value.toInt(&ok);
                if (ok) {
                    m_silentInARow = 0;
                    return {value, QString()};
                }
                outcome.problem = QStringLiteral("the drive's answer cannot be read (%1)")
                                      .arg(m_report.lastError);
            } else if (result.answer != m_lastAnswer) {
                // An answer came, for another index: another program shares the
                // preset variable (the index check).
                interference = true;
                m_lastAnswer = result.answer;
                QString rest;
                NextToken(result.answer, QStringLiteral(" "), rest);
                const QString other = NextToken(rest, QStringLiteral(" "), rest).left(12);
                outcome.problem = QStringLiteral("the answers were for another parameter (%1): "
                                                 "another program is using the drive's preset "
                                                 "variable")
                                      .arg(other);
            } else {
                outcome.problem = QStringLiteral("no answer");
            }
            if (attempt < kParameterAttempts)
                m_console.message(
                    QStringLiteral("parameter %1: %2; asking again (attempt %3 of %4)")
                        .arg(describe(parameter), outcome.problem)
                        .arg(attempt + 1)
                        .arg(kParameterAttempts));
        }
        // Answers meant for another program show that the drive still answers; no
        // answer, or a network that refuses the call, count towards giving up.
        if (interference) {
            m_silentInARow = 0;
        } else if (++m_silentInARow >= kSilentParametersLimit) {
            m_stopped = true;
        }
        return outcome;
    }

    // Writes one value; false with `why` when the command could not be written.
    bool write(const DriveParameter &parameter, qint32 value, QString &why)
    {
        m_report.lastError.clear();
        if (m_link->exchange().write(QString::number(parameter.number), QString::number(value),
                                     parameter.label()))
            return true;
        why = m_report.lastError;
        return false;
    }

    bool store(QString &why)
    {
        m_report.lastError.clear();
        // The configuration tab's Apply waits as long before its store command.
        Pause(ParameterExchange::kWaitMs);
        if (m_link->exchange().StoreData())
            return true;
        why = m_report.lastError;
        return false;
    }

private:
    static std::unique_ptr<DriveLink> connect(ObjectServer &server, const QString &network,
                                              const QString &path, ActivityReport &report)
    {
        try {
            return std::make_unique<DriveLink>(server, network, path, report);
        } catch (const DriveLinkError &error) {
            throw Refused{error.message};
        }
    }

    Console &m_console;
    ToolReport m_report;
    std::unique_ptr<DriveLink> m_link;
    QString m_lastAnswer;
    int m_silentInARow = 0;
    bool m_stopped = false;
};

class ParamsTool
{
public:
    ParamsTool(const std::function<ObjectServer &()> &server, QTextStream &out, QTextStream &err,
               bool terminal)
        : m_server(server)
        , m_console(out, err, terminal)
    {
    }

    int run(QStringList args)
    {
        try {
            args = takeOptions(args);
            if (m_options.help) {
                m_console.out() << kUsageText;
                return kMatched;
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
            throw Refused{command.isEmpty() || command.startsWith(u'-')
                              ? QStringLiteral("no command; see --help")
                              : QStringLiteral("wrong arguments for \"%1\"; see --help")
                                    .arg(command.left(40))};
        } catch (const Refused &refused) {
            m_console.message(refused.message);
            return kRefused;
        } catch (const ParameterSetError &error) {
            for (const QString &message : error.messages)
                m_console.message(m_fileInWork + QStringLiteral(": ") + message);
            m_console.message(m_fileInWork + QStringLiteral(": refused; nothing was done"));
            return kRefused;
        }
    }

private:
    QStringList takeOptions(const QStringList &args)
    {
        QStringList rest;
        for (const QString &arg : args) {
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
            else if (arg == u"--help" || arg == u"-h")
                m_options.help = true;
            else if (arg.startsWith(QStringLiteral("--")))
                throw Refused{
                    QStringLiteral("unknown option \"%1\"; see --help").arg(arg.left(40))};
            else
                rest.append(arg);
        }
        return rest;
    }

    // Refuses a file of the other family (unless forced), naming the file.
    void checkFileFitsDrive(const ParameterSet &file, const QString &fileName, DriveSession &drive)
    {
        m_fileInWork = fileName;
        m_setName = fileName;
        checkFamily(file, drive.link().family(), QStringLiteral("the drive"));
        m_fileInWork.clear();
    }

    ParameterSet readFile(const QString &fileName)
    {
        m_fileInWork = fileName;
        ParameterSet set = ReadParameterSetFile(fileName);
        m_fileInWork.clear();
        return set;
    }

    std::unique_ptr<DriveSession> openDrive(const QString &network, const QString &path)
    {
        for (QChar c : path) {
            if (c.unicode() < 0x20)
                throw Refused{QStringLiteral("the object path holds a control character")};
        }
        return std::make_unique<DriveSession>(m_server(), network, path, m_console,
                                              m_options.verbose);
    }

    // Whether the parameters of `set` may be compared with or written to a drive or
    // file of `family`.
    void checkFamily(const ParameterSet &set, const QString &family, const QString &what)
    {
        if (set.family == family)
            return;
        if (!m_options.force)
            throw Refused{
                QStringLiteral("%1 holds parameters of the %2 family, %3 is of the %4 "
                               "family; refused (--force takes the parameters that have "
                               "the same number and name in both)")
                    .arg(m_fileInWork.isEmpty() ? QStringLiteral("the file") : m_fileInWork,
                         set.family, what, family)};
        m_console.message(QStringLiteral("%1 holds %2 parameters and %3 is of the %4 family: only "
                                         "parameters with the same number and name are taken")
                              .arg(m_setName, set.family, what, family));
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

    // ---- backup -------------------------------------------------------------------

    int backup(const QString &network, const QString &path, const QString &fileName)
    {
        if (!m_options.overwrite && QFileInfo::exists(fileName))
            throw Refused{
                QStringLiteral("%1 exists; give --overwrite to replace it").arg(fileName)};
        // Opened first, so a file that cannot be written costs no reading; the old
        // file, if any, stays as it is until the new one is complete.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            throw Refused{QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString())};
        std::unique_ptr<DriveSession> drive = openDrive(network, path);
        const ParameterList &list = ParameterList::family(drive->link().family());

        ParameterSet set;
        set.family = drive->link().family();
        set.path = path;
        set.programId = drive->link().programId();
        set.time =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
        int unread = 0;
        const qsizetype n = list.size();
        for (qsizetype k = 0; k < n; ++k) {
            const DriveParameter &parameter = list.parameters().at(k);
            m_console.progress(QStringLiteral("reading"), k + 1, n, parameter);
            const ReadOutcome outcome = drive->read(parameter);
            ParameterSetEntry entry;
            entry.number = parameter.number;
            entry.value = outcome.value;
            if (!outcome.value) {
                ++unread;
                entry.note = outcome.problem;
                if (!outcome.skipped)
                    m_console.message(QStringLiteral("parameter %1: %2")
                                          .arg(describe(parameter), outcome.problem));
            }
            set.entries.append(entry);
        }
        m_console.clearProgress();
        reportStopped(*drive);

        const QByteArray text = FormatParameterSet(set).toUtf8();
        if (file.write(text) != text.size() || !file.commit())
            throw Refused{QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString())};

        if (unread == 0) {
            m_console.out() << "Backed up " << n << " parameters of the " << set.family << " drive "
                            << path << " to " << fileName << ".\n";
            return kMatched;
        }
        m_console.out() << "Backup incomplete: " << unread << " of " << n
                        << " parameters could not be read; " << fileName
                        << " marks them with \"?\".\n";
        return kNotMatched;
    }

    void reportStopped(DriveSession &drive)
    {
        if (drive.stopped())
            m_console.message(QStringLiteral("the drive stopped answering: no value for %1 "
                                             "parameters in a row; the rest were not asked for")
                                  .arg(kSilentParametersLimit));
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
    QList<DiffRow> differences(const ParameterSet &left, const ParameterSet &right)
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
            return kMatched;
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
        return kNotMatched;
    }

    int diffFiles(const QString &leftFile, const QString &rightFile)
    {
        const ParameterSet left = readFile(leftFile);
        const ParameterSet right = readFile(rightFile);
        m_fileInWork = leftFile;
        m_setName = leftFile;
        checkFamily(left, right.family, rightFile);
        m_fileInWork.clear();
        return printDifferences(differences(left, right), QFileInfo(leftFile).fileName(),
                                QFileInfo(rightFile).fileName());
    }

    int diffDrive(const QString &network, const QString &path, const QString &fileName)
    {
        const ParameterSet file = readFile(fileName);
        std::unique_ptr<DriveSession> drive = openDrive(network, path);
        checkFileFitsDrive(file, fileName, *drive);

        const ParameterSet onDrive = readDrive(*drive, file);
        reportStopped(*drive);
        return printDifferences(differences(file, onDrive), QFileInfo(fileName).fileName(),
                                QStringLiteral("drive"));
    }

    // The compared parameters of the drive, as a set of its family.
    ParameterSet readDrive(DriveSession &drive, const ParameterSet &file)
    {
        const ParameterList &list = ParameterList::family(drive.link().family());
        const ParameterList &fileList = ParameterList::family(file.family);
        QList<const DriveParameter *> wanted;
        for (const DriveParameter &parameter : list.parameters()) {
            if (compared(parameter) && (file.family == drive.link().family() ||
                                        counterpart(list, fileList, parameter.number)))
                wanted.append(&parameter);
        }
        ParameterSet set;
        set.family = drive.link().family();
        for (qsizetype k = 0; k < wanted.size(); ++k) {
            m_console.progress(QStringLiteral("reading"), k + 1, wanted.size(), *wanted[k]);
            const ReadOutcome outcome = drive.read(*wanted[k]);
            if (!outcome.value && !outcome.skipped)
                m_console.message(
                    QStringLiteral("parameter %1: %2").arg(describe(*wanted[k]), outcome.problem));
            set.entries.append({wanted[k]->number, outcome.value, 0, outcome.problem});
        }
        m_console.clearProgress();
        return set;
    }

    // ---- restore ------------------------------------------------------------------

    struct Planned
    {
        const DriveParameter *parameter;
        std::optional<qint32> current;
        qint32 wanted;
    };

    int restore(const QString &network, const QString &path, const QString &fileName)
    {
        const ParameterSet file = readFile(fileName);
        std::unique_ptr<DriveSession> drive = openDrive(network, path);
        checkFileFitsDrive(file, fileName, *drive);
        const ParameterList &list = ParameterList::family(drive->link().family());
        const ParameterList &fileList = ParameterList::family(file.family);
        const bool sameFamily = file.family == drive->link().family();

        // What may be written: settings of the drive's family that the file holds a
        // value for. Read-only parameters and commands never are.
        QList<std::pair<const DriveParameter *, qint32>> candidates;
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
                m_console.message(QStringLiteral("parameter %1 has no value in %2 (\"?\"); left "
                                                 "as it is")
                                      .arg(describe(*parameter), fileName));
                continue;
            }
            if (*entry.value < parameter->minimum || *entry.value > parameter->maximum) {
                // Only across families: a file of the drive's own family was checked.
                m_console.message(QStringLiteral("parameter %1: %2 is outside %3..%4 on this "
                                                 "drive; left as it is")
                                      .arg(describe(*parameter))
                                      .arg(*entry.value)
                                      .arg(parameter->minimum)
                                      .arg(parameter->maximum));
                ++leftAlone;
                continue;
            }
            candidates.append({parameter, *entry.value});
        }
        if (leftAlone > 0)
            m_console.message(QStringLiteral("%1 parameters of %2 have no counterpart on this "
                                             "drive and are left alone")
                                  .arg(leftAlone)
                                  .arg(fileName));

        // Only values that differ are written; one the drive does not tell is written.
        QList<Planned> plan;
        int unread = 0;
        for (qsizetype k = 0; k < candidates.size(); ++k) {
            const auto &[parameter, wanted] = candidates[k];
            m_console.progress(QStringLiteral("reading"), k + 1, candidates.size(), *parameter);
            const ReadOutcome outcome = drive->read(*parameter);
            if (!outcome.value) {
                ++unread;
                if (!outcome.skipped)
                    m_console.message(QStringLiteral("parameter %1: %2; its value is unknown")
                                          .arg(describe(*parameter), outcome.problem));
            }
            if (!outcome.value || *outcome.value != wanted)
                plan.append({parameter, outcome.value, wanted});
        }
        m_console.clearProgress();
        if (drive->stopped()) {
            reportStopped(*drive);
            m_console.out() << "Nothing was written: the drive stopped answering before the "
                               "restore could compare its values.\n";
            return kNotMatched;
        }

        QTextStream &out = m_console.out();
        if (plan.isEmpty()) {
            out << "Nothing to restore: the drive holds every setting of " << fileName << ".\n";
            return unread == 0 ? kMatched : kNotMatched;
        }
        out << (m_options.dryRun ? "Would write " : "Writing ") << plan.size()
            << (plan.size() == 1 ? " parameter" : " parameters")
            << (m_options.dryRun ? " and store" : " and storing")
            << " them in the drive's non-volatile memory:\n";
        for (const Planned &step : std::as_const(plan))
            out << "  " << describe(*step.parameter) << ": "
                << (step.current ? QString::number(*step.current) : QStringLiteral("?")) << " -> "
                << step.wanted << '\n';
        out.flush();
        if (m_options.dryRun)
            return kMatched;

        QList<Planned> written;
        for (qsizetype k = 0; k < plan.size(); ++k) {
            const Planned &step = plan[k];
            m_console.progress(QStringLiteral("writing"), k + 1, plan.size(), *step.parameter);
            QString why;
            if (drive->write(*step.parameter, step.wanted, why))
                written.append(step);
            else
                m_console.message(QStringLiteral("parameter %1: cannot be written: %2")
                                      .arg(describe(*step.parameter), why));
        }
        m_console.clearProgress();
        bool stored = false;
        if (!written.isEmpty()) {
            QString why;
            stored = drive->store(why);
            if (!stored)
                m_console.message(QStringLiteral("the store command could not be written: %1; "
                                                 "written values are in the drive's working "
                                                 "memory only")
                                      .arg(why));
        }

        // The drive never confirms a write: each value counts only once read back.
        int proven = 0;
        for (qsizetype k = 0; k < written.size(); ++k) {
            const Planned &step = written[k];
            m_console.progress(QStringLiteral("checking"), k + 1, written.size(), *step.parameter);
            const ReadOutcome outcome = drive->read(*step.parameter);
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

        if (proven == plan.size() && stored) {
            out << "Restored " << proven << (proven == 1 ? " parameter" : " parameters")
                << " and stored them; each read back with its new value.\n";
            return kMatched;
        }
        out << "Restore incomplete: " << proven << " of " << plan.size()
            << " parameters proven by read-back" << (stored ? "" : "; the store command failed")
            << ".\n";
        return kNotMatched;
    }

    std::function<ObjectServer &()> m_server;
    Console m_console;
    Options m_options;
    // The file being read or checked, for messages.
    QString m_fileInWork;
    QString m_setName;
};

} // namespace

int runParamsTool(const QStringList &arguments, const std::function<ObjectServer &()> &server,
                  QTextStream &out, QTextStream &err, bool terminal)
{
    ParamsTool tool(server, out, err, terminal);
    const int code = tool.run(arguments);
    out.flush();
    err.flush();
    return code;
}
