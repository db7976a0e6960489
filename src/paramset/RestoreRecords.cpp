/*
 * Keeps a small text file per drive in a "restores" folder while a restore is under way. begin()
 * writes it, clear() removes it, and find() turns one left behind into a short description. They
 * meet only through fileOf(), which derives the file name from the drive path, so the same path
 * text must be given to each.
 */
#include "RestoreRecords.h"

#include "ParameterSetFile.h"
#include "TextHelpers.h"
#include "WholeFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

RestoreRecords::RestoreRecords(const QString &folder, WholeFileWriter &writer)
    : m_folder(folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("restores")))
    , m_writer(writer)
{
}

std::optional<QString> RestoreRecords::find(const QString &drivePath) const
{
    // Stays ahead of fileOf(), since a QDir made from an empty name means the current directory.
    if (m_folder.isEmpty())
        return std::nullopt;
    // Only a regular file: opening a FIFO put there would wait for a writer.
    if (!QFileInfo(fileOf(drivePath)).isFile())
        return std::nullopt;
    QFile file(fileOf(drivePath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most 64 KiB, however large the file is.
    const QStringList lines = QString::fromUtf8(file.read(64 * 1024)).split(u'\n');
    QString fileName;
    QString started;
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("file: ")))
            fileName = line.mid(6);
        else if (line.startsWith(QStringLiteral("started: ")))
            started = line.mid(9);
    }
    // The file's presence is what counts: without its "file: " or "started: " line the record is
    // still reported, with that part empty.
    return QStringLiteral("%1, started %2")
        .arg(EscapedText(fileName, 200), EscapedText(started, 40));
}

bool RestoreRecords::begin(const QString &drivePath, const QString &fileName, QString &why)
{
    // Keeping no records counts as success, so the caller can go ahead.
    if (m_folder.isEmpty())
        return true;
    if (!QDir().mkpath(m_folder)) {
        why = QStringLiteral("cannot create %1").arg(m_folder);
        return false;
    }
    // The absolute path keeps the record meaningful to a run started in another directory.
    const QString text =
        QStringLiteral("# A restore of this drive is in progress or was interrupted before "
                       "its store.\npath: %1\nfile: %2\nstarted: %3\n")
            .arg(drivePath, QFileInfo(fileName).absoluteFilePath(),
                 QDateTime::currentDateTimeUtc().toString(
                     QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")));
    return m_writer.write(fileOf(drivePath), text.toUtf8(), why);
}

void RestoreRecords::clear(const QString &drivePath)
{
    if (!m_folder.isEmpty())
        QFile::remove(fileOf(drivePath));
}

QString RestoreRecords::fileOf(const QString &drivePath) const
{
    // Hashing gives a fixed-length name free of separators, whatever the drive path contains; 32
    // hex digits are the first 16 bytes of the digest.
    const QByteArray key =
        QCryptographicHash::hash(drivePath.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QDir(m_folder).filePath(QString::fromLatin1(key) + QStringLiteral(".restore"));
}
