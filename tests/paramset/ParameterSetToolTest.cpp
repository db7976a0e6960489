/*
 * Runs the parameter tool as a whole against simulated drives: backup, diff and restore, judged by
 * exit code, printed text, files and the commands sent to the drive. A restore reads the drive,
 * writes only the settings that differ, sends the store command and reads the written values back
 * as proof. Hooks set with f.when step in at a chosen command to silence the drive, restart its
 * host or send a foreign request. Writes are taken from the log that --verbose prints, so runs
 * whose writes are checked need that option.
 */
#include "ToolFixture.h"

#include "LocalDriveHost.h"
#include "ParameterList.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(ParameterSetTool, BackupDiffRestoreProvesEachValueAndTheValuesSurviveAReset)
{
    ToolFixture f;
    const QString backup = f.file(QStringLiteral("rzt1.txt"));
    const ToolRun saved =
        f.run({QStringLiteral("backup"), QStringLiteral("Demo"), kRztPath, backup}, true);
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    // The size is taken from the list itself, so the progress and line counts below follow when
    // parameters are added.
    const qsizetype n = ParameterList::family(QStringLiteral("RZT")).size();
    EXPECT_TRUE(
        saved.err.contains(QStringLiteral("reading parameter 1 of %1: 1 Display language").arg(n)));
    EXPECT_TRUE(saved.err.contains(QStringLiteral("reading parameter %1 of %1: ").arg(n)));
    const QString text = ToolFixture::read(backup);
    EXPECT_TRUE(text.contains(u"family: RZT\npath: " + kRztPath + u"\nprogram-id: "));
    EXPECT_TRUE(text.contains(u"202\t500\t# Maximum frequency (0.1 Hz)\n"));
    EXPECT_TRUE(text.contains(u"1500\t12480\t# Operating hours (h)\n"));
    // A "?" stands for a value that was not read; a complete backup has none.
    EXPECT_FALSE(text.contains(u"\t?\t"));
    // Nine lines ahead of the values, one line for each parameter and the end line: n + 10.
    EXPECT_EQ(text.count(u'\n'), n + 10);

    // Two settings change in a copy: both diffs name exactly those two.
    const QString changed = f.file(QStringLiteral("changed.txt"));
    ToolFixture::edit(backup, changed, {{202, 600}, {206, 10}});
    const ToolRun files = f.run({QStringLiteral("diff"), backup, changed});
    EXPECT_EQ(files.code, 1);
    EXPECT_EQ(ToolFixture::diffRows(files.out), (QStringList{u"202"_qs, u"206"_qs}))
        << files.out.toStdString();
    // The columns follow the order of the arguments: the backup's 500 first, then the changed
    // copy's 600.
    EXPECT_TRUE(files.out.contains(
        QRegularExpression(QStringLiteral("202 +Maximum frequency \\(0.1 Hz\\) +500 +600\n"))))
        << files.out.toStdString();
    const ToolRun before =
        f.run({QStringLiteral("diff"), QStringLiteral("Demo"), kRztPath, changed});
    // Drive against file gives the same two rows as file against file, because the drive still
    // holds what was backed up.
    EXPECT_EQ(before.code, 1);
    EXPECT_EQ(ToolFixture::diffRows(before.out), (QStringList{u"202"_qs, u"206"_qs}));

    // A dry run writes nothing.
    const ToolRun dry =
        f.run({QStringLiteral("--dry-run"), QStringLiteral("--verbose"), QStringLiteral("restore"),
               QStringLiteral("Demo"), kRztPath, changed});
    EXPECT_EQ(dry.code, 3) << "would write";
    EXPECT_TRUE(dry.out.contains(u"Would write 2 parameters and store them"));
    // Without --verbose this list would be empty for a real restore too, and the check would prove
    // nothing.
    EXPECT_EQ(ToolFixture::written(dry.err), QStringList());

    // The restore writes the two values and the store, then reads both back.
    const ToolRun restored = f.run({QStringLiteral("--verbose"), QStringLiteral("restore"),
                                    QStringLiteral("Demo"), kRztPath, changed});
    EXPECT_EQ(restored.code, 0) << restored.err.toStdString();
    // Values travel as four bytes in hex, highest first: 600 is 0x258, so "0 0 2 58", and 10 is "0
    // 0 0 A". The store, 971 with the value 1, must come last; a store sent earlier would miss the
    // values written after it.
    EXPECT_EQ(ToolFixture::written(restored.err),
              (QStringList{u"202=0 0 2 58"_qs, u"206=0 0 0 A"_qs, u"971=0 0 0 1"_qs}));
    // Looks only at the log from the store onwards, so the readings made before the writes cannot
    // pass for the read-back.
    const QString afterStore = restored.err.mid(restored.err.indexOf(u"LN_LEARN_CURRENT 971"));
    EXPECT_TRUE(afterStore.contains(u"LN_RECALL 202 <0 0 0 0>"));
    EXPECT_TRUE(afterStore.contains(u"LN_RECALL 206 <0 0 0 0>"));
    EXPECT_TRUE(restored.out.contains(u"Restored 2 parameters; each read back with its new "
                                      u"value. The store command was sent. The drive does not "
                                      u"confirm a store"))
        << restored.out.toStdString();

    const ToolRun after =
        f.run({QStringLiteral("diff"), QStringLiteral("Demo"), kRztPath, changed});
    EXPECT_EQ(after.code, 0);
    EXPECT_EQ(after.out, QStringLiteral("No differences.\n"));

    // The stored values survive a device reset and a new process on the network.
    f.net.device(QStringLiteral("RZT1"))->reset();
    // Lets the simulated network run on after the reset before the drive is asked again.
    f.net.run(100);
    EXPECT_EQ(f.run({QStringLiteral("diff"), QStringLiteral("Demo"), kRztPath, changed}).code, 0);
    // The system and the network belong to the old server, so they are let go before it is
    // replaced, and both are opened again on the new one.
    f.net.system.reset();
    f.net.network.reset();
    f.net.server = f.net.newServer();
    f.net.open(*f.net.server, f.net.network, f.net.system);
    const ToolRun reopened =
        f.run({QStringLiteral("diff"), QStringLiteral("Demo"), kRztPath, changed});
    EXPECT_EQ(reopened.code, 0) << reopened.out.toStdString();

    // Restoring the first backup brings the old values back.
    EXPECT_EQ(f.run({QStringLiteral("restore"), QStringLiteral("Demo"), kRztPath, backup}).code, 0);
    // The second diff is against the first backup, which closes the circle: the drive is where it
    // was at the start.
    EXPECT_EQ(f.run({QStringLiteral("diff"), QStringLiteral("Demo"), kRztPath, backup}).code, 0);
}

TEST(ParameterSetTool, ReadOnlyParametersAndCommandsAreNeverWritten)
{
    ToolFixture f;
    const QString backup = f.file(QStringLiteral("qx1.txt"));
    ASSERT_EQ(f.run({QStringLiteral("backup"), QStringLiteral("Demo"), kQxPath, backup}).code, 0);
    const QString changed = f.file(QStringLiteral("changed.txt"));
    // One read-only value, two commands and one setting are changed in the file; only the setting,
    // 341, may reach the drive.
    ToolFixture::edit(backup, changed, {{1500, 1}, {107, 1}, {971, 1}, {341, 20}});

    const ToolRun restored = f.run({QStringLiteral("--verbose"), QStringLiteral("restore"),
                                    QStringLiteral("Demo"), kQxPath, changed});
    EXPECT_EQ(restored.code, 0) << restored.err.toStdString();
    // 20 is 0x14. The 971 here is the store that the tool sends after its own writes, not the 971
    // line of the file: 107 stands in the file in the same way and is not sent.
    EXPECT_EQ(ToolFixture::written(restored.err),
              (QStringList{u"341=0 0 0 14"_qs, u"971=0 0 0 1"_qs}));
    // Read-only values show in a full comparison only.
    EXPECT_EQ(f.run({QStringLiteral("diff"), QStringLiteral("Demo"), kQxPath, changed}).code, 0);
    const ToolRun all = f.run({QStringLiteral("--all"), QStringLiteral("diff"),
                               QStringLiteral("Demo"), kQxPath, changed});
    // 341 is missing from the rows because the restore has already made it equal. The three others
    // still differ, since the file's values for them were not written.
    EXPECT_EQ(ToolFixture::diffRows(all.out), (QStringList{u"107"_qs, u"971"_qs, u"1500"_qs}));
}

TEST(ParameterSetTool, ADriveThatStopsAnsweringHalfWayIsReportedAndNothingIsClaimed)
{
    ToolFixture f;
    const QString drive = QStringLiteral("Drives/RZT1");
    // The blank after 202 keeps the hook from matching a longer number that begins with the same
    // digits. The drive falls silent just as 202 is asked for, so 201 is the last value read.
    f.when(QStringLiteral("RZT1"), QStringLiteral("LN_RECALL 202 "),
           [&] { f.faults().setDriveFault(drive, SimFaults::DriveFault::NoAnswer); });
    const QString backup = f.file(QStringLiteral("half.txt"));
    const ToolRun saved =
        f.run({QStringLiteral("backup"), QStringLiteral("Demo"), kRztPath, backup});
    EXPECT_EQ(saved.code, 1);
    EXPECT_TRUE(saved.err.contains(u"the drive stopped answering")) << saved.err.toStdString();
    EXPECT_TRUE(saved.out.startsWith(u"Backup incomplete: "));
    const QString text = ToolFixture::read(backup);
    // The file is written even though the backup failed: what was read before the silence is kept,
    // and 202 and later ones such as 1605 are marked as unread.
    EXPECT_TRUE(text.contains(u"201\t0\t# Minimum frequency (0.1 Hz)\n"));
    EXPECT_TRUE(text.contains(u"202\t?\t# Maximum frequency (0.1 Hz): no answer\n"));
    EXPECT_TRUE(text.contains(u"1605\t?\t"));

    // A restore whose proof cannot be read claims nothing.
    f.faults().setDriveFault(drive, SimFaults::DriveFault::None);
    // The fault has been cleared above, so the restore starts with a drive that answers.
    const QString changed = f.file(QStringLiteral("two.txt"));
    ToolFixture::write(changed, QStringLiteral("family: RZT\n202 600\n206 10\n"));
    // The writes are not answered; the drive falls silent at the first read-back.
    f.when(QStringLiteral("RZT1"), QStringLiteral("LN_LEARN_CURRENT 206 "), [&] {
        // The inner hook is set only once 206 is being written. A restore also reads 202 before it
        // writes, to see what differs; a hook set from the start would silence the drive there,
        // and the read-back would never be reached.
        f.when(QStringLiteral("RZT1"), QStringLiteral("LN_RECALL 202 "),
               [&] { f.faults().setDriveFault(drive, SimFaults::DriveFault::NoAnswer); });
    });
    const ToolRun restored =
        f.run({QStringLiteral("restore"), QStringLiteral("Demo"), kRztPath, changed});
    EXPECT_EQ(restored.code, 1);
    EXPECT_TRUE(restored.err.contains(
        u"parameter 202 Maximum frequency (0.1 Hz): wrote 600, not proven: no answer"))
        << restored.err.toStdString();
    // Both writes were sent, yet 0 of 2 are counted: what counts is the value read back, not the
    // command sent.
    EXPECT_TRUE(
        restored.out.contains(u"Restore incomplete: 0 of 2 parameters proven by read-back."));
    EXPECT_FALSE(restored.out.contains(u"Restored"));
}

TEST(ParameterSetTool, AnAnswerForAnotherProgramsRequestIsNoticedAndAskedAgain)
{
    ToolFixture f;
    // Another program asks for 303 right after this one asked for 202.
    const auto command = f.net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nviParamCmd"));
    // The foreign request takes the place of the tool's own in the command variable, so the drive
    // answers for 303. The answer carries its parameter number, and that is how the tool tells
    // that it does not belong to 202.
    f.when(QStringLiteral("RZT1"), QStringLiteral("LN_RECALL 202 "),
           [&] { command->setValue(QStringLiteral("LN_RECALL 303 <0 0 0 0> 0 0:0:0:0")); });
    const QString backup = f.file(QStringLiteral("shared.txt"));
    const ToolRun saved =
        f.run({QStringLiteral("backup"), QStringLiteral("Demo"), kRztPath, backup});
    EXPECT_EQ(saved.code, 0) << saved.err.toStdString();
    EXPECT_TRUE(saved.err.contains(
        u"parameter 202 Maximum frequency (0.1 Hz): the answers were for another parameter (303): "
        u"another program may be using the drive's preset variable; asking again (attempt 2 of "
        u"3)"))
        << saved.err.toStdString();
    // The value of 303 must not end up in the line of 202; the second attempt brings the right
    // one, 500.
    EXPECT_TRUE(ToolFixture::read(backup).contains(u"202\t500\t"));
}

// The network service restarts under the tool: the drive comes back from its stored
// copy, its working values lost. The tool names the restart and starts that drive again.
TEST(ParameterSetTool, ARestartedNetworkServiceIsNamedAndTheDriveIsReadAgain)
{
    ToolFixture f;
    // Restarting the drives is something only the local host offers, so the general interface is
    // cast down. The check behind it ends the test early if the server uses another kind of host.
    auto *host = dynamic_cast<LocalDriveHost *>(simDrivesOf(*f.net.server));
    ASSERT_NE(host, nullptr);
    const QString changed = f.file(QStringLiteral("two.txt"));
    ToolFixture::write(changed, QStringLiteral("family: RZT\n202 600\n206 10\n"));
    // After the writes, before the store: the written values are lost.
    f.when(QStringLiteral("RZT1"), QStringLiteral("LN_LEARN_CURRENT 206 "),
           [&] { host->powerCycle(); });
    const ToolRun restored = f.run({QStringLiteral("--verbose"), QStringLiteral("restore"),
                                    QStringLiteral("Demo"), kRztPath, changed});
    EXPECT_EQ(restored.code, 0) << restored.err.toStdString() << restored.out.toStdString();
    EXPECT_TRUE(restored.err.contains(
        u"vsd-params: the network service restarted, and the drive came back from its stored "
        u"copy; what was written and not stored is lost: the restore starts again\n"))
        << restored.err.toStdString();
    // A restart also makes answers go astray, but it must not be blamed on another program using
    // the drive.
    EXPECT_FALSE(restored.err.contains(u"another program")) << restored.err.toStdString();
    // Written again after the restart: the first time went into the memory it lost.
    const QStringList written = ToolFixture::written(restored.err);
    // 202 is written once before the restart and once after it. Two and no more also shows that
    // the hook fired a single time; firing at each write of 206 would restart the drive again and
    // again.
    EXPECT_EQ(written.count(u"202=0 0 2 58"_qs), 2) << restored.err.toStdString();
    // The last three writes are a complete second pass, with the store only at its end.
    EXPECT_EQ(written.mid(written.size() - 3),
              (QStringList{u"202=0 0 2 58"_qs, u"206=0 0 0 A"_qs, u"971=0 0 0 1"_qs}));
    EXPECT_TRUE(restored.out.contains(u"Restored 2 parameters"));

    // While a backup reads: the values of the drive's two lives make no file; it is
    // read again whole.
    f.when(QStringLiteral("RZT1"), QStringLiteral("LN_RECALL 202 "), [&] { host->powerCycle(); });
    const QString backup = f.file(QStringLiteral("backup.txt"));
    const ToolRun saved =
        f.run({QStringLiteral("backup"), QStringLiteral("Demo"), kRztPath, backup});
    EXPECT_EQ(saved.code, 0) << saved.err.toStdString();
    EXPECT_TRUE(saved.err.contains(u"stored copy; reading it again\n")) << saved.err.toStdString();
    EXPECT_FALSE(saved.err.contains(u"another program")) << saved.err.toStdString();
    // 600 and not the original 500: the drive lost its working values again during this backup, so
    // the value can only come from the copy that the second pass of the restore had stored.
    EXPECT_TRUE(ToolFixture::read(backup).contains(u"202\t600\t"));
}

TEST(ParameterSetTool, FilesThatCannotBeTakenAreRefusedBeforeTheDriveIsTouched)
{
    ToolFixture f;
    const QString bad = f.file(QStringLiteral("bad.txt"));
    ToolFixture::write(bad, QStringLiteral("family: RZT\n202 600\n206 ten\n"));
    const ToolRun badLine = f.run({QStringLiteral("--verbose"), QStringLiteral("restore"),
                                   QStringLiteral("Demo"), kRztPath, bad});
    EXPECT_EQ(badLine.code, 2);
    EXPECT_TRUE(
        badLine.err.contains(bad + u": line 3: not \"<number> <value> # <name>\": \"206 ten\""))
        << badLine.err.toStdString();
    EXPECT_TRUE(badLine.err.contains(u"refused; nothing was done"));
    // Not even a reading was sent: the file is checked in full before the drive is asked for
    // anything.
    EXPECT_FALSE(badLine.err.contains(u"LN_"));

    // A QX file is refused on an RZT drive unless forced; forced, only the parameters
    // with the same number and name are taken.
    const QString qx = f.file(QStringLiteral("qx.txt"));
    ASSERT_EQ(f.run({QStringLiteral("backup"), QStringLiteral("Demo"), kQxPath, qx}).code, 0);
    const QString changed = f.file(QStringLiteral("qx-changed.txt"));
    // 803 is the maximum receive time in both families. 303 is the maximum frequency on a QX
    // drive, while an RZT drive has that under 202.
    ToolFixture::edit(qx, changed, {{803, 30}, {303, 600}});
    const ToolRun other = f.run({QStringLiteral("--verbose"), QStringLiteral("restore"),
                                 QStringLiteral("Demo"), kRztPath, changed});
    EXPECT_EQ(other.code, 2);
    EXPECT_TRUE(other.err.contains(
        u"holds parameters of the QX family, the drive is of the RZT family; refused"))
        << other.err.toStdString();
    // Rules out writes only, where the bad file above rules out each LN_ command.
    EXPECT_FALSE(other.err.contains(u"LN_LEARN_CURRENT"));
    EXPECT_EQ(f.run({QStringLiteral("diff"), QStringLiteral("Demo"), kRztPath, changed}).code, 2);

    const ToolRun forced =
        f.run({QStringLiteral("--force"), QStringLiteral("--verbose"), QStringLiteral("restore"),
               QStringLiteral("Demo"), kRztPath, changed});
    EXPECT_EQ(forced.code, 0) << forced.err.toStdString();
    // 30 is 0x1E. 303 is left out although its value was changed, because its name does not match
    // on the RZT drive. The parameters that do match and already hold the same value are not
    // written either.
    EXPECT_EQ(ToolFixture::written(forced.err),
              (QStringList{u"803=0 0 0 1E"_qs, u"971=0 0 0 1"_qs}));

    // Arguments and files of the wrong kind.
    EXPECT_EQ(f.run({QStringLiteral("restore"), QStringLiteral("Demo"), kRztPath}).code, 2);
    // An option the tool does not know, a missing argument and a missing file all end with 2, the
    // same code as a refused file.
    EXPECT_EQ(f.run({QStringLiteral("--frobnicate")}).code, 2);
    EXPECT_EQ(f.run({QStringLiteral("diff"), f.file(QStringLiteral("missing.txt")), qx}).code, 2);
    // The QX backup made earlier in this test is still in place, and a second backup may not
    // replace it without being told to.
    const ToolRun exists = f.run({QStringLiteral("backup"), QStringLiteral("Demo"), kQxPath, qx});
    EXPECT_EQ(exists.code, 2);
    EXPECT_TRUE(exists.err.contains(u"give --overwrite to replace it"));
    const ToolRun nowhere =
        f.run({QStringLiteral("backup"), QStringLiteral("Demo"),
               QStringLiteral("Demo/System/Drives/NoSuch/VSD"), f.file(QStringLiteral("x.txt"))});
    EXPECT_EQ(nowhere.code, 2);
    EXPECT_TRUE(nowhere.err.contains(u"no functional block \"VSD\" on device \"NoSuch\""));
    // The block is looked up before the file is created, so a mistyped path leaves no empty file
    // behind.
    EXPECT_FALSE(QFile::exists(f.file(QStringLiteral("x.txt"))));
}

} // namespace
