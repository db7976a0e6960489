#pragma once

#include "ParamsBackup.h"
#include "ParamsDiff.h"
#include "ParamsRun.h"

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

// backup-all and diff-all: every drive of a network, several at a time, and a table of
// what each gave.
class NetworkRun
{
public:
    explicit NetworkRun(ParamsRun &run)
        : m_run(run)
    {
    }

    // Backs up (or compares) every drive of the network, `jobs` at a time: each drive
    // waits on its own answers, so the drives' waits overlap.
    int overNetwork(bool backup, const QString &network, const QString &folder,
                    const QString &subsystem);

private:
    void startDrive(bool backup, const QString &network, const QString &path, const QString &folder,
                    std::vector<std::shared_ptr<DriveSession>> &sessions,
                    std::function<void(DriveRow)> done);
    int printSummary(bool backup, const QList<DriveRow> &rows);

    ParamsRun &m_run;
    BackupCommand m_backup{m_run};
    DiffCommand m_diff{m_run};
};
