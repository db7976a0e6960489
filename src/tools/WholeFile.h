#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

class QSaveFile;

// What a file of type `mode` (the st_mode of stat) is, for a message: "a FIFO",
// "a character device", ...
QString FileKindName(mode_t mode);

// Writes a file whole or not at all: the text goes to a temporary file beside it, which
// replaces the file only when the write, the flush and the sync to disk all succeeded.
// Only a regular file (or a new one) is written: a device, FIFO or socket of that name
// would be replaced by the rename, and is refused.
// Buffered writes fail late (a full disk is often seen only at the flush or the sync),
// so every step's result is checked; a failure leaves the older file as it was.
class WholeFileWriter
{
public:
    enum class Step { Open, Write, Flush, Sync, Commit };

    virtual ~WholeFileWriter() = default;

    // Writes `data` as the whole of `fileName`; false with the reason in `why`.
    bool write(const QString &fileName, const QByteArray &data, QString &why);
    // Whether `fileName` could be written now (nothing is left behind).
    bool canWrite(const QString &fileName, QString &why);

protected:
    // Runs one step on `file`: "" when it succeeded, else the reason. Tests put a
    // failing disk here.
    virtual QString run(Step step, QSaveFile &file, const QByteArray &data);
};
