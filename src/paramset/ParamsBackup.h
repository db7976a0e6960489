#pragma once

#include "ParamsRun.h"

// What writing a backup gave: the exit code, a sentence for one drive and a short
// result for a table of many.
struct BackupWritten
{
    int code;
    QString sentence;
    QString summary;
};

// backup and seal: a drive's parameters into a file, and a file edited by hand checked and
// written again.
class BackupCommand
{
public:
    explicit BackupCommand(ParamsRun &run)
        : m_run(run)
    {
    }

    // Reads every parameter of the drive's family into a set; `unread` counts those
    // without a value.
    void readBackupAsync(DriveSession &drive, const QString &prefix, bool showProgress,
                         std::function<void(ParameterSet, int)> done);
    // Writes a backup: a whole one to `fileName`; an incomplete one never over an
    // existing file, but beside it.
    BackupWritten writeBackup(const ParameterSet &set, int unread, const QString &fileName);
    int backup(const QString &network, const QString &path, const QString &fileName);
    int seal(const QString &fileName);

private:
    void refuseExisting(const QString &fileName);

    ParamsRun &m_run;
};
