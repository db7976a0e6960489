#pragma once

#include "ParamsRun.h"

// diff: the settings that differ between a file and a drive, or two files.
class DiffCommand
{
public:
    explicit DiffCommand(ParamsRun &run)
        : m_run(run)
    {
    }

    struct DiffRow
    {
        const DriveParameter *parameter;
        QString left;
        QString right;
    };

    int diffFiles(const QString &leftFile, const QString &rightFile);
    int diffDrive(const QString &network, const QString &path, const QString &fileName);
    // Rows of the parameters that differ; a parameter that is missing or unreadable
    // on either side differs (nothing can be said to match).
    QList<DiffRow> differences(const ParameterSet &left, const ParameterSet &right) const;
    // The compared parameters of the drive, as a set of its family.
    void readComparedAsync(DriveSession &drive, const ParameterSet &file, const QString &prefix,
                           bool showProgress, std::function<void(ParameterSet)> done);

private:
    static QString shown(const ParameterSetEntry *entry);
    int printDifferences(const QList<DiffRow> &rows, const QString &leftName,
                         const QString &rightName);

    ParamsRun &m_run;
};
