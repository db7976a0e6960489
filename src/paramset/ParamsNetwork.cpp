/*
 * Runs a backup or a comparison over the drives of a network, several at once, and prints one
 * table at the end. It lists the paths, starts as many drives as the options allow, and starts the
 * next one whenever a drive ends. Each drive reports one row through a callback, either at once
 * when it is refused or later when its reading is done, and a refusal or a failed write becomes a
 * row instead of stopping the others. The callbacks use counters and rows on the stack of the
 * running method, so that method waits for the last drive before it returns. The exit code is then
 * worked out from the rows.
 */
#include "ParamsNetwork.h"

#include "Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <vector>

namespace {

// The device's own part of a block's path ("Drives/RZT2" of
// "Demo/System/Drives/RZT2/VSD"): short, and unique in its network.
QString devicePart(const QString &path)
{
    // Drops the first two parts and the last one: five parts give parts three and four, four parts
    // give the third alone. A path of three parts or fewer would leave nothing and is returned
    // whole.
    const QStringList parts = path.split(u'/');
    return parts.size() > 3 ? parts.mid(2, parts.size() - 3).join(u'/') : path;
}

} // namespace

// Backs up (or compares) every drive of the network, `jobs` at a time: each drive
// waits on its own answers, so the drives' waits overlap.
int NetworkRun::overNetwork(bool backup, const QString &network, const QString &folder,
                            const QString &subsystem)
{
    QStringList paths;
    // A failure to list the drives concerns the whole run, so it is turned into a refusal;
    // failures of single drives become rows.
    try {
        paths = ListDrivePaths(m_run.environment.server(), network, subsystem);
    } catch (const DriveLinkError &error) {
        throw Refused{error.message()};
    }
    if (paths.isEmpty())
        throw Refused{
            QStringLiteral("the network \"%1\" has no RZT or QX drive%2")
                .arg(EscapedText(network, 100),
                     subsystem.isEmpty()
                         ? QString()
                         : QStringLiteral(" in \"%1\"").arg(EscapedText(subsystem, 100)))};
    // A backup makes the folder with its parents, and one that is already there is fine. A
    // comparison needs the files in it, so the folder must exist.
    if (backup ? !QDir().mkpath(folder) : !QFileInfo(folder).isDir())
        throw Refused{QStringLiteral("%1 is not a folder%2")
                          .arg(EscapedText(folder, 200),
                               backup ? QStringLiteral(" and cannot be made") : QString())};

    // Sized beforehand: drives end in whatever order, but each fills its own place, so the table
    // keeps the order of the list.
    QList<DriveRow> rows(paths.size());
    // Sessions stay until the end: a finished drive's last step is still on its stack.
    std::vector<std::shared_ptr<DriveSession>> sessions;
    // The callbacks hold these counters by reference, so this method may not return before the
    // last drive has ended.
    qsizetype next = 0;
    int running = 0;
    qsizetype finished = 0;
    qsizetype good = 0;
    qsizetype skipped = 0;
    const QString verb = backup ? QStringLiteral("backed up") : QStringLiteral("compared");
    auto showStatus = [&] {
        QString line = QStringLiteral("%1 %2 of %3 drives").arg(verb).arg(good).arg(paths.size());
        // With 7 finished, 5 good and 1 skipped, 1 is bad; at 0 the words are left out.
        if (const qsizetype bad = finished - good - skipped)
            line += QStringLiteral(", %1 %2").arg(bad).arg(backup ? QStringLiteral("not whole")
                                                                  : QStringLiteral("differing"));
        if (skipped)
            line += QStringLiteral(", %1 skipped").arg(skipped);
        m_run.console.status(line + QStringLiteral(", %1 at work").arg(running));
    };
    m_run.console.keepStatus(true);
    // A named std::function, because the lambda calls itself from the callback. A refused drive
    // ends inside startDrive, so this can be entered again while the loop below is still running.
    std::function<void()> startMore = [&] {
        while (running < m_run.options.jobs && next < paths.size()) {
            // The place is taken and the drive counted as running before it starts; otherwise a
            // drive that ends at once would let the nested call take the same place again.
            const qsizetype at = next++;
            ++running;
            showStatus();
            // Must be called exactly once for each drive: a missing call would keep the loop below
            // waiting for ever, a second one would spoil the counters. `at` is copied because it
            // ends with its turn of the loop.
            startDrive(backup, network, paths[at], folder, sessions, [&, at](DriveRow row) {
                --running;
                ++finished;
                // Adds 1 or 0. A skipped drive carries the code Refused, so it is never counted as
                // good as well.
                good += row.code == ParamsExit::Done;
                skipped += !row.skipped.isEmpty();
                // Without a terminal for the progress line, each drive says when it ends.
                if (!m_run.environment.terminal)
                    m_run.console.message(QStringLiteral("%1 of %2 drives: %3: %4")
                                              .arg(finished)
                                              .arg(paths.size())
                                              .arg(EscapedText(row.path, 200), row.result));
                // Moved only after the message above has used the row.
                rows[at] = std::move(row);
                showStatus();
                // The place that has just become free goes to the next waiting drive.
                startMore();
            });
        }
    };
    startMore();
    // Drives that did not end within startMore() end during these pauses.
    while (finished < paths.size())
        Pause(kPollMs);
    m_run.console.keepStatus(false);
    m_run.console.clearProgress();
    // Let go only now that all callbacks have run, as these hold plain pointers to the sessions.
    sessions.clear();
    return printSummary(backup, rows);
}

void NetworkRun::startDrive(bool backup, const QString &network, const QString &path,
                            const QString &folder,
                            std::vector<std::shared_ptr<DriveSession>> &sessions,
                            std::function<void(DriveRow)> done)
{
    // Filled step by step; whichever way the drive ends, the row is passed to `done` once and the
    // method returns.
    DriveRow row;
    row.path = path;
    const QString prefix = path + QStringLiteral(": ");
    std::shared_ptr<DriveSession> drive;
    try {
        m_run.refuseControlCharacters(path);
        drive = std::make_shared<DriveSession>(m_run.environment.server(), network, path,
                                               m_run.note(prefix), m_run.options.verbose);
        drive->watchRestarts(m_run.environment.restarts);
    } catch (const Refused &refused) {
        row.result = refused.message();
        row.code = ParamsExit::Refused;
        // Text here makes the drive count as skipped; without it the refusal counts among the bad
        // ones and weighs on the exit code.
        row.skipped = refused.unreachable();
        done(row);
        return;
    }
    // This list keeps the session alive. The callbacks below take a plain pointer and rely on it.
    sessions.push_back(drive);
    // From here the row names the drive as its session does, not as the listing did.
    row.path = drive->path();
    row.family = drive->link().family();
    // Both kinds of run build the name the same way, so a comparison finds what a backup wrote to
    // the same folder.
    const QString fileName = QDir(folder).filePath(DriveFileName(drive->path()));
    if (backup) {
        // Asked before reading, so a file that may not be replaced costs no reading.
        if (!m_run.options.overwrite &&
            (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink())) {
            row.result = QStringLiteral("%1 exists; --overwrite replaces it")
                             .arg(EscapedText(fileName, 200));
            row.code = ParamsExit::Refused;
            done(row);
            return;
        }
        // The row and the names are copied, since this method may have returned when the answer
        // comes; `mutable` lets the callback complete its own copy of the row.
        m_backup.readBackupAsync(*drive, prefix, false,
                                 [this, row, fileName, prefix, drive = drive.get(),
                                  done](ParameterSet set, int unread) mutable {
                                     m_run.reportStopped(*drive, prefix);
                                     // Values of two lives of the drive make no backup.
                                     if (drive->serviceRestarted()) {
                                         // The single backup reads again after a restart; here the
                                         // drive just gets a row that says so, and nothing is
                                         // written for it.
                                         row.result =
                                             kServiceRestarted + QStringLiteral("; not backed up");
                                         row.code = ParamsExit::NotProven;
                                         done(row);
                                         return;
                                     }
                                     const BackupWritten written =
                                         m_backup.writeBackup(set, unread, fileName);
                                     // With 120 entries and 3 of them unread this gives "117 of
                                     // 120".
                                     row.read = QStringLiteral("%1 of %2")
                                                    .arg(set.entries.size() - unread)
                                                    .arg(set.entries.size());
                                     row.result = written.summary;
                                     row.code = written.code;
                                     done(row);
                                 });
        return;
    }

    // A drive without a file is not refused but not proven: there is nothing to compare it with.
    // It is found out before any parameter is read.
    if (!QFileInfo::exists(fileName)) {
        row.result = QStringLiteral("no file %1").arg(EscapedText(fileName, 200));
        row.code = ParamsExit::NotProven;
        done(row);
        return;
    }
    ParameterSet file;
    try {
        file = ReadParameterSetFile(fileName);
        for (const QString &warning : std::as_const(file.warnings))
            m_run.console.message(EscapedText(fileName, 200) + QStringLiteral(": ") + warning);
        m_run.checkFamily(file, fileName, drive->link().family(), QStringLiteral("the drive"));
    } catch (const ParameterSetError &error) {
        // The row has room for one message, so the first is shown; value(0) gives an empty text if
        // there is none.
        row.result = QStringLiteral("file refused: ") + error.messages.value(0);
        row.code = ParamsExit::Refused;
        done(row);
        return;
    } catch (const Refused &refused) {
        row.result = refused.message();
        row.code = ParamsExit::Refused;
        done(row);
        return;
    }
    // The file is copied into the callback, because the local one ends with this method.
    m_diff.readComparedAsync(
        *drive, file, prefix, false,
        [this, row, file, prefix, drive = drive.get(), done](ParameterSet onDrive) mutable {
            m_run.reportStopped(*drive, prefix);
            qsizetype unread = 0;
            // Adds 1 for each entry without a value, as the reading does not pass its own count
            // on.
            for (const ParameterSetEntry &entry : std::as_const(onDrive.entries))
                unread += !entry.value;
            const QList<DiffCommand::DiffRow> differing = m_diff.differences(file, onDrive);
            row.read = QStringLiteral("%1 of %2")
                           .arg(onDrive.entries.size() - unread)
                           .arg(onDrive.entries.size());
            // Comes after the read count is filled in, so that the table still shows how much was
            // read, but before differences are reported from values of two lives.
            if (drive->serviceRestarted()) {
                row.result = kServiceRestarted + QStringLiteral("; not compared");
                row.code = ParamsExit::NotProven;
                done(row);
                return;
            }
            if (differing.isEmpty()) {
                row.result = QStringLiteral("no differences");
            } else {
                // The first few, as "number (file/drive)"; diff shows them all.
                row.result = plural(differing.size(), "parameter differs:", "parameters differ:");
                // Six at most, to keep the row short: with 8 differing, six are listed and " ..."
                // follows, while the count in front still says 8.
                for (const DiffCommand::DiffRow &d : differing.mid(0, 6))
                    row.result +=
                        QStringLiteral(" %1 (%2/%3)").arg(d.parameter->number).arg(d.left, d.right);
                if (differing.size() > 6)
                    row.result += QStringLiteral(" ...");
            }
            row.code = differing.isEmpty() ? ParamsExit::Done : ParamsExit::NotProven;
            done(row);
        });
}

int NetworkRun::printSummary(bool backup, const QList<DriveRow> &rows)
{
    QTextStream &out = m_run.console.out();
    // Starts at the width of the word "drive". A longest path of 30 gives a column of 32, one of
    // 120 gives 82, and longer paths push their row to the right.
    int pathWidth = 5;
    for (const DriveRow &row : rows)
        pathWidth = qMax(pathWidth, int(row.path.size()));
    pathWidth = qMin(pathWidth, 80) + 2;
    out << QStringLiteral("drive").leftJustified(pathWidth) << QStringLiteral("family  ")
        << QStringLiteral("read").leftJustified(12) << "result\n";
    int worst = ParamsExit::Done;
    qsizetype good = 0;
    QStringList skipped;
    for (const DriveRow &row : rows) {
        out << EscapedText(row.path, 200).leftJustified(pathWidth) << row.family.leftJustified(8)
            << row.read.leftJustified(12) << row.result << '\n';
        // A skipped drive has its row in the table but does not touch the worst code or the good
        // count.
        if (!row.skipped.isEmpty()) {
            skipped << EscapedText(devicePart(row.path), 100) + u' ' + row.skipped;
            continue;
        }
        // The greatest number wins, so this rests on the exit codes being numbered from good to
        // bad.
        worst = qMax(worst, row.code);
        good += row.code == ParamsExit::Done;
    }
    // Of 5 drives with 1 skipped and 3 good, 4 were asked: the line says 3 good, 1 not and 1
    // skipped.
    const qsizetype asked = rows.size() - skipped.size();
    out << plural(rows.size(), "drive", "drives") << ": " << good
        << (backup ? " backed up whole, " : " without differences, ") << (asked - good)
        << (backup ? " not" : " with differences or not compared");
    if (!skipped.isEmpty())
        out << ", " << skipped.size() << " skipped: " << skipped.join(QStringLiteral(", "));
    out << ".\n";
    // Drives skipped for their state make a run partial, not refused, unless no
    // drive could be asked at all.
    if (skipped.isEmpty() || worst != ParamsExit::Done)
        return worst;
    // Reached only with skipped drives and no bad code among the asked ones. If all were skipped,
    // `worst` is still Done, so that case is told apart by the count.
    return asked == 0 ? ParamsExit::Refused : ParamsExit::Partial;
}
