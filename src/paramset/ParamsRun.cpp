/*
 * Carries the shared steps of a vsd-params run: reading a settings file, opening a drive session,
 * checking that file and drive belong together, and reading parameters into a set. What a step has
 * to say goes through the run's one console, with file and path texts from outside passed through
 * EscapedText. A step that must not go on throws, either Refused or a ToolError, instead of
 * returning a status. Parameter reads finish through callbacks, which wait() in the class can turn
 * into a blocking call.
 */
#include "ParamsRun.h"

#include "ParameterList.h"

QString plural(qsizetype n, const char *one, const char *many)
{
    return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

// The records keep a reference to the writer, so the writer member has to be set up before them;
// members are initialised in the order the struct declares them. The writer is the environment's
// if it gives one, else a new WholeFileWriter.
ParamsRun::ParamsRun(const ParamsToolEnvironment &environment, QTextStream &out, QTextStream &err)
    : environment(environment)
    , writer(environment.writer ? environment.writer : std::make_shared<WholeFileWriter>())
    , console(out, err, environment.terminal)
    , records(environment.stateFolder, *writer)
{
}

void ParamsRun::refusedFile(const ParameterSetError &error)
{
    // Relies on readFile() having left the name set when its read threw.
    const QString name = EscapedText(fileInWork, 200);
    for (const QString &message : error.messages)
        console.message(name + QStringLiteral(": ") + message);
    console.message(name + QStringLiteral(": refused; nothing was done"));
}

ParameterSet ParamsRun::readFile(const QString &fileName)
{
    // Set before the read and cleared only after it, so an exception from the read leaves the name
    // behind for refusedFile().
    fileInWork = fileName;
    ParameterSet set = ReadParameterSetFile(fileName);
    for (const QString &warning : std::as_const(set.warnings))
        console.message(EscapedText(fileName, 200) + QStringLiteral(": ") + warning);
    fileInWork.clear();
    return set;
}

NoteSink ParamsRun::note(const QString &prefix)
{
    // The sink holds the run by pointer and the prefix by copy, so it must not be called after the
    // run is gone.
    return [this, prefix](const QString &text) { console.message(prefix + text); };
}

std::unique_ptr<DriveSession> ParamsRun::openDrive(const QString &network, const QString &path)
{
    // Checked before the session exists, so a refused path never reaches the object server.
    refuseControlCharacters(path);
    auto drive = std::make_unique<DriveSession>(environment.server(), network, path, note(),
                                                options.verbose);
    drive->watchRestarts(environment.restarts);
    return drive;
}

// Whether the network service restarted under `drive` in the `round` of a step:
// then it says so (`again` tells what follows) and takes the drive as it came back,
// and the caller does the step again. After the last round, the run ends unproven.
bool ParamsRun::repeatAfterRestart(DriveSession &drive, int round, const QString &again)
{
    if (!drive.serviceRestarted())
        return false;
    console.clearProgress();
    // Expects `round` to count from 1: with kRestartRounds at 3, a restart in round 1 or 2 returns
    // true, and one in round 3 throws and reports 3 times.
    if (round >= kRestartRounds)
        throw ToolError(ParamsExit::NotProven, QStringLiteral("%1 (%2 times); nothing more is done")
                                                   .arg(kServiceRestarted)
                                                   .arg(round));
    console.message(kServiceRestarted + QStringLiteral("; ") + again);
    drive.acceptRestart();
    return true;
}

void ParamsRun::refuseControlCharacters(const QString &path)
{
    for (QChar c : path) {
        if (c.unicode() < 0x20)
            throw Refused{QStringLiteral("the object path holds a control character")};
    }
}

// Whether the parameters of `set` may be compared with or written to a drive or
// file of `family`; refused unless forced.
void ParamsRun::checkFamily(const ParameterSet &set, const QString &setName, const QString &family,
                            const QString &what)
{
    if (set.family == family)
        return;
    if (!options.force)
        throw Refused{QStringLiteral("%1 holds parameters of the %2 family, %3 is of the %4 "
                                     "family; refused (--force takes the parameters that "
                                     "have the same number and name in both)")
                          .arg(EscapedText(setName, 200), set.family, what, family)};
    // Forcing only lets the run go on; it is counterpart() that then narrows the parameters to
    // those matching in both lists.
    console.message(QStringLiteral("%1 holds %2 parameters and %3 is of the %4 family: "
                                   "only parameters with the same number and name are "
                                   "taken")
                        .arg(EscapedText(setName, 200), set.family, what, family));
}

// A file backed up from another drive, or from a drive with another program id:
// `refuse` asks for --force, else it is only said.
void ParamsRun::checkSameDrive(const ParameterSet &file, const QString &fileName,
                               DriveSession &drive, bool refuse)
{
    // A path or program id that the file leaves empty counts as no difference, so a file that
    // gives neither passes silently.
    const bool otherPath = !file.path.isEmpty() && file.path != drive.path();
    const bool otherId = !file.programId.isEmpty() && file.programId != drive.link().programId();
    if (!otherPath && !otherId)
        return;
    // All five texts go into one arg() call, which fills the places in a single pass; a file name
    // containing "%2" is therefore not itself filled in.
    const QString text =
        QStringLiteral("%1 was backed up from %2 (program id %3); this drive is %4 (program "
                       "id %5)")
            .arg(EscapedText(fileName, 200),
                 file.path.isEmpty() ? QStringLiteral("an unnamed drive")
                                     : EscapedText(file.path, 200),
                 file.programId.isEmpty() ? QStringLiteral("not given")
                                          : EscapedText(file.programId, 40),
                 drive.path(), drive.link().programId());
    if (refuse && !options.force)
        throw Refused{text + QStringLiteral("; refused (--force restores it onto this drive)")};
    console.message(text + (refuse ? QStringLiteral("; taken, as --force asks") : QString()));
}

// The parameter of `target` that a file entry of `source` stands for: the same
// number, and across families the same name too.
const DriveParameter *ParamsRun::counterpart(const ParameterList &source,
                                             const ParameterList &target, int number)
{
    // Null when either list lacks the number or the names differ, so callers must check the result
    // before using it.
    const DriveParameter *there = target.find(number);
    const DriveParameter *here = source.find(number);
    if (!there || !here || here->name != there->name)
        return nullptr;
    return there;
}

bool ParamsRun::compared(const DriveParameter &parameter) const
{
    // Parameters that cannot be written take part only with the `all` option.
    return options.all || parameter.isWritable();
}

void ParamsRun::reportStopped(DriveSession &drive, const QString &prefix)
{
    if (drive.stopped())
        console.message(prefix + drive.stoppedReason());
}

void ParamsRun::readParameters(DriveSession &drive, const QList<const DriveParameter *> &wanted,
                               const QString &prefix, bool showProgress,
                               std::function<void(ParameterSet, int)> done)
{
    // `wanted` is captured by value because the callbacks may run after this method has returned.
    // `k` counts from 0, so the first parameter shows as 1.
    auto progress = [this, wanted, showProgress](qsizetype k) {
        if (showProgress)
            console.progress(QStringLiteral("reading"), k + 1, wanted.size(), *wanted[k]);
    };
    // The completion callback holds the drive by reference and the run by pointer; both must live
    // until `done` has been called.
    drive.readAllAsync(
        wanted, progress,
        [this, &drive, wanted, prefix, done = std::move(done)](QList<ReadOutcome> outcomes) {
            ParameterSet set;
            set.family = drive.link().family();
            int unread = 0;
            // Outcomes are matched to parameters by position, so there must be one for each wanted
            // parameter, in the same order.
            for (qsizetype k = 0; k < wanted.size(); ++k) {
                const ReadOutcome &outcome = outcomes[k];
                if (!outcome.value) {
                    ++unread;
                    // A skipped parameter still counts as unread but gets no message. If 5 are
                    // wanted, the third fails and the last two are skipped, `unread` is 3, one
                    // message appears and the set has 5 entries.
                    if (!outcome.skipped)
                        console.message(prefix + QStringLiteral("parameter %1: %2")
                                                     .arg(describe(*wanted[k]), outcome.problem));
                }
                set.entries.append({wanted[k]->number, outcome.value, 0,
                                    outcome.value ? QString() : outcome.problem});
            }
            done(std::move(set), unread);
        });
}
