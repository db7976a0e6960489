#pragma once

#include "ParamsRun.h"

// restore and verify-stored: a file's settings written to a drive, each proven by reading
// it back, and stored; a reset that proves they were.
class RestoreCommand
{
public:
    explicit RestoreCommand(ParamsRun &run)
        : m_run(run)
    {
    }

    int restore(const QString &network, const QString &path, const QString &fileName);
    int verifyStoredCommand(const QString &network, const QString &path, const QString &fileName);

private:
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
                                  DriveSession &drive, bool tell);
    // Refuses when the motor runs or when that cannot be told; `what` names the action.
    void requireMotorAtRest(DriveSession &drive, const QString &what, const QString &override);
    // Throws RestartedUnder when the network service restarted under `drive`.
    static void checkRestart(const DriveSession &drive);
    // One restore from reading the drive to reading back what was written.
    int restoreRound(DriveSession *drive, const QString &fileName,
                     const QList<Candidate> &candidates);
    // Resets the drive and reads every setting of the file again: only values that
    // survive a reset were stored.
    int verifyStored(DriveSession &drive, const QList<Candidate> &candidates,
                     const QString &shownName);

    ParamsRun &m_run;
};
