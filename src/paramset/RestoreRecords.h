#pragma once

#include <QString>

#include <optional>

class WholeFileWriter;

// Restores in progress, one record per drive: written before the first value and
// removed once the store command was sent. A record that a new run finds tells it
// that values may be in the drive's working memory only. An empty folder keeps none.
class RestoreRecords
{
public:
    RestoreRecords(const QString &folder, WholeFileWriter &writer);

    // When a restore of the drive was interrupted: the record's text ("<file>, started
    // <time>").
    std::optional<QString> find(const QString &drivePath) const;
    // Records a restore of `fileName` onto the drive; false with `why` when it cannot.
    bool begin(const QString &drivePath, const QString &fileName, QString &why);
    void clear(const QString &drivePath);

private:
    QString fileOf(const QString &drivePath) const;

    QString m_folder;
    WholeFileWriter &m_writer;
};
