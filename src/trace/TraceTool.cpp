/*
 * Carries out one vsd-trace command: record, events, plot or variables. runTraceTool() builds a
 * Tool, whose run() picks the command; the ones that take arguments parse them with their own
 * Options, so an option is known only to its command. Problems travel up as exceptions to run(),
 * which prints a message and turns them into an exit code. Results go to the output stream,
 * messages to the error stream. A recording checks its arguments first, then finds drives and
 * variables, opens the output, starts the recorder and waits in a loop until there is a reason to
 * end.
 */
#include "TraceTool.h"

#include "ActivityReport.h"
#include "Clock.h"
#include "DriveLink.h"
#include "Failure.h"
#include "ObjectServer.h"
#include "PlatformError.h"
#include "TextHelpers.h"
#include "ToolCommandLine.h"
#include "TraceEvents.h"
#include "TraceFile.h"
#include "TracePlot.h"
#include "TraceRecorder.h"

#include <QTimeZone>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Goes to the output stream when help is asked for, and to the error stream when no command is
// given at all, which counts as refused.
const char *const kUsageText =
    R"(Usage: vsd-trace <command> [arguments]

Records what RZT and QX drives report, lists the faults and warnings they had, and
plots it. A drive is named as a director names it: the network, and the object path of
its functional block (only the last three components, subsystem/device/block, are
looked up).

Commands:
  record NETWORK PATH... [options] OUTPUT
                       tag the drives' variables and write every update to OUTPUT
                       (a CSV trace; "-" for the standard output) until Ctrl+C
    --all              every drive of the network instead of PATHs
    --vars NAMES       the variables to record, separated by commas (default:
                       speed,current,drive-status,status,alarm,warning,warning2)
    --for DURATION     stop after this long: 90s, 15m, 2h, 1h30m, 500ms
    --until-event BIT  stop when a status bit is set, named as the drive window
                       names it ("Over Current", "alarm:Over Current", "alarm:8")
    --replace          write over OUTPUT when it exists
  events FILE [--drive NAMES] [--since TIME] [--bit BITS] [--alarms]
                       the bits that were set and cleared, in time order, with how
                       long each stayed set; TIME in seconds from the start of the
                       trace or as a UTC time (2026-12-14T21:50:00); --bit keeps the
                       bits named (separated by commas, or --bit again), --alarms
                       every bit of the alarm and warning words
  plot FILE -o PICTURE [--drive NAMES]
                       the recorded values against time, one page per drive, the
                       events marked: PICTURE.png (with several drives, one picture
                       each, named PICTURE-DRIVE.png) or PICTURE.pdf (one page each)
  variables            the variables that can be recorded, with their units

Exit status: 0 done, 1 the recording stopped early (the file could not be written,
the drives could not be reached), 2 refused (wrong arguments, no such drive or
variable, an output that cannot be written, a file that is no trace).
)";

// DriveLink wants an ActivityReport; this one drops what it is told, as the tool speaks through
// Tool::message().
class NoReport final : public ActivityReport
{
public:
    void ReportReq(const QString &) override {}
    void ReportRespOK(const QString &) override {}
    void ReportRespERR(const QString &) override {}
};

// How often a recording writes what it buffered, and looks whether its drives can
// still be reached.
constexpr quint32 kFlushEveryMs = 250;
// The recording loop waits at most kFlushEveryMs at a time, so a check falls on the first turn at
// or after this interval, not exactly on it.
constexpr qint64 kCheckEveryMs = 2000;

// Trims each part and drops the blank ones: " speed, ,current," gives speed and current. Order and
// duplicates are kept. A text of commas and blanks gives an empty list, which --vars and --bit
// refuse.
QStringList commaList(const QString &text)
{
    QStringList names;
    for (const QString &name : text.split(u',', Qt::SkipEmptyParts)) {
        if (!name.trimmed().isEmpty())
            names.append(name.trimmed());
    }
    return names;
}

// The options of one command and its other arguments; an option that takes a value
// takes the next argument. Options are named with their dashes ("--for", "-o").
class Options
{
public:
    // Parses at once, so outcome and positional are set when the constructor returns. The problem
    // texts are set before parse(), which is what meets the problems. A caller passes outcome to
    // answered() before it looks at the positional arguments.
    Options(const QStringList &arguments, const QStringList &withValue, const QStringList &bare)
    {
        for (const QString &option : withValue)
            m_line.addValue({nameOf(option)});
        for (const QString &option : bare)
            m_line.addFlag({nameOf(option)});
        // A kind of problem other than a missing value is worded as an unknown option.
        m_line.setProblemText([](const ToolCommandLine::Problem &problem) {
            if (problem.kind == ToolCommandLine::Problem::Kind::MissingValue)
                return QStringLiteral("%1 needs a value").arg(problem.argument);
            return QStringLiteral("unknown option %1; see --help")
                .arg(EscapedText(problem.argument, 40));
        });
        outcome = m_line.parse(arguments);
        positional = m_line.positional();
    }

    // Run when the command is to go on; otherwise the user asked for help or the version, and the
    // other arguments need not be complete.
    ToolCommandLine::Outcome outcome;
    QStringList positional;

    QStringList values(const QString &option) const { return m_line.values(nameOf(option)); }
    // The value given last; an empty value given is empty, not null.
    QString last(const QString &option) const
    {
        // Null comes back only when the option was not given. chosenChannels() reads null as "take
        // the default variables", so an empty --vars has to stay non-null to be refused there.
        const QStringList given = values(option);
        if (given.isEmpty())
            return QString();
        return given.last().isNull() ? QStringLiteral("") : given.last();
    }
    bool has(const QString &option) const { return m_line.isSet(nameOf(option)); }

private:
    // "--for" becomes "for" and "-o" becomes "o". The name must have its dashes: the first
    // character is cut off whatever it is.
    static QString nameOf(const QString &option)
    {
        return option.mid(option.startsWith(QStringLiteral("--")) ? 2 : 1);
    }

    ToolCommandLine m_line{QStringLiteral("vsd-trace")};
};

// Puts the option's name before the reason, so that the user sees which argument was refused when
// a command takes several.
TraceChannels::BitSpec bitSpec(const QString &option, const QString &text)
{
    try {
        return TraceChannels::parseBitSpec(text);
    } catch (const Refused &why) {
        throw Refused{option + QStringLiteral(": ") + why.message()};
    }
}

// Drives' names in the trace: the device's name, or subsystem/device where two
// recorded drives share a device name.
QStringList driveLabels(const QStringList &canonicalPaths)
{
    // Each control character or Unicode line break becomes one space, so a device name cannot
    // break the line it is written on.
    const auto clean = [](QString text) {
        for (QChar &c : text) {
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                c == QChar::ParagraphSeparator)
                c = u' ';
        }
        return text;
    };
    // All paths are counted before a label is made, so that both drives of a pair get the long
    // form, not just the second. Sections count from 0: in net/area/sub/dev/block, section 3 is
    // dev, and the long form is sub/dev.
    QHash<QString, int> deviceCount;
    for (const QString &path : canonicalPaths)
        ++deviceCount[path.section(u'/', 3, 3)];
    // One label per path, in the same order: record() pairs labels, links and found variables by
    // index.
    QStringList labels;
    for (const QString &path : canonicalPaths) {
        const QString device = path.section(u'/', 3, 3);
        const QString label =
            clean(deviceCount.value(device) > 1 ? path.section(u'/', 2, 3) : device).trimmed();
        // An empty name would read as the recording's own line.
        labels.append(label.isEmpty() ? QStringLiteral("(no name)") : label);
    }
    return labels;
}

// Holds references only: the environment and both streams must outlive it, as they do in
// runTraceTool(). What a command works out stays in that command's locals.
class Tool
{
public:
    Tool(const TraceToolEnvironment &environment, QTextStream &out, QTextStream &err)
        : m_environment(environment)
        , m_out(out)
        , m_err(err)
    {
    }

    // Takes a copy of the arguments, since the command's name is removed before the rest is handed
    // on. Refused and TraceFileError mean that the request could not be accepted; a PlatformError
    // that the command did not deal with itself means that it failed on the way.
    int run(QStringList args)
    {
        try {
            if (args.isEmpty()) {
                m_err << kUsageText;
                return TraceExit::Refused;
            }
            const QString command = args.first();
            // answered() returns nothing only for Run, so there is a value to dereference here.
            if (command == u"help")
                return *answered(ToolCommandLine::Outcome::Help);
            // Before a command only --help and --version are known.
            if (command.startsWith(u'-')) {
                // If the parse still ends in Run, control goes on to the refusal below, as no
                // command's name starts with a dash.
                if (const auto done = answered(Options(args, {}, {}).outcome))
                    return *done;
            }
            args.removeFirst();
            if (command == u"record")
                return record(args);
            if (command == u"events")
                return events(args);
            if (command == u"plot")
                return plot(args);
            // Takes no arguments; with any, control falls through to the refusal.
            if (command == u"variables" && args.isEmpty())
                return variables();
            throw Refused{
                QStringLiteral("unknown command \"%1\"; see --help").arg(EscapedText(command, 40))};
        } catch (const Refused &refused) {
            message(refused.message());
            return TraceExit::Refused;
        } catch (const TraceFileError &error) {
            message(error.message());
            return TraceExit::Refused;
        } catch (const PlatformError &error) {
            message(error.description());
            return TraceExit::Failed;
        }
    }

private:
    // What --help and --version ask for; nothing when the command is to run.
    std::optional<int> answered(ToolCommandLine::Outcome outcome)
    {
        // Nothing tells the caller to go on; a value is the exit code it must return at once.
        if (outcome == ToolCommandLine::Outcome::Run)
            return std::nullopt;
        m_out << (outcome == ToolCommandLine::Outcome::Help
                      ? QString::fromUtf8(kUsageText)
                      : ToolCommandLine::versionLine(QStringLiteral("vsd-trace")));
        return TraceExit::Done;
    }

    void message(const QString &text)
    {
        m_err << "vsd-trace: " << text << '\n';
        // Flushed at once, so that the messages of a long recording show while it runs and not
        // only when runTraceTool() flushes at the end.
        m_err.flush();
    }

    int variables()
    {
        for (const TraceChannel &channel : TraceChannels::all()) {
            // The RZT name stands alone when both families use the same one. A QX name is added
            // only where it differs, and an empty one marks a variable that QX drives do not have.
            QString variable = channel.rztVariable;
            if (channel.qxVariable.isEmpty())
                variable += QStringLiteral(" (RZT only)");
            else if (channel.qxVariable != channel.rztVariable)
                variable += QStringLiteral(", ") + channel.qxVariable + QStringLiteral(" on QX");
            m_out << channel.key.leftJustified(22) << channel.unit.leftJustified(6) << variable
                  << '\n';
        }
        return TraceExit::Done;
    }

    // Null asks for the default variables; a text without names is refused. The result keeps the
    // order of the names, and that order is the one in which record() looks up each drive's
    // variables.
    QList<const TraceChannel *> chosenChannels(const QString &vars)
    {
        const QStringList names = vars.isNull() ? TraceChannels::defaultKeys() : commaList(vars);
        if (names.isEmpty())
            throw Refused{QStringLiteral("--vars names no variable")};
        QList<const TraceChannel *> channels;
        for (const QString &name : names) {
            const TraceChannel *channel = TraceChannels::find(name);
            if (!channel) {
                QStringList keys;
                for (const TraceChannel &known : TraceChannels::all())
                    keys.append(known.key);
                throw Refused{QStringLiteral("no variable \"%1\" can be recorded; the variables "
                                             "are %2 (or their names on the drive, such as "
                                             "nvoOutputPcnt)")
                                  .arg(EscapedText(name, 40), keys.join(QStringLiteral(", ")))};
            }
            // Compares channels and not names, so a variable given by its key and again by its
            // name on the drive is recorded once, at its first place.
            if (!channels.contains(channel))
                channels.append(channel);
        }
        return channels;
    }

    // Whatever can be refused without the network is checked before the server is asked for, and
    // the output is opened only after drives and variables are found. Returns Failed not only when
    // the recording breaks off, but also when a drive stayed silent or the drives were out of
    // reach for a while.
    int record(const QStringList &args)
    {
        const Options options(
            args,
            {QStringLiteral("--vars"), QStringLiteral("--for"), QStringLiteral("--until-event")},
            {QStringLiteral("--all"), QStringLiteral("--replace")});
        if (const auto done = answered(options.outcome))
            return *done;
        // The positional arguments are NETWORK PATH... OUTPUT: at least three, or exactly two with
        // --all. The first(), last() and mid() calls below rely on these checks.
        const bool allDrives = options.has(QStringLiteral("--all"));
        if (options.positional.size() < (allDrives ? 2 : 3))
            throw Refused{QStringLiteral("record needs a network, %1 and an output file; see "
                                         "--help")
                              .arg(allDrives ? QStringLiteral("--all") : QStringLiteral("drives"))};
        if (allDrives && options.positional.size() > 2)
            throw Refused{QStringLiteral("--all and drive paths cannot be given together")};
        const QString network = options.positional.first();
        const QString output = options.positional.last();
        const QList<const TraceChannel *> channels = chosenChannels(
            options.has(QStringLiteral("--vars")) ? options.last(QStringLiteral("--vars"))
                                                  : QString());
        // -1 means no limit. parseDuration() gives -1 for what is no duration but 0 for "0s", and
        // both are refused, as a recording of 0 ms would end in its first turn.
        qint64 forMs = -1;
        if (options.has(QStringLiteral("--for"))) {
            forMs = parseDuration(options.last(QStringLiteral("--for")));
            if (forMs <= 0)
                throw Refused{QStringLiteral("--for: \"%1\" is no duration of up to a year, such "
                                             "as 90s, 15m, 2h or 1h30m")
                                  .arg(EscapedText(options.last(QStringLiteral("--for")), 40))};
        }
        std::optional<TraceChannels::BitSpec> stopBit;
        if (options.has(QStringLiteral("--until-event")))
            stopBit = bitSpec(QStringLiteral("--until-event"),
                              options.last(QStringLiteral("--until-event")));
        // A bit of a word that is not recorded would never be seen to be set, and the recording
        // would not stop for it. So the bit must match at least one of the 16 bits of a recorded
        // word.
        if (stopBit) {
            bool recorded = false;
            for (const TraceChannel *channel : channels) {
                // The isWord() test is part of the loop condition: a channel that is no status
                // word gets no turn at all.
                for (int bit = 0; channel->isWord() && bit < 16; ++bit)
                    recorded = recorded || stopBit->matches(channel->word, bit);
            }
            if (!recorded)
                throw Refused{QStringLiteral("--until-event: %1 is in no word that --vars records")
                                  .arg(EscapedText(stopBit->describe(), 200))};
        }
        // Only a look at this point: the file is not touched until the drives and variables are
        // found, so a request refused in between leaves the old recording whole. A path that
        // exists but is no regular file is left for writer.open() to judge.
        if (output != QStringLiteral("-") && QFileInfo(output).isFile() &&
            !options.has(QStringLiteral("--replace")))
            throw Refused{QStringLiteral("%1 exists; name another file, or give --replace to "
                                         "write over it")
                              .arg(EscapedText(output, 200))};

        // The drives, each found as the drive window finds it.
        ObjectServer &server = m_environment.server();
        // Leaves out the network and the output: of "net a b out.csv", mid(1, 2) gives a and b.
        // With --all this is empty and is replaced by the drives listed below.
        QStringList paths = options.positional.mid(1, options.positional.size() - 2);
        // Declared before the links and so destroyed after them, since each link is handed it.
        NoReport report;
        std::vector<std::unique_ptr<DriveLink>> links;
        try {
            if (allDrives) {
                paths = ListDrivePaths(server, network);
                if (paths.isEmpty())
                    throw Refused{QStringLiteral("the network \"%1\" has no RZT or QX drive")
                                      .arg(EscapedText(network, 60))};
            }
            // Two arguments may spell the same drive differently; the canonical path shows it, and
            // the second link is dropped. With a drive twice in the list, driveLabels() would also
            // count its device name twice.
            QStringList seen;
            for (const QString &path : std::as_const(paths)) {
                std::unique_ptr<DriveLink> link;
                try {
                    link = std::make_unique<DriveLink>(server, network, path, report);
                } catch (const DriveLinkError &error) {
                    // One drive that cannot be reached does not keep --all from the rest.
                    if (!allDrives)
                        throw;
                    message(QStringLiteral("%1 is left out: %2")
                                .arg(EscapedText(path, 200), error.message()));
                    continue;
                }
                if (seen.contains(link->canonicalPath()))
                    continue;
                seen.append(link->canonicalPath());
                links.push_back(std::move(link));
            }
        } catch (const DriveLinkError &error) {
            // Nothing has been recorded yet, so a drive that cannot be had counts as a refused
            // request and not as a failed recording.
            throw Refused{error.message()};
        }
        // Happens only with --all, when every drive was left out: without it, the first drive that
        // failed has already ended the command.
        if (links.empty())
            throw Refused{QStringLiteral("no drive of the network \"%1\" can be recorded")
                              .arg(EscapedText(network, 60))};
        QStringList canonical;
        for (const auto &link : links)
            canonical.append(link->canonicalPath());
        const QStringList labels = driveLabels(canonical);

        // found[i][c] is the variable of links[i] for channels[c]. One that the drive lacks goes
        // in as a null Ref; leaving it out would shift the later ones onto the wrong channels.
        QList<QList<Ref<NetworkVariable>>> found;
        for (size_t i = 0; i < links.size(); ++i) {
            QList<Ref<NetworkVariable>> variables;
            for (const TraceChannel *channel : channels) {
                // Empty when the drive's family has no such variable; that is passed over
                // silently. A lookup that fails is told to the user, and the drive is still
                // recorded with its other variables.
                const QString name = channel->variable(links[i]->isQX());
                Ref<NetworkVariable> variable;
                if (!name.isEmpty()) {
                    try {
                        variable = links[i]->variable(name);
                    } catch (const PlatformError &error) {
                        message(QStringLiteral("%1 has no %2 (%3): %4")
                                    .arg(labels[qsizetype(i)], channel->key, name,
                                         error.description()));
                    }
                }
                variables.append(variable);
            }
            // One variable found is enough. A drive with none ends the whole command, with --all
            // too.
            if (std::none_of(variables.cbegin(), variables.cend(),
                             [](const Ref<NetworkVariable> &v) { return bool(v); }))
                throw Refused{QStringLiteral("%1 (%2) has none of the variables to record")
                                  .arg(labels[qsizetype(i)], links[i]->family())};
            found.append(variables);
        }

        // Opened only now that the drives and variables are known, because opening may write over
        // an existing file. The writer is declared before the recorder that uses it, so it is
        // destroyed after it.
        TraceWriter writer(channels, m_environment.now());
        if (!writer.open(output))
            throw Refused{writer.error()};
        TraceRecorder recorder(server, writer, channels);
        if (stopBit)
            recorder.stopAtEvent(*stopBit);
        // The function may be empty, which means that the number of restarts is unknown.
        recorder.watchRestarts(m_environment.restarts);
        for (size_t i = 0; i < links.size(); ++i)
            recorder.addDrive(labels[qsizetype(i)], found[qsizetype(i)], links[i]->device());

        QStringList warnings;
        // Returns an empty text when the recording has started, or else why it could not. Stop
        // bit, restart counter and drives are all given before this call. The warnings are shown
        // in either case.
        const QString cannot = recorder.start(&warnings);
        for (const QString &warning : std::as_const(warnings))
            message(warning);
        if (!cannot.isEmpty()) {
            recorder.stop(QString());
            // Nothing was recorded: the file we made holds only its header.
            if (output != QStringLiteral("-") && QFileInfo(output).isFile())
                QFile::remove(output);
            message(cannot);
            return TraceExit::Failed;
        }
        // With "-" the trace itself goes to the standard output; the messages go to the error
        // stream and so do not mix with it.
        const QString where =
            output == QStringLiteral("-") ? QStringLiteral("the standard output") : output;
        message(QStringLiteral("recording %1 (%2) to %3; Ctrl+C ends it")
                    .arg(links.size() == 1 ? QStringLiteral("1 drive")
                                           : QStringLiteral("%1 drives").arg(links.size()),
                         labels.size() <= 8 ? labels.join(QStringLiteral(", "))
                                            : labels.mid(0, 8).join(QStringLiteral(", ")) +
                                                  QStringLiteral(", ..."),
                         where));

        // Waits on the clock, writing what came every moment, until a reason to end.
        QString why;
        // Both are times of recorder.elapsed() in milliseconds, so the first flush comes after 250
        // ms and the first check after 2000 ms.
        qint64 lastFlush = 0;
        qint64 lastCheck = 0;
        // The order of the tests decides which reason is told when several hold in one turn: a
        // failed file first, then Ctrl+C, then the stop bit, then the time limit.
        while (true) {
            const qint64 now = recorder.elapsed();
            // Leaves why empty; the message after the loop takes its text from the writer.
            if (writer.failed())
                break;
            if (m_environment.interrupted()) {
                why = QStringLiteral("interrupted (Ctrl+C or a polite kill)");
                break;
            }
            if (recorder.stopEvent()) {
                why = QStringLiteral("%1 (--until-event)").arg(*recorder.stopEvent());
                break;
            }
            if (forMs >= 0 && now >= forMs) {
                why = QStringLiteral("the time given with --for is up");
                break;
            }
            if (now - lastCheck >= kCheckEveryMs) {
                recorder.checkReachable();
                lastCheck = now;
            }
            if (now - lastFlush >= kFlushEveryMs) {
                writer.flush();
                lastFlush = now;
            }
            // The time left to the next flush: flushed at 1000 and now at 1100, it is 250 - 100 =
            // 150 ms. Near the end of --for the rest of that time is shorter and wins, so that the
            // recording does not run over by a whole interval.
            qint64 wait = kFlushEveryMs - (now - lastFlush);
            if (forMs >= 0)
                wait = std::min(wait, forMs - now);
            // Both candidates are above 0 here, since a flush that was due has set lastFlush to
            // now and a limit that was reached has left the loop. The floor of 1 keeps the cast to
            // unsigned from ever seeing a negative number.
            Clock::current().waitFor(quint32(std::max<qint64>(wait, 1)));
        }
        // Read before stop(), so that the time stop() takes is not counted in the summary.
        const qint64 lasted = recorder.elapsed();
        recorder.stop(writer.failed() ? QString() : why);
        const QString summary =
            QStringLiteral("%1 updates and %2 events of %3 in %4")
                .arg(recorder.updates())
                .arg(recorder.events())
                .arg(links.size() == 1 ? QStringLiteral("1 drive")
                                       : QStringLiteral("%1 drives").arg(links.size()),
                     formatDuration(lasted));
        // Asked again after stop(), so that a write that fails during stop() counts as well. From
        // here on the first check that holds sets the exit code: the failed file, then silent
        // drives, then time out of reach.
        if (writer.failed()) {
            message(QStringLiteral("%1; the recording stops here: the file holds what was "
                                   "written up to its last whole line (%2)")
                        .arg(writer.error(), summary));
            return TraceExit::Failed;
        }
        message(QStringLiteral("recorded %1 to %2: %3").arg(summary, where, why));
        // The recording itself was ended as asked, and its summary is already printed; a drive
        // that gave nothing still turns the exit code into Failed.
        const QStringList silent = recorder.silentDrives();
        if (!silent.isEmpty()) {
            message(QStringLiteral("nothing came from %1: %2 did not answer")
                        .arg(silent.size() == 1
                                 ? silent.first()
                                 : QStringLiteral("%1 drives (%2)")
                                       .arg(silent.size())
                                       .arg(silent.mid(0, 8).join(QStringLiteral(", "))),
                             silent.size() == 1 ? QStringLiteral("it") : QStringLiteral("they")));
            return TraceExit::Failed;
        }
        // Any time out of reach counts, even when the drives came back and the recording went on
        // to its proper end.
        if (const qint64 gap = recorder.unreachableMs(); gap > 0) {
            message(QStringLiteral("the drives could not be reached for %1 of it: no update "
                                   "came then (the trace's events say when)")
                        .arg(formatDuration(gap)));
            return TraceExit::Failed;
        }
        return TraceExit::Done;
    }

    // Repeated --drive and --bit options add up, and each may hold a list; of several --since the
    // last one counts. Drive names are not checked here, as only the trace knows which ones exist.
    TraceEventFilter eventFilter(const Options &options)
    {
        TraceEventFilter filter;
        for (const QString &names : options.values(QStringLiteral("--drive")))
            filter.drives += commaList(names);
        if (options.has(QStringLiteral("--since"))) {
            const QString since = options.last(QStringLiteral("--since"));
            bool number = false;
            const double seconds = since.toDouble(&number);
            // A plain number is seconds from the start of the trace: "12.5" gives 12500 ms. The
            // upper bound keeps the product within a qint64. Numbers outside the range are tried
            // as a date next.
            if (number && seconds >= 0 && seconds < 1e12) {
                filter.sinceMs = qint64(seconds * 1000.0);
            } else {
                QDateTime at = QDateTime::fromString(since, Qt::ISODateWithMs);
                if (!at.isValid())
                    throw Refused{QStringLiteral("--since: \"%1\" is no number of seconds and no "
                                                 "UTC time such as 2026-12-14T21:50:00")
                                      .arg(EscapedText(since, 40))};
                // A time written without a zone is parsed as local time. Setting the zone keeps
                // the clock reading, so 21:50 becomes 21:50 UTC and is not shifted; a time with
                // its own offset keeps that.
                if (at.timeSpec() == Qt::LocalTime)
                    at.setTimeZone(QTimeZone::utc());
                filter.sinceUtc = at;
            }
        }
        for (const QString &names : options.values(QStringLiteral("--bit"))) {
            const QStringList list = commaList(names);
            // An empty list would keep every event: not what a filter was given for.
            if (list.isEmpty())
                throw Refused{QStringLiteral("--bit: no bit is named")};
            for (const QString &name : list)
                filter.bits.append(bitSpec(QStringLiteral("--bit"), name));
        }
        filter.alarms = options.has(QStringLiteral("--alarms"));
        return filter;
    }

    int events(const QStringList &args)
    {
        const Options options(
            args, {QStringLiteral("--drive"), QStringLiteral("--since"), QStringLiteral("--bit")},
            {QStringLiteral("--alarms")});
        if (const auto done = answered(options.outcome))
            return *done;
        if (options.positional.size() != 1)
            throw Refused{QStringLiteral("events needs one trace file; see --help")};
        // Built before the trace is opened, so that a wrong option is refused without reading the
        // file.
        const TraceEventFilter filter = eventFilter(options);
        TraceReader reader(options.positional.first());
        // Two passes over the file: memory does not grow with it.
        TraceEventStream events(reader, filter);
        const QStringList &drives = events.drives();
        // Without this check a mistyped name would match nothing and look like a drive without
        // events.
        for (const QString &name : std::as_const(filter.drives)) {
            if (!drives.contains(name))
                throw Refused{
                    QStringLiteral("the trace has no drive \"%1\"; its drives are %2")
                        .arg(EscapedText(name, 64), drives.join(QStringLiteral(", ")).left(400))};
        }
        if (reader.truncated())
            message(QStringLiteral("the last line of %1 is not whole (its recorder was stopped "
                                   "while writing it); it is left out")
                        .arg(EscapedText(options.positional.first(), 300)));
        // An empty result is a valid answer, not a failure, and the exit code is Done.
        if (events.count() == 0) {
            m_out << "No events.\n";
            return TraceExit::Done;
        }
        events.write(m_out);
        return TraceExit::Done;
    }

    // Checks the arguments and the picture's name before it opens the trace; reading and drawing
    // are plotTrace()'s work.
    int plot(const QStringList &args)
    {
        const Options options(args, {QStringLiteral("-o"), QStringLiteral("--drive")}, {});
        if (const auto done = answered(options.outcome))
            return *done;
        if (options.positional.size() != 1 || !options.has(QStringLiteral("-o")))
            throw Refused{QStringLiteral("plot needs one trace file and -o PICTURE; see --help")};
        const QString picture = options.last(QStringLiteral("-o"));
        // The part after the last dot, in lower case: "run.1.PDF" gives pdf.
        const QString suffix = QFileInfo(picture).suffix().toLower();
        if (suffix != QStringLiteral("png") && suffix != QStringLiteral("pdf"))
            throw Refused{QStringLiteral("-o: the picture is written as PNG or PDF; its name "
                                         "ends in .png or .pdf")};
        // Stays empty when --drive is not given.
        QStringList drives;
        for (const QString &names : options.values(QStringLiteral("--drive")))
            drives += commaList(names);
        TraceReader reader(options.positional.first());
        QStringList written;
        QString why;
        // On failure why holds the reason, and the command ends as refused without listing a file.
        if (!plotTrace(reader, drives, picture, &written, &why)) {
            message(why);
            return TraceExit::Refused;
        }
        if (reader.truncated())
            message(QStringLiteral("the last line of %1 is not whole (its recorder was stopped "
                                   "while writing it); it is left out")
                        .arg(EscapedText(options.positional.first(), 300)));
        // One name per line, since a PNG plot of several drives makes one file for each and the
        // user gave only the common part of their names.
        for (const QString &file : std::as_const(written))
            m_out << file << '\n';
        return TraceExit::Done;
    }

    const TraceToolEnvironment &m_environment;
    QTextStream &m_out;
    QTextStream &m_err;
};

} // namespace

// Tries the text as a bare number of seconds first, then as hours, minutes, seconds and
// milliseconds.
qint64 parseDuration(const QString &text)
{
    // Each unit may come once and only in this order, so "30m1h" is refused. Only seconds take a
    // fraction, of three digits at most, which is whole milliseconds. The lookahead (?!s) keeps
    // the m of "500ms" from counting as minutes.
    static const QRegularExpression whole(
        QStringLiteral("^(?:(\\d{1,6})h)?(?:(\\d{1,8})m(?!s))?(?:(\\d{1,9}(?:\\.\\d{1,3})?)s)?"
                       "(?:(\\d{1,12})ms)?$"));
    const QString trimmed = text.trimmed();
    // All groups of the pattern are optional, so it would match an empty text too and give 0
    // instead of -1.
    if (trimmed.isEmpty())
        return -1;
    // A number alone is seconds; after a unit, each number has its own.
    bool plain = false;
    const double seconds = trimmed.toDouble(&plain);
    // "90" gives 90000 and "0.25" gives 250. Zero, negative numbers, more than 366 days and
    // exponents such as "1e3" give -1.
    if (plain)
        return seconds > 0 && seconds <= 366.0 * 24 * 3600 &&
                       !trimmed.contains(u'e', Qt::CaseInsensitive)
                   ? qint64(seconds * 1000.0)
                   : -1;
    const QRegularExpressionMatch match = whole.match(trimmed);
    if (!match.hasMatch())
        return -1;
    const double ms = match.captured(1).toDouble() * 3600000.0 +
                      match.captured(2).toDouble() * 60000.0 +
                      match.captured(3).toDouble() * 1000.0 + match.captured(4).toDouble();
    if (ms > 366.0 * 24 * 3600000.0)
        return -1;
    return qint64(ms);
}

int runTraceTool(const QStringList &arguments, const TraceToolEnvironment &environment,
                 QTextStream &out, QTextStream &err)
{
    Tool tool(environment, out, err);
    const int code = tool.run(arguments);
    // Flushed before the code is returned, so that a caller that exits with it loses no output.
    out.flush();
    err.flush();
    return code;
}
