/*
 * Turns the words of a command line into one call on a command object and an exit code. The
 * options are taken out first and stored in the run state that the commands share; the first word
 * left then picks the command, together with the number of arguments after it. Refusals, early
 * ends and unreadable parameter files arrive as exceptions, and one place turns them into a
 * message and a code. The streams are flushed before the code goes back to the caller.
 */
#include "ParameterSetTool.h"

#include "ParamsBackup.h"
#include "ParamsDiff.h"
#include "ParamsNetwork.h"
#include "ParamsRestore.h"
#include "ParamsRun.h"
#include "ToolCommandLine.h"
#include "ToolError.h"

#include <QTextStream>

namespace {

// Printed as it stands, with nothing filled in, so its numbers are kept in step by hand: the
// default of 8 jobs is kDefaultDriveJobs, and the exit codes are those of ParamsExit.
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
  --version        the program's version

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

// The highest count still accepted. The check and the refusal text both use it.
constexpr int kMaxJobs = 256;

// The vsd-params command line: the options, then the command with its arguments.
class ParamsTool
{
public:
    ParamsTool(const ParamsToolEnvironment &environment, QTextStream &out, QTextStream &err)
        : m_run(environment, out, err)
    {
    }

    // Works on its own copy of the arguments, which shrinks as the options and then the command
    // are taken off the front.
    int run(QStringList args)
    {
        try {
            // Inside the try block, so a bad --jobs value ends like any other refusal. It also
            // sets the outcome and the options that the lines below depend on.
            args = takeOptions(args);
            // Help and version are answered before the command is looked at, so a command given
            // along with them is not run.
            if (m_outcome == ToolCommandLine::Outcome::Help) {
                m_run.console.out() << kUsageText;
                return ParamsExit::Done;
            }
            if (m_outcome == ToolCommandLine::Outcome::Version) {
                m_run.console.out() << ToolCommandLine::versionLine(QStringLiteral("vsd-params"));
                return ParamsExit::Done;
            }
            // takeFirst needs a list that is not empty. With no words left the command stays
            // empty, matches none of the names and reaches the refusal at the end.
            const QString command = args.isEmpty() ? QString() : args.takeFirst();
            if (command == u"backup" && args.size() == 3)
                return BackupCommand(m_run).backup(args[0], args[1], args[2]);
            // The number of arguments tells the two forms of diff apart: two are a pair of files,
            // three are a network, a path and a file.
            if (command == u"diff" && args.size() == 2)
                return DiffCommand(m_run).diffFiles(args[0], args[1]);
            if (command == u"diff" && args.size() == 3)
                return DiffCommand(m_run).diffDrive(args[0], args[1], args[2]);
            if (command == u"restore" && args.size() == 3)
                return RestoreCommand(m_run).restore(args[0], args[1], args[2]);
            if (command == u"verify-stored" && args.size() == 3)
                return RestoreCommand(m_run).verifyStoredCommand(args[0], args[1], args[2]);
            if (command == u"seal" && args.size() == 1)
                return BackupCommand(m_run).seal(args[0]);
            // The subsystem may be left out. value(2) then gives an empty string, where args[2]
            // would reach past the end of the list.
            if ((command == u"backup-all" || command == u"diff-all") &&
                (args.size() == 2 || args.size() == 3))
                return NetworkRun(m_run).overNetwork(command == u"backup-all", args[0], args[1],
                                                     args.value(2));
            // Reached by an unknown command as well as by a known one with the wrong number of
            // arguments, such as "backup" with two instead of three.
            throw Refused{command.isEmpty() || command.startsWith(u'-')
                              ? QStringLiteral("no command; see --help")
                              : QStringLiteral("wrong arguments for \"%1\"; see --help")
                                    .arg(EscapedText(command, 40))};
        } catch (const Refused &refused) {
            m_run.console.message(refused.message());
            return ParamsExit::Refused;
        } catch (const ToolError &end) {
            // The progress display is cleared first, so that the message does not run into it. The
            // exception brings its own exit code.
            m_run.console.clearProgress();
            m_run.console.message(end.message());
            return end.status();
        } catch (const ParameterSetError &error) {
            // A parameter file that could not be taken ends up here when the command lets the
            // error through. It counts as a refusal, like wrong arguments.
            m_run.refusedFile(error);
            return ParamsExit::Refused;
        }
    }

private:
    // Fills the outcome and the run options as a side effect and returns the words that are not
    // options, the command first.
    QStringList takeOptions(const QStringList &args)
    {
        ToolCommandLine line(QStringLiteral("vsd-params"));
        // A new flag needs two entries: its name here, so that it is known, and a line below that
        // copies it into the run options.
        for (const char16_t *flag : {u"dry-run", u"force", u"overwrite", u"all", u"verbose",
                                     u"while-running", u"verify-stored"})
            line.addFlag({QString::fromUtf16(flag)});
        line.addValue({QStringLiteral("jobs")}, QStringLiteral("N"));
        // A missing value is answered with the text for --jobs, whatever the option. A second
        // option with a value would need a case of its own here.
        line.setProblemText([](const ToolCommandLine::Problem &problem) {
            // Only --jobs takes a value.
            if (problem.kind == ToolCommandLine::Problem::Kind::MissingValue)
                return jobsRefusal(QString());
            return QStringLiteral("unknown option \"%1\"; see --help")
                .arg(EscapedText(problem.argument, 40));
        });
        // Has to come after the options are declared and the problem text is set, and before the
        // first isSet, which asks for what was found.
        m_outcome = line.parse(args);
        m_run.options.dryRun = line.isSet(QStringLiteral("dry-run"));
        m_run.options.force = line.isSet(QStringLiteral("force"));
        m_run.options.overwrite = line.isSet(QStringLiteral("overwrite"));
        m_run.options.all = line.isSet(QStringLiteral("all"));
        m_run.options.verbose = line.isSet(QStringLiteral("verbose"));
        m_run.options.whileRunning = line.isSet(QStringLiteral("while-running"));
        m_run.options.verifyStored = line.isSet(QStringLiteral("verify-stored"));
        // Without --jobs the count already in the run options stays as it is.
        if (line.isSet(QStringLiteral("jobs"))) {
            const QString value = line.value(QStringLiteral("jobs"));
            bool ok = false;
            m_run.options.jobs = value.toInt(&ok);
            // The flag catches text that is no number, such as "abc"; the limits catch 0 and 257.
            // The bad count is already stored by then, but the throw ends the run before a command
            // can use it.
            if (!ok || m_run.options.jobs < 1 || m_run.options.jobs > kMaxJobs)
                throw Refused{jobsRefusal(value)};
        }
        return line.positional();
    }

    // Static, so the problem text lambda can call it without capturing the object. A missing value
    // comes in as an empty string and shows as not "".
    static QString jobsRefusal(const QString &value)
    {
        // The limit goes in before the user's text, so a "%1" typed there is not replaced.
        return QStringLiteral("--jobs takes a whole number from 1 to %1, not \"%2\"")
            .arg(kMaxJobs)
            .arg(EscapedText(value, 20));
    }

    ParamsRun m_run;
    // Stays at Run unless the options ask for help or the version, which lets the command go
    // ahead.
    ToolCommandLine::Outcome m_outcome = ToolCommandLine::Outcome::Run;
};

} // namespace

int runParamsTool(const QStringList &arguments, const ParamsToolEnvironment &environment,
                  QTextStream &out, QTextStream &err)
{
    // A new tool for each call, so options from one call do not carry over to the next.
    ParamsTool tool(environment, out, err);
    const int code = tool.run(arguments);
    // Flushed after the run has returned, so help, results and refusals alike are out of the
    // buffers before the caller acts on the code.
    out.flush();
    err.flush();
    return code;
}
