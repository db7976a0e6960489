/*
 * Puts a drive's parameters into a file, and writes a hand-edited file anew once it has been read
 * and checked. A backup first makes sure the file may and can be written, then opens the drive,
 * reads its whole family and passes the set to the writing step, which chooses the target and
 * words the result. Reading and writing are separate public steps, so that a run over many drives
 * can join them without the waiting done here for one drive. Options, console and file writer come
 * from the shared run object.
 */
#include "ParamsBackup.h"

#include "ParameterList.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>

// Reads every parameter of the drive's family into a set; `unread` counts those
// without a value.
void BackupCommand::readBackupAsync(DriveSession &drive, const QString &prefix, bool showProgress,
                                    std::function<void(ParameterSet, int)> done)
{
    // Holds pointers, not copies: the parameters must stay in place in the family's list while the
    // reading goes on.
    QList<const DriveParameter *> wanted;
    for (const DriveParameter &parameter :
         ParameterList::family(drive.link().family()).parameters())
        wanted.append(&parameter);
    // The callback holds the drive by reference, so the session must outlive the reading. The
    // single backup waits for the end; a network run keeps its sessions in a list.
    m_run.readParameters(drive, wanted, prefix, showProgress,
                         [&drive, done = std::move(done)](ParameterSet set, int unread) {
                             set.path = drive.path();
                             set.programId = drive.link().programId();
                             // Taken when the reading has ended, not when it began. The inner
                             // quotes make UTC plain text in the format.
                             set.time = QDateTime::currentDateTimeUtc().toString(
                                 QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
                             done(std::move(set), unread);
                         });
}

// Writes a backup: a whole one to `fileName`; an incomplete one never over an
// existing file, but beside it.
BackupWritten BackupCommand::writeBackup(const ParameterSet &set, int unread,
                                         const QString &fileName)
{
    const QString shownName = EscapedText(fileName, 200);
    const qsizetype n = set.entries.size();
    const bool complete = unread == 0;
    // exists() follows links and is false for a link whose target is gone, so such a link is asked
    // for separately.
    const bool exists = QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink();
    // With 3 values unread and "a.txt" present, the target is "a.txt.incomplete"; with none unread
    // it is "a.txt" itself, which is then replaced.
    const QString target =
        complete || !exists ? fileName : fileName + QStringLiteral(".incomplete");
    const QString shownTarget = EscapedText(target, 200);
    QString why;
    if (!m_run.writer->write(target, FormatParameterSet(set).toUtf8(), why)) {
        // Words the failure by what was there before the write; it relies on a failed write
        // leaving the old file alone.
        const QString where = exists ? QStringLiteral("%1 was left as it was").arg(shownName)
                                     : QStringLiteral("no file was written");
        if (complete)
            return {ParamsExit::NotProven,
                    QStringLiteral("Backup failed: cannot write %1: %2; %3.")
                        .arg(shownTarget, why, where),
                    QStringLiteral("cannot write the file: ") + why};
        return {ParamsExit::NotProven,
                QStringLiteral("Backup incomplete: %1 of %2 parameters could not be read, "
                               "and the incomplete backup cannot be written to %3: %4; %5.")
                    .arg(unread)
                    .arg(n)
                    .arg(shownTarget, why, where),
                QStringLiteral("incomplete, not written: ") + why};
    }
    // Done is given only for a set with no unread value; a network run counts its good drives by
    // this code.
    if (complete)
        return {ParamsExit::Done,
                QStringLiteral("Backed up %1 of the %2 drive %3 to %4.")
                    .arg(plural(n, "parameter", "parameters"), set.family, set.path, shownName),
                QStringLiteral("backed up to ") + shownName};
    if (target != fileName)
        return {ParamsExit::NotProven,
                QStringLiteral("Backup incomplete: %1 of %2 parameters could not be read. %3 "
                               "was left as it was; the incomplete backup is in %4, which "
                               "marks them with \"?\".")
                    .arg(unread)
                    .arg(n)
                    .arg(shownName, shownTarget),
                QStringLiteral("incomplete, in ") + shownTarget};
    return {ParamsExit::NotProven,
            QStringLiteral("Backup incomplete: %1 of %2 parameters could not be read; %3 "
                           "marks them with \"?\".")
                .arg(unread)
                .arg(n)
                .arg(shownName),
            QStringLiteral("incomplete, in ") + shownName};
}

void BackupCommand::refuseExisting(const QString &fileName)
{
    // Asked with the same link test as in writeBackup. Without --overwrite this throws, so the
    // caller needs no result to look at.
    if (!m_run.options.overwrite &&
        (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink()))
        throw Refused{QStringLiteral("%1 exists; give --overwrite to replace it")
                          .arg(EscapedText(fileName, 200))};
}

int BackupCommand::backup(const QString &network, const QString &path, const QString &fileName)
{
    refuseExisting(fileName);
    // A file that cannot be written costs no reading.
    QString why;
    if (!m_run.writer->canWrite(fileName, why))
        throw Refused{QStringLiteral("cannot write %1: %2").arg(EscapedText(fileName, 200), why)};
    std::unique_ptr<DriveSession> drive = m_run.openDrive(network, path);
    // The session may know the drive by another path than the one typed. The set carries the
    // session's path, so the user is told.
    if (drive->path() != path)
        m_run.console.message(
            QStringLiteral("%1 is the drive %2 of the network \"%3\": the "
                           "file names the path it was read at")
                .arg(EscapedText(path, 200), drive->path(), EscapedText(network, 100)));
    std::pair<ParameterSet, int> read;
    // Each round replaces the whole result, so values from before and after a restart never meet
    // in one set.
    for (int round = 1;; ++round) {
        // Turns the callback into a return value; its two arguments travel as a pair because one
        // value is handed back.
        read = m_run.wait<std::pair<ParameterSet, int>>([&](auto done) {
            readBackupAsync(*drive, QString(), true, [done](ParameterSet set, int unread) {
                done(std::make_pair(std::move(set), unread));
            });
        });
        if (!m_run.repeatAfterRestart(*drive, round, QStringLiteral("reading it again")))
            break;
    }
    const auto &[set, unread] = read;
    m_run.console.clearProgress();
    m_run.reportStopped(*drive);
    const BackupWritten written = writeBackup(set, unread, fileName);
    m_run.console.out() << written.sentence << '\n';
    return written.code;
}
int BackupCommand::seal(const QString &fileName)
{
    // If the reading throws, the clear below is not reached and the name stays set.
    m_run.fileInWork = fileName;
    // An edit by hand leaves the old end line out of step with the content, so it is not held
    // against the file; the write below makes a new one.
    const ParameterSet set = ReadParameterSetFile(fileName, EndLineCheck::Ignored);
    m_run.fileInWork.clear();
    QString why;
    // Replaces the file itself without asking for --overwrite, but only after it was read without
    // an error.
    if (!m_run.writer->write(fileName, FormatParameterSet(set).toUtf8(), why))
        throw Refused{QStringLiteral("cannot write %1: %2").arg(EscapedText(fileName, 200), why)};
    m_run.console.out() << "Sealed " << EscapedText(fileName, 200) << ": "
                        << plural(set.entries.size(), "parameter", "parameters")
                        << " checked, with a new end line.\n";
    return ParamsExit::Done;
}
