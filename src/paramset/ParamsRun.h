#pragma once

#include "Clock.h"
#include "DriveSession.h"
#include "Failure.h"
#include "ParameterSetFile.h"
#include "ParameterSetTool.h"
#include "RestoreRecords.h"
#include "TextHelpers.h"
#include "ToolConsole.h"
#include "ToolError.h"
#include "WholeFile.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ParameterList;

// How often a waiting command looks whether its drives have finished.
inline constexpr qint16 kPollMs = 5;
// How often a command starts again after the network service restarted under it.
inline constexpr int kRestartRounds = 3;

// What the command line asks of every command.
struct ParamsOptions
{
    bool dryRun = false;
    bool force = false;
    bool overwrite = false;
    bool all = false;
    bool verbose = false;
    bool whileRunning = false;
    bool verifyStored = false;
    int jobs = kDefaultDriveJobs;
};

// "1 parameter", "2 parameters".
QString plural(qsizetype n, const char *one, const char *many);

// The network service restarted under a step: the step starts again.
class RestartedUnder : public Failure
{
public:
    RestartedUnder()
        : Failure(kServiceRestarted)
    {
    }
};

// What the commands of one vsd-params run share: where it writes and says things, its
// options, and the steps every command takes (reading a file, opening a drive, reading
// its parameters, checking that a file fits it).
struct ParamsRun
{
    ParamsRun(const ParamsToolEnvironment &environment, QTextStream &out, QTextStream &err);

    ParamsToolEnvironment environment;
    std::shared_ptr<WholeFileWriter> writer;
    ToolConsole console;
    RestoreRecords records;
    ParamsOptions options;
    // The file being read, for messages.
    QString fileInWork;

    void refusedFile(const ParameterSetError &error);
    ParameterSet readFile(const QString &fileName);
    NoteSink note(const QString &prefix = QString());
    std::unique_ptr<DriveSession> openDrive(const QString &network, const QString &path);
    // Whether the network service restarted under `drive` in the `round` of a step:
    // then it says so (`again` tells what follows) and takes the drive as it came back,
    // and the caller does the step again. After the last round, the run ends unproven.
    bool repeatAfterRestart(DriveSession &drive, int round, const QString &again);
    static void refuseControlCharacters(const QString &path);
    // Whether the parameters of `set` may be compared with or written to a drive or
    // file of `family`; refused unless forced.
    void checkFamily(const ParameterSet &set, const QString &setName, const QString &family,
                     const QString &what);
    // A file backed up from another drive, or from a drive with another program id:
    // `refuse` asks for --force, else it is only said.
    void checkSameDrive(const ParameterSet &file, const QString &fileName, DriveSession &drive,
                        bool refuse);
    // The parameter of `target` that a file entry of `source` stands for: the same
    // number, and across families the same name too.
    static const DriveParameter *counterpart(const ParameterList &source,
                                             const ParameterList &target, int number);
    bool compared(const DriveParameter &parameter) const;
    // Runs `start` and lets the clock run until it has called back.
    template <typename Result, typename Start> Result wait(Start &&start)
    {
        std::optional<Result> result;
        start([&result](Result value) { result = std::move(value); });
        while (!result)
            Pause(kPollMs);
        return std::move(*result);
    }
    void reportStopped(DriveSession &drive, const QString &prefix = QString());

    // Reads `wanted` from the drive into a set of the drive's family, one entry each:
    // its value, or why there is none (said unless the drive had stopped answering
    // before). `done` gets the set and how many entries have no value.
    void readParameters(DriveSession &drive, const QList<const DriveParameter *> &wanted,
                        const QString &prefix, bool showProgress,
                        std::function<void(ParameterSet, int)> done);
};
