// backup-all and diff-all: every drive of a network, several at a time.
#include "ToolFixture.h"

#include "NetDbTool.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Adds a subsystem "Line" with `count` drives D01, D02, ...: every eighth a QX drive.
void addLine(ToolFixture &f, int count)
{
    // The arguments are taken by value, so the two prepends touch only this call's copy; the
    // folder goes in first so that "--dir" ends up ahead of it. An ASSERT leaves only the lambda
    // it stands in: after a failed step the test is marked failed, but addLine goes on with the
    // next device.
    auto netdb = [&f](QStringList args) {
        QString output;
        QTextStream out(&output);
        args.prepend(f.net.folder);
        args.prepend(u"--dir"_qs);
        ASSERT_EQ(runNetDbTool(args, out, out), 0) << output.toStdString();
    };
    netdb({u"add-subsystem"_qs, u"Demo"_qs, u"Line"_qs});
    // Numbers are padded to two digits, so 1 gives D01. With 64 drives the QX ones are D08, D16
    // and so on to D64, eight in all; the tests rely on D01, D05, D06 and D17 being RZT.
    for (int n = 1; n <= count; ++n)
        netdb({u"add-device"_qs, u"Demo"_qs, u"Line"_qs,
               u"D"_qs + QString::number(n).rightJustified(2, u'0'),
               n % 8 == 0 ? u"Brontell FTX"_qs : u"Brontell RZTKEVFT"_qs});
}

// Finds the row by the path it starts with, in either of the two subsystems the tests use.
// simplified() folds the column padding into single blanks, so expected rows can be written
// without counting spaces. A device without a row gives an empty string, which fails the check
// that asked for it.
QString rowOf(const QString &out, const QString &device)
{
    for (const QString &line : out.split(u'\n')) {
        if (line.startsWith(u"Demo/System/Line/"_qs + device + u"/VSD "_qs) ||
            line.startsWith(u"Demo/System/Drives/"_qs + device + u"/VSD "_qs))
            return line.simplified();
    }
    return QString();
}

TEST(NetworkBackup, BacksUpSixtyFourDrivesEightAtATimeAndComparesThemWithTheirFiles)
{
    ToolFixture f;
    addLine(f, 64);
    const QString dir = f.file(QStringLiteral("line"));
    const ToolRun all = f.run({u"backup-all"_qs, u"Demo"_qs, dir, u"Line"_qs}, true);
    ASSERT_EQ(all.code, 0) << all.err.toStdString() << all.out.toStdString();
    const QStringList files = QDir(dir).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 64);
    EXPECT_TRUE(files.contains(u"Line_D01_VSD.txt"_qs));
    // The file name is built from the drive's path below the system: subsystem, device and block,
    // joined by underscores.
    EXPECT_EQ(rowOf(all.out, u"D01"_qs), u"Demo/System/Line/D01/VSD RZT 63 of 63 backed up to "_qs +
                                             dir + u"/Line_D01_VSD.txt"_qs);
    EXPECT_TRUE(rowOf(all.out, u"D08"_qs).startsWith(u"Demo/System/Line/D08/VSD QX "));
    EXPECT_TRUE(all.out.endsWith(u"64 drives: 64 backed up whole, 0 not.\n"));
    EXPECT_TRUE(ToolFixture::read(dir + u"/Line_D17_VSD.txt"_qs)
                    .contains(u"\npath: Demo/System/Line/D17/VSD\n"));
    // The progress line on the terminal: never more drives at work than the bound.
    EXPECT_TRUE(all.err.contains(u"backed up 64 of 64 drives, 0 at work"));
    // No --jobs is given here, so this pins the default bound: the run must really reach eight at
    // once, not merely stay below nine.
    EXPECT_TRUE(all.err.contains(u", 8 at work"));
    EXPECT_FALSE(all.err.contains(u", 9 at work"));

    // One drive changed: diff-all names it and its parameter; the rest match.
    const QString one = f.file(QStringLiteral("one.txt"));
    // A bare file with a family line and one value is enough for a restore. It moves D05 from its
    // 500 to 600 while the backup in the folder keeps 500.
    ToolFixture::write(one, u"family: RZT\n202 600\n"_qs);
    ASSERT_EQ(f.run({u"restore"_qs, u"Demo"_qs, u"Demo/System/Line/D05/VSD"_qs, one}).code, 0);
    const ToolRun diff =
        f.run({u"--jobs"_qs, u"64"_qs, u"diff-all"_qs, u"Demo"_qs, dir, u"Line"_qs});
    EXPECT_EQ(diff.code, 1);
    // The file's value comes first and the drive's second: 500 was saved before the restore, 600
    // is what the drive holds now.
    EXPECT_TRUE(rowOf(diff.out, u"D05"_qs).endsWith(u"1 parameter differs: 202 (500/600)"))
        << rowOf(diff.out, u"D05"_qs).toStdString();
    EXPECT_TRUE(rowOf(diff.out, u"D06"_qs).endsWith(u"no differences"));
    EXPECT_TRUE(diff.out.endsWith(u"64 drives: 63 without differences, 1 with differences or not "
                                  u"compared.\n"));
}

TEST(NetworkBackup, DrivesSkippedForTheirStateMakeAPartialRunAndTheWorstAskedDriveDecides)
{
    ToolFixture f;
    const QString dir = f.file(QStringLiteral("demo"));
    const QString skipped =
        u"2 skipped: Drives/RZT2 soft offline, Drives/QX2 not commissioned.\n"_qs;
    // The demo's Drives: RZT1 and QX1 answer, RZT2 is soft offline, QX2 not commissioned.
    const ToolRun all = f.run({u"--jobs=2"_qs, u"backup-all"_qs, u"Demo"_qs, dir});
    EXPECT_EQ(all.code, ParamsExit::Partial);
    EXPECT_TRUE(rowOf(all.out, u"RZT1"_qs)
                    .endsWith(u"backed up to "_qs + dir + u"/Drives_RZT1_VSD.txt"_qs));
    EXPECT_TRUE(rowOf(all.out, u"RZT2"_qs).contains(u"is soft offline (device state 12)"));
    EXPECT_TRUE(rowOf(all.out, u"QX2"_qs).contains(u"is not commissioned"));
    EXPECT_TRUE(all.out.endsWith(u"4 drives: 2 backed up whole, 0 not, "_qs + skipped))
        << all.out.toStdString();
    // A skipped drive leaves no file behind, not even an empty one.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);
    // Not on a terminal: one line for each drive as it ends.
    EXPECT_TRUE(all.err.contains(u"vsd-params: 1 of 4 drives: Demo/System/Drives/"_qs));
    // Skipped drives count as ended in these lines, which is why they reach 4 of 4 although only
    // two drives were backed up.
    EXPECT_TRUE(all.err.contains(u"vsd-params: 4 of 4 drives: Demo/System/Drives/"_qs));

    // On a terminal, the progress line counts what was done apart from what was skipped.
    const ToolRun shown = f.run({u"--overwrite"_qs, u"backup-all"_qs, u"Demo"_qs, dir}, true);
    EXPECT_EQ(shown.code, ParamsExit::Partial);
    EXPECT_TRUE(shown.err.contains(u"backed up 2 of 4 drives, 2 skipped, 0 at work"))
        << shown.err.toStdString();
    // Here the first number counts backed-up drives alone, so it stops at 2 with the skipped ones
    // named beside it.
    EXPECT_FALSE(shown.err.contains(u"4 of 4 drives"));

    const ToolRun same = f.run({u"diff-all"_qs, u"Demo"_qs, dir});
    EXPECT_EQ(same.code, ParamsExit::Partial);
    EXPECT_TRUE(same.out.endsWith(
        u"4 drives: 2 without differences, 0 with differences or not compared, "_qs + skipped))
        << same.out.toStdString();

    // Files are not replaced unless asked; a drive without its file is said so.
    const ToolRun again = f.run({u"backup-all"_qs, u"Demo"_qs, dir, u"Drives"_qs});
    // Refused outranks Partial: the two skipped drives are still there, but the drives that were
    // asked could not have their files replaced.
    EXPECT_EQ(again.code, ParamsExit::Refused);
    EXPECT_TRUE(rowOf(again.out, u"RZT1"_qs).endsWith(u"exists; --overwrite replaces it"));
    // QX1 still answers but has nothing to be compared with, so the run ends NotProven rather than
    // Partial, even though RZT1 matches its file.
    QFile::remove(dir + u"/Drives_QX1_VSD.txt"_qs);
    const ToolRun diff = f.run({u"diff-all"_qs, u"Demo"_qs, dir});
    EXPECT_EQ(diff.code, ParamsExit::NotProven);
    EXPECT_TRUE(rowOf(diff.out, u"RZT1"_qs).endsWith(u"no differences"));
    EXPECT_TRUE(rowOf(diff.out, u"QX1"_qs).contains(u"no file"));

    // Nothing could be asked: refused.
    addLine(f, 1);
    // The single drive of "Line" is set offline, so each drive of the chosen subsystem is skipped.
    // The answering drives under "Drives" do not help, because the run is limited to "Line".
    QString output;
    QTextStream netdbOut(&output);
    ASSERT_EQ(runNetDbTool({u"--dir"_qs, f.net.folder, u"set-state"_qs, u"Demo"_qs, u"Line/D01"_qs,
                            u"offline"_qs},
                           netdbOut, netdbOut),
              0);
    const ToolRun none = f.run({u"backup-all"_qs, u"Demo"_qs, f.file(u"none"_qs), u"Line"_qs});
    EXPECT_EQ(none.code, ParamsExit::Refused);
    // The summary says "1 drive" in the singular, and the skipped list still names the drive and
    // its state.
    EXPECT_TRUE(none.out.endsWith(u"1 drive: 0 backed up whole, 0 not, 1 skipped: Line/D01 "
                                  u"offline.\n"))
        << none.out.toStdString();

    // Wrong arguments end with 2: a job count of zero, a subsystem that does not exist and a
    // network that does not exist.
    EXPECT_EQ(f.run({u"--jobs"_qs, u"0"_qs, u"backup-all"_qs, u"Demo"_qs, dir}).code, 2);
    EXPECT_EQ(f.run({u"backup-all"_qs, u"Demo"_qs, dir, u"NoSuch"_qs}).code, 2);
    EXPECT_EQ(f.run({u"backup-all"_qs, u"Nowhere"_qs, dir}).code, 2);
}

} // namespace
