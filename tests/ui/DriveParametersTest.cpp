/*
 * Checks how the drive window reads, writes and stores drive parameters against a simulated drive
 * with faults that can be switched on. A red row still has to be read or written; typed keys and
 * failed reads make it red, and bSetupDirty and bConfigDirty mark a whole tab in the same way. A
 * parameter write is a learn command, then a recall that reads the value back, then a store
 * command where one is due. A command that goes out adds a request row and a result row to the
 * log, from which the expected row counts follow.
 */
#include "TestSupport.h"

#include "DriveWindowFixture.h"
#include "HollowObjects.h"

#include "CommandTable.h"
#include "NetDbTool.h"
#include "SimFaults.h"
#include "SimObjectServer.h"
#include "WrapCheckBox.h"
#include "fAma.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Shape of the stamp that ends a learn row: one or two digits, three fields of two digits and a
// fixed 00, for example 5 14:03:27:00. Tests match the shape because they cannot know the value.
const QString kStamp = QStringLiteral("\\d{1,2} \\d\\d:\\d\\d:\\d\\d:00");

// The pattern must cover the whole text; without the anchors a row with extra words before or
// after it would pass too. Callers have to escape brackets in captions themselves.
bool matches(const QString &text, const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// The adaptation dialog is not modal and can still be open when a test ends. TearDown deletes it,
// so that the next test starts with none loaded; deleting a null pointer does nothing.
class DriveParametersTest : public ::testing::Test
{
protected:
    void TearDown() override { delete fAma::loaded(); }
};

// Text 4104 supplies the index that row 4 asks for. With 0106 the exchange itself succeeds and
// logs OK, but the drive answers for 106, so the row stays at "?" in red and the tab keeps its
// flag. Five rows with two log rows each make the ten.
TEST_F(DriveParametersTest, SetupLoadReadsOnlyRedRowsAndKeepsItsFlagWhileARowTimesOut)
{
    DriveWindowFixture f;
    // Row 4's index as text the drive answers differently ("106"): it never matches.
    ScopedTexts texts;
    texts.set(4104, QStringLiteral("0106"));

    f.window->LoadSetupTab();
    const QString expected[] = {QStringLiteral("750"), QStringLiteral("400"), QStringLiteral("50"),
                                QStringLiteral("1500")};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(f.row(row)->text(), expected[row]);
        EXPECT_FALSE(f.red(f.row(row)));
    }
    EXPECT_EQ(f.row(4)->text(), QStringLiteral("?"));
    EXPECT_TRUE(f.red(f.row(4)));
    EXPECT_TRUE(f.window->driveContext().bSetupDirty);
    EXPECT_EQ(f.log().first(),
              QStringLiteral("REQ Motor Power (0.01 KW) = LN_RECALL 102 <0 0 0 0> 0 0:0:0:0"));
    EXPECT_EQ(f.logRows(), 10) << "one request and one success row per row, no value rows";

    // Cancel loads again: only the red row is asked for.
    int before = f.logRows();
    f.window->controls().cmdSetupCancel->click();
    EXPECT_EQ(
        f.log(before),
        (QStringList{QStringLiteral("REQ Motor Speed (rpm) = LN_RECALL 0106 <0 0 0 0> 0 0:0:0:0"),
                     QStringLiteral("OK OK")}));
    EXPECT_TRUE(f.window->driveContext().bSetupDirty);

    // With the index as the drive answers it, the last red row is read. The flag clears only in a
    // load that reads all five rows.
    texts.set(4104, QStringLiteral("106"));
    f.window->LoadSetupTab();
    EXPECT_EQ(f.row(4)->text(), QStringLiteral("1460"));
    // Rows 0..3 were not red in this load, so the tab still counts as not loaded...
    EXPECT_TRUE(f.window->driveContext().bSetupDirty);

    // ...but with no red row left, switching to the tab sends nothing.
    before = f.logRows();
    f.window->smnuVSD_Click(2);
    f.window->smnuVSD_Click(0);
    f.window->smnuVSD_Click(2);
    EXPECT_EQ(f.logRows(), before);
}

// An answer that arrives but makes no sense counts as read: the call returns true, the row is not
// red and a third log row holds the error. When the exchange itself fails, the call returns false
// and the row stays red, so the next load asks for it again.
TEST_F(DriveParametersTest, AGarbageAnswerShowsAConfirmedQuestionMarkWithAnErrorRow)
{
    DriveWindowFixture f;
    simFaultsOf(*f.net.server)
        ->setDriveFault(QStringLiteral("Drives/RZT1"), SimFaults::DriveFault::Garbage);
    EXPECT_TRUE(f.window->ReadSetupRow(2));
    EXPECT_EQ(f.row(2)->text(), QStringLiteral("?"));
    EXPECT_FALSE(f.red(f.row(2)));
    ASSERT_EQ(f.logRows(), 3);
    EXPECT_TRUE(f.log().last().startsWith(u"ERR ")) << f.log().last().toStdString();

    // A failed exchange instead leaves the row red.
    simFaultsOf(*f.net.server)->clear();
    f.window->driveContext().oNviParamCmd.reset();
    // The typed digit changes the row's text, so the "?" checked below must have been put there by
    // the failed read.
    QTest::keyClicks(f.row(3), QStringLiteral("1"));
    EXPECT_FALSE(f.window->ReadSetupRow(3));
    EXPECT_EQ(f.row(3)->text(), QStringLiteral("?"));
    EXPECT_TRUE(f.red(f.row(3)));
}

// Reads and writes single parameters by their typed index. An answer counts only if its index
// equals the typed text, so 0102 leaves the value box empty although the exchange logs its two
// rows.
TEST_F(DriveParametersTest, RecallAndLearn)
{
    DriveWindowFixture f;
    const fMain::Controls &c = f.window->controls();
    c.txtRParamInx->setText(QStringLiteral("0102"));
    c.cmdRead->click();
    EXPECT_EQ(c.txtRParamVal->text(), QString()) << "the drive answers for 102, not 0102";
    EXPECT_EQ(f.logRows(), 2);
    c.txtRParamInx->setText(QStringLiteral("102"));
    c.cmdRead->click();
    EXPECT_EQ(c.txtRParamVal->text(), QStringLiteral("750"));

    // Learn without the store: one command.
    int before = f.logRows();
    // Without the store, a learn gives four log rows: the command and its result, the recall and
    // its result. 448 is 0x1C0, hence the bytes 0 0 1 C0.
    c.chkStore->setChecked(false);
    c.txtWParamInx->setText(QStringLiteral("202"));
    c.txtWParamVal->setText(QStringLiteral("448.5"));
    c.CmdWrite->click();
    QStringList rows = f.log(before);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(matches(rows[0], QStringLiteral("REQ LN_LEARN_CURRENT 202 <0 0 1 C0> ") + kStamp))
        << rows[0].toStdString();
    // Then read back: 448.5 went out as 448, which the drive holds.
    EXPECT_EQ(rows[2], QStringLiteral("REQ 202 = LN_RECALL 202 <0 0 0 0> 0 0:0:0:0"));
    EXPECT_EQ(rows[3], QStringLiteral("OK OK"));
    EXPECT_EQ(f.driveValue(202), QStringLiteral("448"));

    // With the store: the command, its read-back, then the store.
    before = f.logRows();
    c.chkStore->setChecked(true);
    c.CmdWrite->click();
    rows = f.log(before);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_TRUE(matches(rows[4], QStringLiteral("REQ StoreData = LN_LEARN_CURRENT 971 <0 0 0 1> ") +
                                     kStamp));
    // A device reset brings back the stored values, so the 448 found afterwards must have been
    // saved by the store command for parameter 971.
    f.net.device(QStringLiteral("RZT1"))->reset();
    EXPECT_EQ(f.driveValue(202), QStringLiteral("448")) << "stored values survive a reset";

    // A value that does not fit: the box, and no store.
    before = f.logRows();
    // 4294967296 is 2 to the power of 32, one more than four bytes can hold. It is refused before
    // a command goes out, so the log gets one row and there is no read-back.
    c.txtWParamVal->setText(QStringLiteral("4294967296"));
    c.CmdWrite->click();
    ASSERT_EQ(f.prompt.messages.size(), 1);
    EXPECT_EQ(f.prompt.messages[0].text, QStringLiteral("Unable to Write Parameter"));
    EXPECT_EQ(f.prompt.messages[0].icon, Prompt::Icon::Critical);
    EXPECT_EQ(f.prompt.messages[0].title, QStringLiteral("Variable Speed Drive plug-in"));
    EXPECT_EQ(f.log(before).size(), 1);
    // Texts that would go out as 0 are refused like the start text "?": a row naming
    // the text as typed, no command, no store, the box.
    for (const QString &typed : {QStringLiteral("?"), QString(), QStringLiteral("abc")}) {
        // Taken anew for each text, since boxes and log rows pile up over the loop.
        const qsizetype boxes = f.prompt.messages.size();
        before = f.logRows();
        c.txtWParamVal->setText(typed);
        c.CmdWrite->click();
        EXPECT_EQ(f.prompt.messages.size(), boxes + 1);
        rows = f.log(before);
        ASSERT_EQ(rows.size(), 2) << rows.join(u'\n').toStdString();
        EXPECT_EQ(rows[0], QStringLiteral("REQ 202 = ") + typed);
        EXPECT_TRUE(rows[1].startsWith(QStringLiteral("ERR No value to write: \"") + typed));
    }
    EXPECT_EQ(f.driveValue(202), QStringLiteral("448"));
    f.net.device(QStringLiteral("RZT1"))->reset();
    EXPECT_EQ(f.driveValue(202), QStringLiteral("448")) << "nothing was stored";

    // The Learn box takes every key: what is no number is refused when written.
    c.txtWParamVal->clear();
    QTest::keyClicks(c.txtWParamVal, QStringLiteral("&O17"));
    EXPECT_EQ(c.txtWParamVal->text(), QStringLiteral("&O17"));
}

// Four rows go out and one is refused. The good ones take four log rows each, 16 in all, the
// overflow takes one and the store two, which makes 19. A refused row holds back neither the other
// rows nor the store, but the adaptation dialog opens only when every row went out.
TEST_F(DriveParametersTest, SetupApplyWritesEveryRowAndTheStoreAndOpensTheAdaptationOnlyWhenAllWent)
{
    DriveWindowFixture f;
    f.window->LoadSetupTab();
    const QString values[] = {QStringLiteral("800"), QStringLiteral("99999999999"),
                              QStringLiteral("60"), QStringLiteral("1600"), QStringLiteral("1470")};
    for (int row = 0; row < 5; ++row) {
        f.row(row)->setText(values[row]);
        // setText fills the box without a key press, so a digit is typed and removed again: this
        // marks the row as changed and leaves its text as it was.
        QTest::keyClick(f.row(row), Qt::Key_0);
        QTest::keyClick(f.row(row), Qt::Key_Backspace);
    }
    EXPECT_TRUE(f.window->driveContext().bSetupDirty);
    const int before = f.logRows();
    f.window->controls().cmdSetupApply->click();
    const QStringList rows = f.log(before);
    // Each row written and read back, the overflow refused, then the store.
    ASSERT_EQ(rows.size(), 19) << rows.join(u'\n').toStdString();
    // 800 is 0x320, so the last two bytes read 3 20.
    EXPECT_TRUE(
        matches(rows[0],
                QStringLiteral("REQ Motor Power \\(0.01 KW\\) = LN_LEARN_CURRENT 102 <0 0 3 20> ") +
                    kStamp));
    EXPECT_EQ(rows[2],
              QStringLiteral("REQ Motor Power (0.01 KW) = LN_RECALL 102 <0 0 0 0> 0 0:0:0:0"));
    // Row 0 takes log rows 0 to 3, so the refusal of row 1 stands at 4; rows 2 to 4 fill 5 to 16
    // and the store 17 and 18.
    EXPECT_TRUE(rows[4].startsWith(u"ERR Overflow")) << rows[4].toStdString();
    EXPECT_TRUE(rows[17].startsWith(u"REQ StoreData = "));
    // The refused row stays red, yet the flag of the tab is clear after this Apply.
    EXPECT_TRUE(f.red(f.row(1)));
    EXPECT_FALSE(f.red(f.row(2)));
    EXPECT_FALSE(f.window->driveContext().bSetupDirty);
    EXPECT_EQ(fAma::loaded(), nullptr);
    EXPECT_EQ(f.driveValue(104), QStringLiteral("60"));

    // All five good: the adaptation dialog opens, not modal.
    f.row(1)->setText(QStringLiteral("380"));
    // Backspace and 0 turn 380 into 38 and back, which marks the row as changed.
    QTest::keyClick(f.row(1), Qt::Key_Backspace);
    QTest::keyClick(f.row(1), Qt::Key_0);
    f.window->controls().cmdSetupApply->click();
    ASSERT_NE(fAma::loaded(), nullptr);
    EXPECT_TRUE(fAma::loaded()->isVisible());
    EXPECT_FALSE(fAma::loaded()->isModal());

    // Written and stored through the window: a device reset keeps them.
    f.net.device(QStringLiteral("RZT1"))->reset();
    EXPECT_EQ(f.driveValue(102), QStringLiteral("800"));
    EXPECT_EQ(f.driveValue(103), QStringLiteral("380"));
    EXPECT_EQ(f.driveValue(106), QStringLiteral("1470"));
}

// A "?" means that the value is not known and must not reach the drive, where it would arrive as
// 0. Apply logs such a row with its text, leaves it red and keeps bSetupDirty set, so that a later
// load fetches it. Row 0 with its 900 is written all the same.
TEST_F(DriveParametersTest, SetupApplyLeavesAQuestionMarkRowOutAndTheTabToLoad)
{
    DriveWindowFixture f;
    // Nothing read yet: every row shows "?".
    f.row(0)->setText(QStringLiteral("900"));
    f.window->cmdSetupApply_Click();
    EXPECT_EQ(f.driveValue(102), QStringLiteral("900"));
    EXPECT_EQ(f.driveValue(103), QStringLiteral("400")) << "\"?\" was not written as 0";
    for (int row = 1; row < 5; ++row)
        EXPECT_TRUE(f.red(f.row(row)));
    EXPECT_TRUE(f.log().contains(QStringLiteral("REQ Motor Voltage (V) = ?")));
    // Typing after the "?" does not make the row a value either.
    QTest::keyClicks(f.row(2), QStringLiteral("60"));
    f.window->cmdSetupApply_Click();
    EXPECT_EQ(f.driveValue(104), QStringLiteral("50"));
    EXPECT_TRUE(f.window->driveContext().bSetupDirty) << "the rows left out are still to load";
    EXPECT_EQ(fAma::loaded(), nullptr);

    // The load asks for the rows that were left red and puts the drive's values in place of the
    // "?".
    f.window->LoadSetupTab();
    EXPECT_EQ(f.row(1)->text(), QStringLiteral("400"));
    EXPECT_FALSE(f.red(f.row(4)));
}

// Both tabs are loaded first so that both flags are clear. Only then can a flag that turns true be
// put down to the key just pressed.
TEST_F(DriveParametersTest, KeyFilterTakesDigitsSignPointAndBackspaceOnly)
{
    DriveWindowFixture f;
    f.window->smnuVSD_Click(2);
    f.window->smnuVSD_Click(1);
    DriveContext &c = f.window->driveContext();
    ASSERT_FALSE(c.bSetupDirty) << "all five rows were red and read";
    ASSERT_FALSE(c.bConfigDirty);
    const int loaded = f.logRows();
    f.window->smnuVSD_Click(2);
    EXPECT_EQ(f.logRows(), loaded) << "a loaded setup tab sends nothing";

    // Characters that the filter drops change neither the text nor the colour nor the flag.
    QTest::keyClicks(f.row(0), QStringLiteral("ab,+ "));
    EXPECT_EQ(f.row(0)->text(), QStringLiteral("750"));
    EXPECT_FALSE(f.red(f.row(0)));
    QTest::keyClick(f.row(0), Qt::Key_Delete);
    QTest::keyClick(f.row(0), Qt::Key_Left);
    EXPECT_FALSE(f.red(f.row(0))) << "no typed character";
    EXPECT_FALSE(c.bSetupDirty);
    // Rows 0 to 4 belong to the setup tab, so typing here sets bSetupDirty and leaves bConfigDirty
    // alone. Row 7 below is on the configuration tab and sets the other flag.
    QTest::keyClicks(f.row(0), QStringLiteral("-1.5"));
    EXPECT_TRUE(f.red(f.row(0)));
    EXPECT_TRUE(c.bSetupDirty);
    EXPECT_FALSE(c.bConfigDirty);

    QTest::keyClick(f.row(7), Qt::Key_Backspace);
    EXPECT_TRUE(f.red(f.row(7)));
    EXPECT_TRUE(c.bConfigDirty);

    // Cleared by hand, because row 7 has just set the flag and the send time box must be seen to
    // set it on its own. Unlike the rows, this box takes letters too.
    c.bConfigDirty = false;
    QTest::keyClicks(f.window->controls().txtMaxSendT, QStringLiteral("x"));
    EXPECT_TRUE(f.window->controls().txtMaxSendT->text().endsWith(u'x'));
    EXPECT_TRUE(f.red(f.window->controls().txtMaxSendT));
    EXPECT_TRUE(c.bConfigDirty);
}

TEST_F(DriveParametersTest, ConfigTabLoadsRowsAndHeartbeatAndApplyWritesInOrder)
{
    DriveWindowFixture f(QStringLiteral("QX1"));
    const fMain::Controls &c = f.window->controls();
    // While bOnline is false the load returns false and logs nothing, so the counts below start
    // from zero.
    f.window->driveContext().bOnline = false;
    EXPECT_FALSE(f.window->LoadConfigTab());
    EXPECT_EQ(f.logRows(), 0);
    f.window->driveContext().bOnline = true;

    f.window->smnuVSD_Click(1);
    EXPECT_EQ(f.row(6)->text(), QStringLiteral("500"));
    // Five rows are read first with two log rows each, so the read of the send time starts at log
    // row 10.
    EXPECT_EQ(f.log().mid(10),
              (QStringList{QStringLiteral("REQ Read SCPTmaxSndT"), QStringLiteral("OK OK")}));
    EXPECT_EQ(c.txtMaxSendT->text(), QStringLiteral("0 0:0:0:0"));
    EXPECT_FALSE(f.red(c.txtMaxSendT));
    EXPECT_FALSE(f.window->driveContext().bConfigDirty);

    // Nothing changed: Apply does nothing; the heartbeat alone: no store.
    int before = f.logRows();
    c.cmdCfgApply->click();
    EXPECT_EQ(f.logRows(), before);
    // The typed keys, not clear(), mark the box as changed. The send time is written to a
    // configuration property and not through a learn command, and no store follows it.
    c.txtMaxSendT->clear();
    QTest::keyClicks(c.txtMaxSendT, QStringLiteral("0 0:0:2:0"));
    c.cmdCfgApply->click();
    EXPECT_EQ(f.log(before),
              (QStringList{QStringLiteral("REQ Write SCPTmaxSndT"), QStringLiteral("OK OK")}));
    EXPECT_FALSE(f.window->driveContext().bConfigDirty);
    EXPECT_EQ(f.window->FindConfigProperty(QStringLiteral("F:1/C:0:49"))->value(),
              QStringLiteral("0 0:0:2:0"));

    // Heartbeat and a row: heartbeat, row, a pause, the store.
    before = f.logRows();
    QTest::keyClicks(c.txtMaxSendT, QStringLiteral("0"));
    f.row(7)->setText(QStringLiteral("5"));
    QTest::keyClick(f.row(7), Qt::Key_Backspace);
    QTest::keyClick(f.row(7), Qt::Key_5);
    // Simulated time, so the pause before the store can be measured without a real wait.
    const quint64 start = f.net.clock.elapsed();
    c.cmdCfgApply->click();
    const QStringList rows = f.log(before);
    // Two log rows for the send time, four for row 7 with its read-back and two for the store.
    ASSERT_EQ(rows.size(), 8) << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows[0], QStringLiteral("REQ Write SCPTmaxSndT"));
    EXPECT_TRUE(rows[2].startsWith(u"REQ Ramp Up Time (sec) = LN_LEARN_CURRENT 341 <0 0 0 5> "));
    EXPECT_EQ(rows[4],
              QStringLiteral("REQ Ramp Up Time (sec) = LN_RECALL 341 <0 0 0 0> 0 0:0:0:0"));
    EXPECT_TRUE(rows[6].startsWith(u"REQ StoreData = "));
    EXPECT_GE(f.net.clock.elapsed() - start, 100u);
    EXPECT_FALSE(f.window->driveContext().bConfigDirty);
    EXPECT_EQ(f.driveValue(341), QStringLiteral("5"));
}

// The only changed row shows "?", so Apply refuses it, sends no store and leaves bConfigDirty set
// until a load brings the value back.
TEST_F(DriveParametersTest, ConfigApplyLeavesAQuestionMarkRowOutWithoutAStore)
{
    DriveWindowFixture f;
    f.window->LoadConfigTab();
    // Row 8's read fails: "?" in red.
    simFaultsOf(*f.net.server)
        ->failCall(QStringLiteral("Drives/RZT1"), SimFaults::Call::ValueWrite, 4242,
                   QStringLiteral("Write refused"), 1);
    QTest::keyClick(f.row(8), Qt::Key_Backspace);
    EXPECT_FALSE(f.window->ReadSetupRow(8));
    ASSERT_EQ(f.row(8)->text(), QStringLiteral("?"));
    const int before = f.logRows();
    f.window->controls().cmdCfgApply->click();
    EXPECT_EQ(f.log(before), (QStringList{QStringLiteral("REQ Ramp Down Time (sec) = ?"),
                                          QStringLiteral("ERR No value to write: \"?\" is not a "
                                                         "value of the drive")}));
    EXPECT_TRUE(f.window->driveContext().bConfigDirty) << "row 8 is still to load";
    EXPECT_EQ(f.driveValue(207), QStringLiteral("3"));
    f.window->LoadConfigTab();
    EXPECT_EQ(f.row(8)->text(), QStringLiteral("3"));
}

// In contrast to a row left at "?", a send time that could not be written clears bConfigDirty. The
// red box still shows the failure, but the next Apply sends nothing, because it acts only when the
// flag is set.
TEST_F(DriveParametersTest, AFailedHeartbeatWriteStillClearsTheFlagButKeepsTheBoxRed)
{
    DriveWindowFixture f;
    const fMain::Controls &c = f.window->controls();
    f.window->LoadConfigTab();
    const int before = f.logRows();
    QTest::keyClicks(c.txtMaxSendT, QStringLiteral("garbage"));
    c.cmdCfgApply->click();
    const QStringList rows = f.log(before);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringLiteral("REQ Write SCPTmaxSndT"));
    EXPECT_TRUE(rows[1].startsWith(u"ERR "));
    EXPECT_TRUE(f.red(c.txtMaxSendT));
    EXPECT_FALSE(f.window->driveContext().bConfigDirty);
    c.cmdCfgApply->click();
    EXPECT_EQ(f.logRows(), before + 2) << "nothing until a key is typed again";
    EXPECT_TRUE(f.prompt.messages.isEmpty());
}

TEST_F(DriveParametersTest, OddTextsAndCallsDuringAWaitLeaveTheWindowUsable)
{
    DriveWindowFixture f;
    const fMain::Controls &c = f.window->controls();
    // An index the drive cannot take: the drive refuses the command, the log says so.
    c.txtRParamInx->setText(QString(100000, u'9') + QStringLiteral("\n<0 0 0 0>"));
    c.cmdRead->click();
    EXPECT_EQ(c.txtRParamVal->text(), QStringLiteral("?"));
    EXPECT_TRUE(f.log().last().startsWith(u"ERR "));
    c.txtWParamInx->setText(QStringLiteral("-5"));
    c.txtWParamVal->setText(QString(5000, u'7'));
    c.CmdWrite->click();
    EXPECT_EQ(f.prompt.messages.size(), 1);

    // Another command while a load waits for its answers: both finish, each row ends
    // with the drive's value or stays red for the next load.
    f.net.clock.callAfter(150, f.window.get(), [&] {
        f.row(4)->clear();
        QTest::keyClicks(f.row(4), QStringLiteral("1500"));
        f.window->cmdSetupApply_Click();
        c.txtRParamInx->setText(QStringLiteral("202"));
        c.cmdRead->click();
    });
    f.window->LoadSetupTab();
    EXPECT_EQ(c.txtRParamVal->text(), QStringLiteral("500"));
    EXPECT_EQ(f.driveValue(106), QStringLiteral("1500"));
    // A row may end either way. What must not be left is a "?" that is not red, since no later
    // load would ask for it.
    for (int row = 0; row < 5; ++row)
        EXPECT_TRUE(f.red(f.row(row)) || f.row(row)->text() != u'?') << row;
}

// A network whose QX drive model has no property of type 0:49 on its block.
QString networkWithoutQxHeartbeat()
{
    // Copies the interface files into the test's own folder, drops the nciMaxSendT line from
    // FTX.XIF and has the database tool build a demo network from the copies. The result is the
    // folder of that network. EXPECT is used throughout because the ASSERT macros of gtest need a
    // function that returns void.
    const QString root = QDir(testStateDir()).filePath(QStringLiteral("noheartbeat"));
    const QString xif = root + QStringLiteral("/xif");
    QDir().mkpath(xif);
    for (const QString &name : QDir(QStringLiteral(VSD_XIF_DIR)).entryList(QDir::Files)) {
        QFile in(QStringLiteral(VSD_XIF_DIR) + u'/' + name);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        // Latin-1 turns each byte into one character and back again, so everything but the removed
        // line is copied unchanged.
        QString body = QString::fromLatin1(in.readAll());
        // The pattern includes the line break, so no empty line stays behind.
        if (name == u"FTX.XIF")
            body.remove(QRegularExpression(QStringLiteral("cp nciMaxSendT[^\n]*\n")));
        // Both files are closed when the pass ends, so each copy is complete on disk before the
        // tool reads it.
        QFile out(xif + u'/' + name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(body.toLatin1());
    }
    QString output;
    QTextStream stream(&output);
    // Normal output and errors go to the same string, which is printed if the exit code is not 0.
    const int code = runNetDbTool({QStringLiteral("--dir"), root + QStringLiteral("/networks"),
                                   QStringLiteral("init-demo"), QStringLiteral("--xif"), xif},
                                  stream, stream);
    EXPECT_EQ(code, 0) << output.toStdString();
    return root + QStringLiteral("/networks");
}

TEST_F(DriveParametersTest, AQxDriveWithoutTheHeartbeatPropertyLogsAnErrorWithoutABox)
{
    // The window stays on its first network; only its device is replaced, by the QX1 of a second
    // server. The missing property must show as a request row, an error row and a red box, without
    // a message box.
    DriveWindowFixture f(QStringLiteral("QX1"));
    const QString folder = networkWithoutQxHeartbeat();
    SimServerOptions options;
    options.networksFolder = folder;
    auto server = createSimulatedObjectServer(options);
    Ref<Network> network;
    Ref<NetSystem> system;
    openDemoOn(*server, network, system);
    const auto device = system->Subsystems()
                            ->Item(QStringLiteral("Drives"))
                            ->AppDevices()
                            ->Item(QStringLiteral("QX1"));
    f.window->driveContext().oDevice = device;

    f.window->ReadMaxSendTime();
    const QStringList rows = f.log();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringLiteral("REQ Read SCPTmaxSndT"));
    EXPECT_TRUE(rows[1].startsWith(u"ERR "));
    EXPECT_TRUE(f.prompt.messages.isEmpty());
    EXPECT_TRUE(f.red(f.window->controls().txtMaxSendT));
    // Locals are destroyed in reverse order, so the server goes before the fixture's window.
    // Letting go of the device here keeps the window from holding an object of a server that is
    // gone.
    f.window->driveContext().oDevice.reset();
}

TEST_F(DriveParametersTest, AnRztDeviceWithoutAnInterfaceIsAnErrorRowNotACrash)
{
    DriveWindowFixture f;
    // An object server that gives back no interface, or a properties collection
    // without the entry.
    for (const bool withInterface : {false, true}) {
        // Read and write each run once per case. Without an interface they fail before a request
        // is logged, which leaves two error rows. With an interface but no property each logs its
        // request first, which makes four rows.
        f.window->driveContext().oDevice = std::make_shared<Hollow::Device>(withInterface);
        const int before = f.logRows();
        f.window->ReadMaxSendTime();
        f.window->WriteMaxSendTime();
        const QString failed = QStringLiteral("ERR Object variable or With block variable not set");
        // Without the property the request is logged first, as for any missing one.
        const QStringList expected =
            withInterface ? QStringList{QStringLiteral("REQ Read SCPTmaxSndT"), failed,
                                        QStringLiteral("REQ Write SCPTmaxSndT"), failed}
                          : QStringList{failed, failed};
        EXPECT_EQ(f.log(before), expected);
        EXPECT_TRUE(f.red(f.window->controls().txtMaxSendT));
    }
    f.window->driveContext().oDevice.reset();
}

} // namespace

namespace {

// The window as device management will leave it: the device's state read as online.
class OnlineMain final : public fMain
{
public:
    // LoadConfigTab gives up while bOnline is false, so the flag is set here without asking the
    // network.
    void ShowDeviceState() override { driveContext().bOnline = true; }
};

// The parameter is the device name, from which the test also tells the drive family: names that
// begin with QX.
class OpenedDrive : public ::testing::TestWithParam<const char16_t *>
{
};

// Builds the window by hand instead of through DriveWindowFixture, to follow the way from a block
// command to the loaded tabs. Command 13 ends on the configuration tab with its values read, while
// the setup rows stay at "?" until their tab is chosen.
TEST_P(OpenedDrive, TheBlockCommandLoadsTheConfigurationTabAndTheSetupTabLoadsOnFirstView)
{
    FillCommandTable();
    const QString device = QString::fromUtf16(GetParam());
    const bool qx = device.startsWith(u"QX");
    NetsimFixture net(QStringLiteral("opened"));
    ScriptedPrompt prompt;
    // The prompt is a local object registered for the whole process, so it has to be taken out
    // again before it is destroyed. The inner block makes sure that the window is gone by then.
    Prompt::setCurrent(&prompt);
    {
        OnlineMain window;
        window.ProcessFendixObjectCommand(net.block(device), 13);
        EXPECT_TRUE(prompt.messages.isEmpty());
        const fMain::Controls &c = window.controls();
        EXPECT_EQ(c.TabOptions->currentIndex(), 1);
        EXPECT_EQ(c.txtSetupCp[6]->text(), QStringLiteral("500"));
        EXPECT_EQ(c.txtSetupCp[7]->text(), QStringLiteral("3"));
        EXPECT_NE(c.txtMaxSendT->text(), QStringLiteral("?"));
        EXPECT_FALSE(window.driveContext().bConfigDirty);
        EXPECT_EQ(c.txtSetupCp[0]->text(), QStringLiteral("?")) << "not loaded before it is seen";

        window.smnuVSD_Click(2);
        EXPECT_EQ(c.txtSetupCp[0]->text(), qx ? QStringLiteral("550") : QStringLiteral("750"));
        EXPECT_EQ(c.txtSetupCp[4]->text(), qx ? QStringLiteral("1450") : QStringLiteral("1460"));
        EXPECT_FALSE(window.driveContext().bSetupDirty);
        window.driveContext().releaseObjects();
    }
    Prompt::setCurrent(nullptr);
}

// The same body runs for both families; only the expected values of rows 0 and 4 differ.
INSTANTIATE_TEST_SUITE_P(BothFamilies, OpenedDrive, ::testing::Values(u"RZT1", u"QX1"));

} // namespace

namespace {

// Takes the Learn box through a declined, a clamped, an ignored, an unknown and an accepted write.
// A learn counts as done only if the recall returns the value written, and only then does the
// store go out. The setup tab is loaded first, so that row 1, which shows parameter 103, has a
// value that can be seen to change.
TEST_F(DriveParametersTest, EveryLearnIsReadBackAndTheListsAdviceAskedFirst)
{
    DriveWindowFixture f;
    const fMain::Controls &c = f.window->controls();
    f.window->LoadSetupTab();
    c.chkStore->setChecked(true);

    // Out of the list's range: the box names the range; declined, nothing goes out.
    c.txtWParamInx->setText(QStringLiteral("103"));
    c.txtWParamVal->setText(QStringLiteral("4000"));
    int before = f.logRows();
    // No answer has been queued, and the question then counts as declined.
    c.CmdWrite->click();
    ASSERT_EQ(f.prompt.messages.size(), 1);
    EXPECT_EQ(f.prompt.messages[0].icon, Prompt::Icon::Warning);
    const QString advice =
        QStringLiteral("Parameter 103 (Motor voltage (V)) takes 200 to 1000; 4000 is outside that "
                       "range.");
    EXPECT_EQ(f.prompt.messages[0].text, advice + QStringLiteral("\n\nWrite it anyway?"));
    EXPECT_EQ(f.log(before), (QStringList{QStringLiteral("REQ 103 = 4000"),
                                          QStringLiteral("ERR Not written: ") + advice}));
    EXPECT_EQ(f.driveValue(103), QStringLiteral("400"));

    // Written anyway to a drive that keeps to its range: the read-back finds what it
    // holds, the row shows that, and nothing is stored or called OK.
    simFaultsOf(*f.net.server)
        ->setDriveFault(QStringLiteral("Drives/RZT1"), SimFaults::DriveFault::Clamp);
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    before = f.logRows();
    c.CmdWrite->click();
    QStringList rows = f.log(before);
    // 4000 is 0xFA0, hence the bytes F A0. Command and recall give four log rows, the mismatch
    // adds the fifth, and no store follows.
    ASSERT_EQ(rows.size(), 5) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("REQ LN_LEARN_CURRENT 103 <0 0 F A0> ")));
    EXPECT_EQ(rows[2], QStringLiteral("REQ 103 = LN_RECALL 103 <0 0 0 0> 0 0:0:0:0"));
    EXPECT_EQ(rows[4], QStringLiteral("ERR Parameter 103 holds 1000, not the 4000 written: the "
                                      "drive did not take the value"));
    // The row shows the drive's own 1000 and is not red, because it agrees with what the drive
    // holds. The failed write is reported by the box alone.
    EXPECT_EQ(f.row(1)->text(), QStringLiteral("1000"));
    EXPECT_FALSE(f.red(f.row(1)));
    EXPECT_EQ(f.prompt.messages.last().text, QStringLiteral("Unable to Write Parameter"));

    // A read-only parameter: the box says so; a drive that does not take the write is
    // found out by the read-back.
    simFaultsOf(*f.net.server)
        ->setDriveFault(QStringLiteral("Drives/RZT1"), SimFaults::DriveFault::IgnoreWrite);
    c.txtWParamInx->setText(QStringLiteral("1500"));
    c.txtWParamVal->setText(QStringLiteral("7"));
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    const qsizetype boxes = f.prompt.messages.size();
    before = f.logRows();
    c.CmdWrite->click();
    // Two boxes: the question about the read-only parameter, answered with Yes, and then the
    // report that the write failed.
    ASSERT_EQ(f.prompt.messages.size(), boxes + 2);
    EXPECT_TRUE(f.prompt.messages[boxes].text.startsWith(
        QStringLiteral("Parameter 1500 (Operating hours (h)) is read-only")));
    rows = f.log(before);
    ASSERT_EQ(rows.size(), 5) << rows.join(u'\n').toStdString();
    // The test does not know which value the drive holds here, so any number is accepted.
    EXPECT_TRUE(matches(rows[4], QStringLiteral("ERR Parameter 1500 holds \\d+, not the 7 written: "
                                                "the drive did not take the value")))
        << rows[4].toStdString();

    // A number the list does not know goes out without a box; only the read-back can
    // prove it, and here it cannot.
    c.txtWParamInx->setText(QStringLiteral("9999"));
    before = f.logRows();
    c.CmdWrite->click();
    // boxes still dates from before parameter 1500, which added two; 9999 adds the third, and none
    // of them is a question about this number.
    EXPECT_EQ(f.prompt.messages.size(), boxes + 3) << "only Unable to Write Parameter";
    rows = f.log(before);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.last().startsWith(QStringLiteral("ERR "))) << rows.last().toStdString();
    for (const QString &row : rows)
        EXPECT_FALSE(row.contains(QStringLiteral("StoreData"))) << row.toStdString();

    // A value the drive takes: proven, stored, and shown in its row. "&H" values are
    // numbers too, and the Learn box takes their keys.
    simFaultsOf(*f.net.server)->clear();
    c.txtWParamInx->setText(QStringLiteral("103"));
    c.txtWParamVal->clear();
    // &H17C is 256 + 112 + 12 = 380. That lies within 200 to 1000, so no question is asked, and
    // after a matching read-back the store follows in log rows 4 and 5.
    QTest::keyClicks(c.txtWParamVal, QStringLiteral("&H17C"));
    EXPECT_EQ(c.txtWParamVal->text(), QStringLiteral("&H17C"));
    before = f.logRows();
    c.CmdWrite->click();
    rows = f.log(before);
    ASSERT_EQ(rows.size(), 6) << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows[3], QStringLiteral("OK OK"));
    EXPECT_TRUE(rows[4].startsWith(QStringLiteral("REQ StoreData = ")));
    EXPECT_EQ(f.row(1)->text(), QStringLiteral("380"));
    EXPECT_EQ(f.driveValue(103), QStringLiteral("380"));
}

// Apply takes a row along the same way as the Learn box: question, command, read-back. The Clamp
// fault makes the drive hold 4000 where 5000 was sent, and the row has to end with the drive's
// value and not the typed one.
TEST_F(DriveParametersTest, ApplyShowsWhatTheDriveHoldsAfterARowIsWritten)
{
    DriveWindowFixture f;
    f.window->LoadConfigTab();
    simFaultsOf(*f.net.server)
        ->setDriveFault(QStringLiteral("Drives/RZT1"), SimFaults::DriveFault::Clamp);
    // Maximum frequency 202 takes 10 to 4000.
    f.row(6)->setText(QStringLiteral("5000"));
    // Backspace and 0 turn 5000 into 500 and back, which marks the row as changed.
    QTest::keyClick(f.row(6), Qt::Key_Backspace);
    QTest::keyClick(f.row(6), Qt::Key_0);
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    f.window->controls().cmdCfgApply->click();
    EXPECT_EQ(f.row(6)->text(), QStringLiteral("4000"));
    EXPECT_FALSE(f.red(f.row(6)));
    EXPECT_TRUE(f.log().contains(QStringLiteral("ERR Parameter 202 holds 4000, not the 5000 "
                                                "written: the drive did not take the value")));
}

// The last field of the text counts milliseconds: 50 and 99 are refused, while 100 is just enough.
// Blanks around the text do not change the outcome. A refused time gives a request row and an
// error row, leaves the box red and the property at its old value.
TEST_F(DriveParametersTest, AMaximumSendTimeBelowTheDrivesMinimumIsNotWritten)
{
    DriveWindowFixture f(QStringLiteral("QX1"));
    const fMain::Controls &c = f.window->controls();
    f.window->LoadConfigTab();
    const QString held = f.window->FindConfigProperty(QStringLiteral("F:1/C:0:49"))->value();
    for (const QString &tooShort : {QStringLiteral("0 0:0:0:50"), QStringLiteral(" 0 0:0:0:99 ")}) {
        c.txtMaxSendT->clear();
        // Each text is typed and not set from code, because Apply acts only after a key has marked
        // the box.
        QTest::keyClicks(c.txtMaxSendT, tooShort);
        const int before = f.logRows();
        c.cmdCfgApply->click();
        const QStringList rows = f.log(before);
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0], QStringLiteral("REQ Write SCPTmaxSndT"));
        EXPECT_TRUE(rows[1].startsWith(QStringLiteral("ERR A maximum send time of ")));
        EXPECT_TRUE(rows[1].contains(QStringLiteral("below the 100 ms")));
        EXPECT_TRUE(f.red(c.txtMaxSendT));
        EXPECT_EQ(f.window->FindConfigProperty(QStringLiteral("F:1/C:0:49"))->value(), held);
    }
    c.txtMaxSendT->clear();
    QTest::keyClicks(c.txtMaxSendT, QStringLiteral("0 0:0:0:100"));
    c.cmdCfgApply->click();
    EXPECT_FALSE(f.red(c.txtMaxSendT));
    EXPECT_EQ(f.window->FindConfigProperty(QStringLiteral("F:1/C:0:49"))->value(),
              QStringLiteral("0 0:0:0:100"));
}

} // namespace
