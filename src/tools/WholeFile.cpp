/*
 * Writes a file through QSaveFile in five ordered steps. The virtual run() does one step and
 * returns an empty string for success or the reason for failure. write() goes through all five and
 * stops at the first reason, while canWrite() runs Open alone and cancels.
 */
#include "WholeFile.h"

#include <QSaveFile>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString FileKindName(mode_t mode)
{
    // The mask drops the permission bits, so mode 0100644 is compared as 0100000, a regular file.
    switch (mode & S_IFMT) {
    case S_IFREG:
        return QStringLiteral("a regular file");
    case S_IFIFO:
        return QStringLiteral("a FIFO");
    case S_IFDIR:
        return QStringLiteral("a folder");
    case S_IFCHR:
        return QStringLiteral("a character device");
    case S_IFBLK:
        return QStringLiteral("a block device");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    default:
        return QStringLiteral("not a file");
    }
}

QString WholeFileWriter::run(Step step, QSaveFile &file, const QByteArray &data)
{
    switch (step) {
    case Step::Open: {
        // The target as the rename will meet it (a link is followed, as QSaveFile does).
        struct stat info = {};
        // A failing stat, as for a name that does not exist yet, refuses nothing; open() then
        // decides.
        if (::stat(QFile::encodeName(file.fileName()).constData(), &info) == 0 &&
            !S_ISREG(info.st_mode))
            return QStringLiteral("it is %1, not a regular file").arg(FileKindName(info.st_mode));
        return file.open(QIODevice::WriteOnly) ? QString() : file.errorString();
    }
    case Step::Write:
        // A short write counts as a failure too.
        return file.write(data) == data.size() ? QString() : file.errorString();
    // Must come before Sync: fsync() does not see bytes still in Qt's buffer.
    case Step::Flush:
        return file.flush() ? QString() : file.errorString();
    case Step::Sync:
        // QSaveFile ignores a failing sync when it commits; a full disk may show only here.
        if (::fsync(file.handle()) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    case Step::Commit:
        return file.commit() ? QString() : file.errorString();
    }
    return QString();
}

bool WholeFileWriter::write(const QString &fileName, const QByteArray &data, QString &why)
{
    QSaveFile file(fileName);
    for (Step step : {Step::Open, Step::Write, Step::Flush, Step::Sync, Step::Commit}) {
        why = run(step, file, data);
        if (!why.isEmpty()) {
            // Not committed: the temporary file goes, the older file stays.
            file.cancelWriting();
            return false;
        }
    }
    return true;
}

bool WholeFileWriter::canWrite(const QString &fileName, QString &why)
{
    QSaveFile file(fileName);
    why = run(Step::Open, file, QByteArray());
    // Drops the temporary file of a successful open; the target has not been touched.
    file.cancelWriting();
    return why.isEmpty();
}
