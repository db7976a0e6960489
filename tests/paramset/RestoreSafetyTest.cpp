// vsd-params never reports what it did not prove and never loses a good backup: full
// disks, drives that do not answer or answer wrongly, killed runs, files cut short or
// of another drive.
#include "ToolFixture.h"

#include "FullDisk.h"
#include "ParameterList.h"

#include <QDir>
#include <QSaveFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string_view>

#include <sys/stat.h>

namespace {

using Step = WholeFileWriter::Step;

// A disk that fails one step of writing a file, as a full disk does: buffered writes
// fail late, at the flush or the sync, or the rename fails.
class FailingDisk final : public WholeFileWriter
{
public:
    explicit FailingDisk(Step step)
        : m_step(step)
    {
    }

protected:
    // The chosen step fails before the base class is called, so none of its work happens, while
    // the steps before it run for real. With Step::Commit the data has already gone to the
    // temporary file and just the rename is missing. The returned text ends up in the tool's
    // message after "cannot write".
    QString run(Step step, QSaveFile &file, const QByteArray &data) override
    {
        if (step == m_step)
            return QStringLiteral("No space left on device");
        return WholeFileWriter::run(step, file, data);
    }

private:
    Step m_step;
};

// Returns bare names without the folder. Hidden and System widen the listing past ordinary visible
// files, so a leftover of an unusual kind would show up too.
QStringList filesLike(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
}

// Takes one good backup, then overwrites it with a writer that fails at a different step each
// time, and finally on a disk that runs full. After each failure the older file must be unchanged
// and the message must say so.
TEST(RestoreSafety, ABackupThatCannotBeWrittenWholeFailsAndLeavesTheOlderFile)
{
    ToolFixture f;
    const QString backup = f.file(QStringLiteral("rzt1.txt"));
    ASSERT_EQ(f.run({u"backup"_qs, u"Demo"_qs, kRztPath, backup}).code, 0);
    const QString good = ToolFixture::read(backup);

    // A failure at each step has to look the same from outside: exit code 1, one message, the old
    // bytes and no leftover. The trace names the step in a failed check, since the checks are
    // shared by the four passes.
    for (Step step : {Step::Write, Step::Flush, Step::Sync, Step::Commit}) {
        SCOPED_TRACE(int(step));
        f.writer = std::make_shared<FailingDisk>(step);
        const ToolRun full = f.run({u"--overwrite"_qs, u"backup"_qs, u"Demo"_qs, kRztPath, backup});
        EXPECT_EQ(full.code, 1);
        // The whole output is compared, so an extra line, such as an early success message, fails
        // the test as well.
        EXPECT_EQ(full.out, u"Backup failed: cannot write "_qs + backup +
                                u": No space left on device; "_qs + backup +
                                u" was left as it was.\n"_qs);
        EXPECT_FALSE(full.out.contains(u"Backed up"));
        EXPECT_EQ(ToolFixture::read(backup), good);
        // QSaveFile writes to a temporary file beside the target, named after it with a suffix.
        // The pattern with the trailing star finds such a file, so the list holds a second name if
        // it was not removed.
        EXPECT_EQ(filesLike(f.net.folder, u"rzt1.txt*"_qs), QStringList{u"rzt1.txt"_qs})
            << "no temporary file is left";
    }
    // With no older file the message has to end differently: there is nothing that "was left as it
    // was", and no partial file may appear under the new name.
    f.writer = std::make_shared<FailingDisk>(Step::Flush);
    const QString fresh = f.file(QStringLiteral("fresh.txt"));
    const ToolRun none = f.run({u"backup"_qs, u"Demo"_qs, kRztPath, fresh});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.out.endsWith(u"No space left on device; no file was written.\n"));
    EXPECT_FALSE(QFile::exists(fresh));

    // A disk that really fills: the file's own writes fail, whatever step shows it.
    f.writer.reset();
    // The first backup on this disk is made while there is still room, so that the failing run has
    // an older file to spare.
    FullDisk disk(f.file(QStringLiteral("small-disk")));
    const QString onDisk = disk.folder() + QStringLiteral("/rzt1.txt");
    ASSERT_EQ(f.run({u"backup"_qs, u"Demo"_qs, kRztPath, onDisk}).code, 0);
    disk.leaveFree(512);
    {
        // The limit lasts for this block. It has to end before the diff below, which is an
        // ordinary run that must succeed.
        const FullDisk::Limit limit(disk);
        const ToolRun filled =
            f.run({u"--overwrite"_qs, u"backup"_qs, u"Demo"_qs, kRztPath, onDisk});
        EXPECT_EQ(filled.code, 1) << disk.kind() << filled.out.toStdString();
        EXPECT_TRUE(filled.out.contains(onDisk + u" was left as it was."));
    }
    disk.leaveFree(-1);
    // The drive was not changed in this test, so the backup on the small disk and the very first
    // one must hold the same settings. Exit code 0 from a diff means no difference, 1 means
    // differences and 2 means a refused input.
    EXPECT_EQ(f.run({u"diff"_qs, backup, onDisk}).code, 0) << "the older backup is whole";
}

// The drive falls silent after a good backup exists. The second backup gives up after three values
// in a row without an answer, and writes what it has to a file beside the good one, even though
// --overwrite was given.
TEST(RestoreSafety, AnIncompleteBackupNeverReplacesAnExistingFile)
{
    ToolFixture f;
    const QString backup = f.file(QStringLiteral("rzt1.txt"));
    ASSERT_EQ(f.run({u"backup"_qs, u"Demo"_qs, kRztPath, backup}).code, 0);
    const QString good = ToolFixture::read(backup);

    f.faults().setDriveFault(u"Drives/RZT1"_qs, SimFaults::DriveFault::NoAnswer);
    const ToolRun silent = f.run({u"--overwrite"_qs, u"backup"_qs, u"Demo"_qs, kRztPath, backup});
    EXPECT_EQ(silent.code, 1);
    EXPECT_TRUE(silent.err.contains(u"the drive stopped answering: no value for 3 parameters in "
                                    u"a row (last: no answer)"))
        << silent.err.toStdString();
    EXPECT_TRUE(silent.out.contains(backup +
                                    u" was left as it was; the incomplete backup is in "_qs +
                                    backup + u".incomplete"_qs))
        << silent.out.toStdString();
    EXPECT_EQ(ToolFixture::read(backup), good);
    // A setting that was not read keeps its row, with "?" in place of the value, so a reader can
    // tell "not read" from "not in the drive".
    const QString incomplete = ToolFixture::read(backup + u".incomplete"_qs);
    EXPECT_TRUE(incomplete.contains(u"202\t?\t"));
    // It is a file of its own kind: whole, but marked; a restore leaves its "?" alone.
    EXPECT_EQ(f.run({u"diff"_qs, backup, backup + u".incomplete"_qs}).code, 1);
}

// Kills a restore between its last value and its store command, the moment when the drive works
// with the new values but would lose them at a reset. The next run finds no value to write and
// must still send the store.
TEST(RestoreSafety, ARestoreKilledBeforeItsStoreIsStoredByTheNextRun)
{
    ToolFixture f;
    const QString backup = f.file(QStringLiteral("rzt1.txt"));
    ASSERT_EQ(f.run({u"backup"_qs, u"Demo"_qs, kRztPath, backup}).code, 0);
    const QString changed = f.file(QStringLiteral("changed.txt"));
    // Just these two settings differ from the drive, and 206 is the later one, so its write is the
    // last before the store command. That is why the hook below waits for 206.
    ToolFixture::edit(backup, changed, {{202, 600}, {206, 10}});

    // Killed right after its last value went out, before the store command.
    f.when(u"RZT1"_qs, u"LN_LEARN_CURRENT 206 "_qs, [] { throw Killed{}; });
    // The hook's exception ends the run from inside, so no exit code is set and the result keeps
    // -1.
    const ToolRun killed = f.runKilled({u"restore"_qs, u"Demo"_qs, kRztPath, changed});
    EXPECT_EQ(killed.code, -1) << "the run did not end by itself";
    // The drive holds the values in its working memory only: a diff sees no difference.
    EXPECT_EQ(f.run({u"diff"_qs, u"Demo"_qs, kRztPath, changed}).code, 0);

    const ToolRun again = f.run({u"--verbose"_qs, u"restore"_qs, u"Demo"_qs, kRztPath, changed});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(u"a restore of Demo/System/Drives/RZT1/VSD was interrupted "
                                   u"before its store"))
        << again.err.toStdString();
    // Each entry is a parameter and its four value bytes in hexadecimal, highest first. The drive
    // already holds 600 and 10, so neither is sent again; the single write is the store command,
    // parameter 971.
    EXPECT_EQ(ToolFixture::written(again.err), QStringList{u"971=0 0 0 1"_qs});
    EXPECT_TRUE(again.out.contains(u"The store command was sent."));

    // After a power cycle of the drive the values are there; a third run has nothing to do.
    f.net.device(u"RZT1"_qs)->reset();
    // The simulated network has to run for a while after the reset before the drive is asked
    // again.
    f.net.run(100);
    EXPECT_EQ(f.run({u"diff"_qs, u"Demo"_qs, kRztPath, changed}).code, 0);
    const ToolRun third = f.run({u"--verbose"_qs, u"restore"_qs, u"Demo"_qs, kRztPath, changed});
    // Not even the store command goes out. The second run sent it with no value to change, because
    // of the interrupted restore; here that reason must be gone, or each later run would store
    // again.
    EXPECT_EQ(ToolFixture::written(third.err), QStringList());
    EXPECT_TRUE(third.out.startsWith(u"Nothing to restore"));
}

// First every answer is for the wrong parameter and nothing may be written. Then a single value is
// unreadable, and the restore goes on with the others but reports itself incomplete.
TEST(RestoreSafety, ADriveThatAnswersForTheWrongParameterGetsNoWrites)
{
    ToolFixture f;
    const QString changed = f.file(QStringLiteral("two.txt"));
    ToolFixture::write(changed, u"family: RZT\n202 600\n206 10\n207 10\n"_qs);
    f.faults().setDriveFault(u"Drives/RZT1"_qs, SimFaults::DriveFault::WrongIndex);
    const ToolRun wrong = f.run({u"--verbose"_qs, u"restore"_qs, u"Demo"_qs, kRztPath, changed});
    EXPECT_EQ(wrong.code, 1);
    // The list is empty, so the store command was held back too, not just the values.
    EXPECT_EQ(ToolFixture::written(wrong.err), QStringList()) << wrong.err.toStdString();
    EXPECT_TRUE(wrong.err.contains(u"the answers were for another parameter (203)"));
    EXPECT_TRUE(wrong.out.startsWith(u"Nothing was written"));

    // One unreadable value among readable ones is not written, unless forced.
    f.faults().setDriveFault(u"Drives/RZT1"_qs, SimFaults::DriveFault::None);
    // The two hooks bracket one parameter: garbage starts when 206 is asked for and ends when 207
    // is. The second hook is set from inside the first, so a request for 207 made earlier cannot
    // end the fault too soon. Any repeated reads of 206 in between get garbage as well.
    f.when(u"RZT1"_qs, u"LN_RECALL 206 "_qs, [&] {
        f.faults().setDriveFault(u"Drives/RZT1"_qs, SimFaults::DriveFault::Garbage);
        f.when(u"RZT1"_qs, u"LN_RECALL 207 "_qs,
               [&] { f.faults().setDriveFault(u"Drives/RZT1"_qs, SimFaults::DriveFault::None); });
    });
    const ToolRun partly = f.run({u"--verbose"_qs, u"restore"_qs, u"Demo"_qs, kRztPath, changed});
    EXPECT_EQ(partly.code, 1);
    EXPECT_TRUE(partly.err.contains(u"parameter 206 Ramp-up time (s): the drive's answer cannot be "
                                    u"read"))
        << partly.err.toStdString();
    EXPECT_TRUE(partly.err.contains(u"not written: its value could not be read first (--force "
                                    u"writes it)"));
    // 600 is 2 * 256 + 88, hence the bytes 0 0 2 58 in hexadecimal, and 10 is A. 206 is absent,
    // and the store command comes last, after the values it is to keep.
    EXPECT_EQ(ToolFixture::written(partly.err),
              (QStringList{u"202=0 0 2 58"_qs, u"207=0 0 0 A"_qs, u"971=0 0 0 1"_qs}));
    // The "2 of 2" counts the parameters that were written. The skipped 206 is reported apart, and
    // is enough to make the exit code 1.
    EXPECT_TRUE(partly.out.contains(u"Restore incomplete: 2 of 2 parameters proven by read-back; 1 "
                                    u"parameter could not be read first."))
        << partly.out.toStdString();
}

// Three ways for a file to be empty in effect: no settings at all, settings that were not read
// when the file was made, and parameters a restore does not write, among them 971, the store
// command itself.
TEST(RestoreSafety, AFileWithNothingToRestoreIsSaidSoAndRefused)
{
    ToolFixture f;
    const QString file = f.file(QStringLiteral("empty.txt"));
    for (const QString &text : {u"family: RZT\n"_qs, u"family: RZT\n202 ?\n206 ?\n"_qs,
                                u"family: RZT\n1500 1\n971 1\n107 1\n"_qs}) {
        ToolFixture::write(file, text);
        for (const char16_t *command : {u"restore", u"verify-stored"}) {
            const ToolRun run =
                f.run({u"--verbose"_qs, QString::fromUtf16(command), u"Demo"_qs, kRztPath, file});
            EXPECT_EQ(run.code, 2) << text.toStdString();
            EXPECT_TRUE(run.err.contains(file + u" holds nothing to restore"_qs))
                << run.err.toStdString();
            // With --verbose the tool lists its requests to the drive, whose names start with LN_.
            // None in the output shows that the file was refused before the drive was involved;
            // the other tests use the same check.
            EXPECT_FALSE(run.err.contains(u"LN_")) << "nothing is asked or written";
        }
    }
}

TEST(RestoreSafety, AFileCutShortIsRefusedAndAnOldFileIsReadWithAWarning)
{
    ToolFixture f;
    const QString backup = f.file(QStringLiteral("rzt1.txt"));
    ASSERT_EQ(f.run({u"backup"_qs, u"Demo"_qs, kRztPath, backup}).code, 0);
    const QString text = ToolFixture::read(backup);
    const QString cutFile = f.file(QStringLiteral("cut.txt"));
    // The six characters kept are "105", the tab and "15". The last row therefore still reads as a
    // sound setting, 15 in place of 1500, and nothing in the row itself gives the cut away; the
    // missing end line does.
    ToolFixture::write(cutFile, text.left(text.indexOf(u"105\t1500") + 6)); // "105\t15"
    for (const char16_t *command : {u"restore", u"diff"}) {
        const ToolRun cut =
            f.run({u"--verbose"_qs, QString::fromUtf16(command), u"Demo"_qs, kRztPath, cutFile});
        EXPECT_EQ(cut.code, 2);
        EXPECT_TRUE(cut.err.contains(cutFile + u": no end line: the file was cut short"_qs))
            << cut.err.toStdString();
        EXPECT_FALSE(cut.err.contains(u"LN_"));
    }
    EXPECT_EQ(f.run({u"diff"_qs, backup, cutFile}).code, 2);

    // Edited by hand without sealing: refused; sealed, it is taken.
    const QString edited = f.file(QStringLiteral("edited.txt"));
    // The newline before and the tabs around make the match one whole row, so a 202 or 500
    // elsewhere is left alone. The replacement works in place, hence the copy: the original text
    // is const.
    ToolFixture::write(edited, QString(text).replace(u"\n202\t500\t"_qs, u"\n202\t600\t"_qs));
    const ToolRun unsealed = f.run({u"restore"_qs, u"Demo"_qs, kRztPath, edited});
    EXPECT_EQ(unsealed.code, 2);
    EXPECT_TRUE(unsealed.err.contains(u"the checksum of the end line does not match"));
    const ToolRun sealed = f.run({u"seal"_qs, edited});
    EXPECT_EQ(sealed.code, 0) << sealed.err.toStdString();
    // Sealing must renew the end line and leave the settings alone, so the edited 202 is the one
    // row that differs from the backup.
    EXPECT_EQ(ToolFixture::diffRows(f.run({u"diff"_qs, backup, edited}).out),
              QStringList{u"202"_qs});

    // A file from before end lines: read with a warning.
    const QString old = f.file(QStringLiteral("old.txt"));
    ToolFixture::write(old, u"family: RZT\npath: Demo/System/Drives/RZT1/VSD\n202 500\n"_qs);
    const ToolRun oldDiff = f.run({u"diff"_qs, u"Demo"_qs, kRztPath, old});
    EXPECT_EQ(oldDiff.code, 1) << "taken, and compared: the settings it lacks differ";
    // The old file has 202 at 500, which is what the drive holds, so this row shows that the
    // file's values were really compared and not merely found missing.
    EXPECT_FALSE(ToolFixture::diffRows(oldDiff.out).contains(u"202"_qs));
    EXPECT_TRUE(oldDiff.err.contains(old + u": no end line: a file written before end lines"_qs));
}

// Covers the checks made before a drive is asked anything: whether it can be reached, and whether
// the file came from it. The second can be overruled with --force, and a backup records the path
// that the check relies on.
TEST(RestoreSafety, AFileOfAnotherDriveIsRestoredOnlyWhenForcedAndUnreachableDrivesAreNamed)
{
    ToolFixture f;
    const QString rzt2Path = u"Demo/System/Drives/RZT2/VSD"_qs;
    const QString backup = f.file(QStringLiteral("rzt1.txt"));
    ASSERT_EQ(f.run({u"backup"_qs, u"Demo"_qs, kRztPath, backup}).code, 0);
    const QString changed = f.file(QStringLiteral("changed.txt"));
    ToolFixture::edit(backup, changed, {{202, 600}});

    // Offline and not commissioned drives are named by their state; nothing is asked.
    const struct
    {
        // The drive's path, a backup target of its own, and the words the error must contain for
        // it.
        QString path;
        QString file;
        QString state;
    } unreachable[] = {
        {rzt2Path, f.file(u"rzt2.txt"_qs), u"is soft offline (device state 12)"_qs},
        {u"Demo/System/Drives/QX2/VSD"_qs, f.file(u"qx2.txt"_qs), u"is not commissioned"_qs},
    };
    for (const auto &drive : unreachable) {
        for (const char16_t *command : {u"backup", u"diff", u"restore"}) {
            const ToolRun run =
                f.run({u"--verbose"_qs, QString::fromUtf16(command), u"Demo"_qs, drive.path,
                       command == std::u16string_view(u"backup") ? drive.file : changed});
            EXPECT_EQ(run.code, 2) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(drive.state)) << run.err.toStdString();
            EXPECT_FALSE(run.err.contains(u"LN_"));
        }
    }

    // RZT2 was refused for its device state until now. The new state lets the command get past
    // that check, so that the next refusal is about the file's origin.
    f.net.device(u"RZT2"_qs)->setState(4);
    const ToolRun other = f.run({u"--verbose"_qs, u"restore"_qs, u"Demo"_qs, rzt2Path, changed});
    EXPECT_EQ(other.code, 2);
    const QString rzt2Id = f.net.device(u"RZT2"_qs)->programId();
    const QString rzt1Id = f.net.device(u"RZT1"_qs)->programId();
    // The message below quotes both ids, and with equal ones it could not show which belongs to
    // the file and which to the drive.
    ASSERT_NE(rzt1Id, rzt2Id) << "the demo's RZT2 is another model";
    EXPECT_TRUE(other.err.contains(changed + u" was backed up from "_qs + kRztPath +
                                   u" (program id "_qs + rzt1Id + u"); this drive is "_qs +
                                   rzt2Path + u" (program id "_qs + rzt2Id +
                                   u"); refused (--force restores it onto this drive)"_qs))
        << other.err.toStdString();
    EXPECT_FALSE(other.err.contains(u"LN_"));
    const ToolRun forced =
        f.run({u"--force"_qs, u"--verbose"_qs, u"restore"_qs, u"Demo"_qs, rzt2Path, changed});
    EXPECT_EQ(forced.code, 0) << forced.err.toStdString();
    // Looks for the one write of 600 and does not compare the whole list, since the other settings
    // of this different model may need writing too.
    EXPECT_TRUE(ToolFixture::written(forced.err).contains(u"202=0 0 2 58"_qs));

    // A backup records the path it read, whatever network part it was given with.
    const QString elsewhere = f.file(QStringLiteral("elsewhere.txt"));
    ASSERT_EQ(f.run({u"backup"_qs, u"Demo"_qs, u"Plant/Main/Drives/RZT1/VSD"_qs, elsewhere}).code,
              0);
    // The command named the drive with another network and subsystem part. The newlines on both
    // sides make the check cover the whole path line, so the given spelling cannot pass.
    EXPECT_TRUE(ToolFixture::read(elsewhere).contains(u"\npath: "_qs + kRztPath + u'\n'));
}

TEST(RestoreSafety, RefusedInputIsShownEscapedAndDryRunsSayTheyWouldWrite)
{
    ToolFixture f;
    const QString fifo = f.file(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for reading waits until somebody writes to it, and nobody does here. The tool
    // must look at the file's kind before it opens it, or this run would hang.
    const ToolRun fromFifo = f.run({u"restore"_qs, u"Demo"_qs, kRztPath, fifo});
    EXPECT_EQ(fromFifo.code, 2);
    EXPECT_TRUE(fromFifo.err.contains(fifo + u" is a FIFO: only a regular file is read"_qs));
    // Nor is a backup written over one: the rename would put a file in its place.
    const ToolRun toFifo = f.run({u"--overwrite"_qs, u"backup"_qs, u"Demo"_qs, kRztPath, fifo});
    EXPECT_EQ(toFifo.code, 2);
    EXPECT_TRUE(
        toFifo.err.contains(u"cannot write "_qs + fifo + u": it is a FIFO, not a regular file"_qs))
        << toFifo.err.toStdString();
    // Looks at the file again rather than trusting the exit code: a rename over the FIFO would
    // have left a regular file under the same name.
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    const QString hostile = f.file(QStringLiteral("hostile.txt"));
    // An escape sequence that colours the terminal and a bell character, where a number should be.
    // Printed raw in the error message, they would act on the operator's terminal.
    ToolFixture::write(hostile, u"family: RZT\n202 \x1B[31mred\x07\n"_qs);
    const ToolRun refused = f.run({u"diff"_qs, hostile, hostile});
    EXPECT_EQ(refused.code, 2);
    EXPECT_FALSE(refused.err.contains(QChar(0x1B))) << "no raw escape reaches the terminal";
    EXPECT_TRUE(refused.err.contains(u"\"202 \\x1B[31mred\\x07\""));
    const ToolRun badOption = f.run({u"--\x1B[2J"_qs});
    EXPECT_EQ(badOption.code, 2);
    EXPECT_TRUE(badOption.err.contains(u"unknown option \"--\\x1B[2J\""));
    // Command lines that must be refused with exit code 2. In the first, --jobs is the last word
    // and has no value, so the message quotes an empty one. The other two name the hostile file,
    // but the error must be about the option.
    const struct
    {
        QStringList args;
        const char16_t *says;
    } wrongLines[] = {
        {{u"backup-all"_qs, u"Demo"_qs, u"dir"_qs, u"--jobs"_qs},
         u"--jobs takes a whole number from 1 to 256, not \"\""},
        {{u"--all=yes"_qs, u"diff"_qs, hostile, hostile}, u"unknown option \"--all=yes\""},
        {{u"-x"_qs, u"diff"_qs, hostile, hostile}, u"unknown option \"-x\""},
    };
    for (const auto &wrong : wrongLines) {
        const ToolRun run = f.run(wrong.args);
        EXPECT_EQ(run.code, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf16(wrong.says))) << run.err.toStdString();
    }

    const QString one = f.file(QStringLiteral("one.txt"));
    ToolFixture::write(one, u"family: RZT\n202 600\n206 3\n"_qs);
    // The drive already has 206 at 3, so of the two settings in the file just 202 is announced.
    // Exit code 3 means that a real run would write; with nothing to change, as below, a dry run
    // ends with 0.
    const ToolRun dry = f.run({u"--dry-run"_qs, u"restore"_qs, u"Demo"_qs, kRztPath, one});
    EXPECT_EQ(dry.code, 3);
    EXPECT_TRUE(dry.out.startsWith(u"Would write 1 parameter and store it in the drive's "
                                   u"non-volatile memory:\n  202 Maximum frequency (0.1 Hz): 500 "
                                   u"-> 600\n"))
        << dry.out.toStdString();
    ToolFixture::write(one, u"family: RZT\n202 500\n"_qs);
    const ToolRun nothing = f.run({u"--dry-run"_qs, u"restore"_qs, u"Demo"_qs, kRztPath, one});
    EXPECT_EQ(nothing.code, 0);
    EXPECT_TRUE(nothing.out.startsWith(u"Nothing to restore"));
}

// A restore can be allowed on a running motor with --while-running, but the reset that proves the
// store cannot, since it would disturb the running drive.
TEST(RestoreSafety, ARunningMotorRefusesARestoreUnlessAskedAndAlwaysRefusesTheReset)
{
    ToolFixture f;
    const QString one = f.file(QStringLiteral("one.txt"));
    ToolFixture::write(one, u"family: RZT\n202 600\n"_qs);
    f.net.driveVariable(u"RZT1"_qs, u"nviRefPcnt"_qs)->setValue(u"50.0"_qs);
    f.net.driveVariable(u"RZT1"_qs, u"nviStartStop"_qs)->setValue(u"ST_ON"_qs);
    // The reference and the start command take effect as the simulated network runs; without this
    // the motor would not be running yet when the tool checks.
    f.net.run(500);

    const ToolRun refused = f.run({u"--verbose"_qs, u"restore"_qs, u"Demo"_qs, kRztPath, one});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.contains(u"the motor of Demo/System/Drives/RZT1/VSD runs"))
        << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains(u"LN_"));
    // Verifying is refused outright here, because it consists of the reset and the reading after
    // it.
    EXPECT_EQ(f.run({u"verify-stored"_qs, u"Demo"_qs, kRztPath, one}).code, 2);

    const ToolRun running = f.run(
        {u"--while-running"_qs, u"--verify-stored"_qs, u"restore"_qs, u"Demo"_qs, kRztPath, one});
    // The write was allowed and read back, but the proof that was asked for is missing, so the run
    // must not end with 0.
    EXPECT_EQ(running.code, 1) << "written and proven, but not verified";
    EXPECT_TRUE(running.out.contains(u"Restored 1 parameter; it read back with its new value."));
    EXPECT_TRUE(running.out.contains(u"Not verified: the drive was not reset"));
    EXPECT_EQ(f.net.driveVariable(u"RZT1"_qs, u"nviStartStop"_qs)->value(), u"ST_ON"_qs)
        << "the drive was not reset";
}

// Goes through a lost store, a store that took and ignored writes, on one drive. Each part starts
// from the values the one before left in the drive, so their order matters.
TEST(RestoreSafety, OnlyAResetProvesTheStoreAndIgnoredWritesAreNamed)
{
    ToolFixture f;
    const QString changed = f.file(QStringLiteral("changed.txt"));
    ToolFixture::write(changed, u"family: RZT\n202 600\n206 10\n"_qs);
    const QString drive = u"Drives/RZT1"_qs;

    // The drive takes the values but drops the store: the read-back cannot tell, the
    // reset does.
    f.faults().setDriveFault(drive, SimFaults::DriveFault::IgnoreStore);
    const ToolRun unproven = f.run({u"restore"_qs, u"Demo"_qs, kRztPath, changed});
    EXPECT_EQ(unproven.code, 0);
    // The values read back correctly from the working memory, which proves nothing about the
    // store, so the message must not claim it.
    EXPECT_FALSE(unproven.out.contains(u"stored them"));
    // The reset makes the drive reload its stored copy, which still has the old values: 202 reads
    // 500 where the file has 600. Both settings of the file are lost, hence "2 of 2".
    const ToolRun verified = f.run({u"verify-stored"_qs, u"Demo"_qs, kRztPath, changed});
    EXPECT_EQ(verified.code, 1);
    EXPECT_TRUE(verified.err.contains(u"parameter 202 Maximum frequency (0.1 Hz): after the reset "
                                      u"the drive reads 500, "_qs +
                                      changed + u" has 600: not stored"_qs))
        << verified.err.toStdString();
    EXPECT_TRUE(verified.out.startsWith(u"Not stored: after a reset 2 of 2 settings"));
    // That reset took the drive back to its old values, so this run writes both again before its
    // own reset loses them once more.
    const ToolRun inOne =
        f.run({u"--verify-stored"_qs, u"restore"_qs, u"Demo"_qs, kRztPath, changed});
    EXPECT_EQ(inOne.code, 1);
    EXPECT_TRUE(inOne.out.contains(u"Not stored:"));

    f.faults().setDriveFault(drive, SimFaults::DriveFault::None);
    const ToolRun stored =
        f.run({u"--verify-stored"_qs, u"restore"_qs, u"Demo"_qs, kRztPath, changed});
    EXPECT_EQ(stored.code, 0) << stored.err.toStdString();
    EXPECT_TRUE(stored.out.contains(u"Stored: after a reset the drive holds every setting of "_qs +
                                    changed + u" (2 parameters read back)."_qs));

    // A drive that ignores a write: each value is named.
    const QString back = f.file(QStringLiteral("back.txt"));
    // These are the values the drive started with. It now holds 600 and 10 from the stored restore
    // above, so both settings differ and two writes are tried.
    ToolFixture::write(back, u"family: RZT\n202 500\n206 3\n"_qs);
    f.faults().setDriveFault(drive, SimFaults::DriveFault::IgnoreWrite);
    const ToolRun ignored = f.run({u"restore"_qs, u"Demo"_qs, kRztPath, back});
    EXPECT_EQ(ignored.code, 1);
    EXPECT_TRUE(ignored.err.contains(u"parameter 202 Maximum frequency (0.1 Hz): wrote 500, the "
                                     u"drive reads back 600: the value did not take"))
        << ignored.err.toStdString();
    EXPECT_TRUE(ignored.out.startsWith(u"Writing 2 parameters"));
    // Both read-backs still show the old values, so none of the two writes counts as proven.
    EXPECT_TRUE(
        ignored.out.contains(u"Restore incomplete: 0 of 2 parameters proven by read-back."));
}

// Runs `sql` on the demo network's database through a connection of its own, as
// another program (or a hand edit) changes it.
bool changeNetworkBehindItsBack(ToolFixture &f, const char *sql)
{
    sqlite3 *db = nullptr;
    const bool done =
        sqlite3_open(QFile::encodeName(f.file(u"Demo.tnd"_qs)).constData(), &db) == SQLITE_OK &&
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed on failure too: SQLite usually hands out a connection even when opening fails, and
    // closing a null one does nothing. An open connection could also keep the database busy for
    // the network.
    sqlite3_close(db);
    return done;
}

// Puts four rows into the drive's stored memory and checks that a backup holds the values the
// drive really works with, so that restoring that backup succeeds.
TEST(RestoreSafety, ABackupOfADamagedStoredCopyHoldsNothingItsRestoreRefuses)
{
    ToolFixture f;
    // A hand-edited database keeps values the drive refuses: out of its range, a number it
    // does not have, a command. The drive loads its defaults for those instead.
    ASSERT_TRUE(changeNetworkBehindItsBack(f,
                                           "INSERT OR REPLACE INTO drive_memory(device_id, "
                                           "parameter, value) "
                                           "SELECT id, 103, 4000 FROM devices WHERE name = "
                                           "'RZT1' UNION ALL "
                                           "SELECT id, 202, -5 FROM devices WHERE name = 'RZT1' "
                                           "UNION ALL "
                                           "SELECT id, 206, 7 FROM devices WHERE name = 'RZT1' "
                                           "UNION ALL "
                                           "SELECT id, 9999, 5 FROM devices WHERE name = 'RZT1'"));

    const QString backup = f.file(QStringLiteral("rzt1.txt"));
    const ToolRun saved = f.run({u"backup"_qs, u"Demo"_qs, kRztPath, backup});
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    const QString text = ToolFixture::read(backup);
    // 4000 was stored for 103 and -5 for 202, but the backup shows 400 and 500, the values the
    // drive fell back to. 206 keeps its stored 7, which also shows that the drive did load the
    // edited memory.
    EXPECT_TRUE(text.contains(QRegularExpression(u"(?m)^103\t400\t"_qs))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(u"(?m)^202\t500\t"_qs)));
    EXPECT_TRUE(text.contains(QRegularExpression(u"(?m)^206\t7\t"_qs))) << "a good value stays";
    const ToolRun restored = f.run({u"restore"_qs, u"Demo"_qs, kRztPath, backup});
    EXPECT_EQ(restored.code, 0) << restored.out.toStdString() << restored.err.toStdString();
}

// The drive takes the value and the store command goes out, but the trigger aborts the insert that
// would keep it. The read-back passes all the same, and the reset brings the loss to light.
TEST(RestoreSafety, AStoreTheNetworkCouldNotKeepIsCaughtByTheReset)
{
    ToolFixture f;
    // The network's database refuses the drive memory's writes, as a locked one does.
    ASSERT_TRUE(changeNetworkBehindItsBack(f, "CREATE TRIGGER refuse BEFORE INSERT ON "
                                              "drive_memory BEGIN SELECT RAISE(ABORT, "
                                              "'database is locked'); END;"));
    const QString changed = f.file(QStringLiteral("changed.txt"));
    ToolFixture::write(changed, u"family: RZT\n202 600\n"_qs);
    const ToolRun caught =
        f.run({u"--verify-stored"_qs, u"restore"_qs, u"Demo"_qs, kRztPath, changed});
    EXPECT_EQ(caught.code, 1);
    // The two lines are matched together because both are true at once: the value was proven in
    // working memory, and then found missing after the reset.
    EXPECT_TRUE(caught.out.contains(u"Restored 1 parameter; it read back with its new value. The "
                                    u"store command was sent.\nNot stored:"))
        << caught.out.toStdString();

    ASSERT_TRUE(changeNetworkBehindItsBack(f, "DROP TRIGGER refuse;"));
    // The failed attempt left the drive at its old value, so this run writes 600 again, and with
    // the trigger gone the store holds over the reset.
    EXPECT_EQ(f.run({u"--verify-stored"_qs, u"restore"_qs, u"Demo"_qs, kRztPath, changed}).code, 0);
}

} // namespace
