/*
 * Works the drive window with clicks, keys and direct handler calls, and compares the rows of its
 * log, the values that reach the simulated drive's variables and the state of the controls.
 * DriveWindowFixture supplies the window, the simulated network and a scripted prompt; a fresh one
 * per case makes log rows count from zero. The tests cover the start and reset switches, the speed
 * knob, the control word editor and the motor adaptation with its dialog. Dialogs go away by
 * deferred deletion, so those events are flushed before a test looks for what is left.
 */
#include "TestSupport.h"

#include "DriveWindowFixture.h"

#include "CircularLed.h"
#include "DriveCommands.h"
#include "LedSwitch.h"
#include "NetworkStore.h"
#include "PlugInState.h"
#include "RotaryKnob.h"
#include "SimFaults.h"
#include "SimObjectServer.h"
#include "WrapCheckBox.h"
#include "fAma.h"
#include "fControlWord.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The checks compare numbers as text, such as 1.5 and 50.0, so the default locale is C during a
// test and goes back to the system's afterwards.
class DriveCommandsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// A QX drive is logged with the name ST_ON but receives "1,1 1", and "0,0 0" for off. The argument
// of the Operated handlers reads inverted: false sends ST_ON, true sends ST_OFF. Each command adds
// a request row and a result row, so the click fills rows 0 and 1, the second start 2 and 3, the
// stop 4 and 5.
TEST_F(DriveCommandsWindowTest, QxStartIsLoggedAsStOnAndWrittenAsTheSwitchText)
{
    DriveWindowFixture f(QStringLiteral("QX1"));
    LedSwitch *sw = f.window->controls().cmdSw;
    QTest::mouseClick(sw, Qt::LeftButton);
    EXPECT_EQ(f.log(),
              (QStringList{QStringLiteral("REQ nviStartStop = ST_ON"), QStringLiteral("OK OK")}));
    EXPECT_EQ(f.variable(QStringLiteral("nviStartStop"))->value(), QStringLiteral("1,1 1"));
    EXPECT_TRUE(f.window->driveContext().bCharting);

    // A start while the chart records keeps its time base.
    f.net.run(500);
    // Read after the network has run on for a while, so a chart that started anew would show a
    // different value.
    const qint32 chartStart = f.window->driveContext().lChartStart;
    f.window->cmdSw_Operated(false);
    EXPECT_EQ(f.window->driveContext().lChartStart, chartStart);

    f.window->cmdSw_Operated(true);
    EXPECT_EQ(f.log().mid(4),
              (QStringList{QStringLiteral("REQ nviStartStop = ST_OFF"), QStringLiteral("OK OK")}));
    EXPECT_EQ(f.variable(QStringLiteral("nviStartStop"))->value(), QStringLiteral("0,0 0"));
    EXPECT_FALSE(f.window->driveContext().bCharting);

    f.window->cmdReset_Operated(false);
    EXPECT_EQ(f.log().mid(6, 1), QStringList{QStringLiteral("REQ nviResetFault = ST_ON")});
    EXPECT_EQ(f.variable(QStringLiteral("nviResetFault"))->value(), QStringLiteral("1,1 1"));
}

// This drive takes the names themselves, such as ST_OFF. Two switch operations give four log rows;
// the start without a block adds only its error, which makes five.
TEST_F(DriveCommandsWindowTest, RztSwitchesWriteTheirTextsAndFailuresAreLogged)
{
    DriveWindowFixture f;
    f.window->cmdReset_Operated(false);
    f.window->cmdReset_Operated(true);
    EXPECT_EQ(f.variable(QStringLiteral("nviResetFault"))->value(), QStringLiteral("ST_OFF"));
    EXPECT_EQ(f.log().mid(2, 1), QStringList{QStringLiteral("REQ nviResetFault = ST_OFF")});

    // No block: the lookup fails, only an error row, the chart untouched.
    f.window->driveContext().oFXObject.reset();
    f.window->cmdSw_Operated(false);
    EXPECT_EQ(f.log().size(), 5);
    EXPECT_TRUE(f.log().last().startsWith(u"ERR "));
    EXPECT_FALSE(f.window->driveContext().bCharting);
}

// Arrow keys only move the value and set bKnobPending. The end of the change or Enter sends the
// value and clears the flag, so a turn over many steps gives one write.
TEST_F(DriveCommandsWindowTest, KnobSendsOnlyAtTheEndOfAChangeOrOnEnter)
{
    DriveWindowFixture f;
    RotaryKnob *knob = f.window->controls().knobSpeed;
    knob->setFocus();
    QTest::keyClick(knob, Qt::Key_Up);
    QTest::keyClick(knob, Qt::Key_Up);
    QTest::keyClick(knob, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(knob->value(), 1.5);
    EXPECT_EQ(f.logRows(), 0) << "the arrow keys send nothing";
    EXPECT_TRUE(f.window->driveContext().bKnobPending);
    QTest::keyClick(knob, Qt::Key_Return);
    EXPECT_EQ(f.log(),
              (QStringList{QStringLiteral("REQ nviRefPcnt = 1.5"), QStringLiteral("OK OK")}));
    EXPECT_EQ(f.variable(QStringLiteral("nviRefPcnt"))->value(), QStringLiteral("1.5"));
    EXPECT_FALSE(f.window->driveContext().bKnobPending);
    QTest::keyClick(knob, Qt::Key_Return);
    EXPECT_EQ(f.logRows(), 2) << "Enter without a change sends nothing";

    // setValue moves the knob from code, so the test itself calls knobSpeed_UserChanged to mark a
    // pending change. Values go out with one decimal, 50 as 50.0. The log goes on in pairs: rows 2
    // and 3 for this send, 4 and 5 for the next.
    knob->setValue(50);
    f.window->knobSpeed_UserChanged();
    f.window->knobSpeed_ChangeFinished();
    EXPECT_EQ(f.log().mid(2, 1), QStringList{QStringLiteral("REQ nviRefPcnt = 50.0")});
    knob->setValue(0);
    f.window->knobSpeed_UserChanged();
    f.window->knobSpeed_KeyPressed(13);
    EXPECT_EQ(f.log().mid(4, 1), QStringList{QStringLiteral("REQ nviRefPcnt = 0.0")});

    // A failed send also clears the pending change.
    f.window->driveContext().oFXObject.reset();
    f.window->knobSpeed_UserChanged();
    f.window->knobSpeed_ChangeFinished();
    EXPECT_TRUE(f.log().last().startsWith(u"ERR "));
    EXPECT_FALSE(f.window->driveContext().bKnobPending);
}

// The word is sixteen digits between commas, and item n of the list shows digit n: digits 0, 6 and
// 10 are set here, so item 6 is ticked and item 1 is not. Opening the editor polls the variable,
// which gives the first two log rows.
TEST_F(DriveCommandsWindowTest, ControlWordEditorReadsTicksAndWritesSixteenDigits)
{
    DriveWindowFixture f;
    f.variable(QStringLiteral("nviControlword"))
        ->setValue(QStringLiteral("1,0,0,0,0,0,1,0,0,0,1,0,0,0,0,0"));
    f.window->controls().cmdAdvance->click();
    fControlWord *editor = fControlWord::loaded();
    // ASSERT ends the test here on null, because the lines below use the pointer.
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->isModal());
    EXPECT_EQ(f.log(),
              (QStringList{QStringLiteral("REQ Poll nviControlword"), QStringLiteral("OK OK")}));
    QTreeWidget *list = editor->lstControlWord();
    ASSERT_EQ(list->topLevelItemCount(), 16);
    EXPECT_EQ(list->topLevelItem(4)->text(0), QStringLiteral("No \"Quick\" Stop"));
    EXPECT_EQ(list->topLevelItem(15)->data(0, Qt::UserRole).toString(), QStringLiteral("Bit15"));
    EXPECT_EQ(list->topLevelItem(6)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked);

    // Short and empty words tick every missing bit.
    editor->setControlWord(QStringLiteral("0,0"));
    EXPECT_EQ(editor->controlWordText(), QStringLiteral("0,0,1,1,1,1,1,1,1,1,1,1,1,1,1,1"));
    editor->setControlWord(QString());
    EXPECT_EQ(editor->controlWordText(), QStringLiteral("1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"));

    // OK with the read word unchanged writes it back as it was.
    editor->setControlWord(QStringLiteral("1,0,0,0,0,0,1,0,0,0,1,0,0,0,0,0"));
    // Ticking item 3 and clearing it again leaves the word as it was read. Changing a tick also
    // makes that item the current one.
    list->topLevelItem(3)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(3));
    list->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
    editor->cmdOK()->click();
    // Qt carries out a deferred deletion only when its event is processed; without this flush
    // loaded() would still find the editor. The pointers editor and list must not be used after
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fControlWord::loaded(), nullptr);
    EXPECT_EQ(f.log().mid(2),
              (QStringList{QStringLiteral("REQ nviControlword = 1,0,0,0,0,0,1,0,0,0,1,0,0,0,0,0"),
                           QStringLiteral("OK OK")}));
    EXPECT_EQ(f.variable(QStringLiteral("nviControlword"))->value(),
              QStringLiteral("1,0,0,0,0,0,1,0,0,0,1,0,0,0,0,0"));
}

// A failed read shows sixteen zeros with the list and OK disabled, unlike an empty word, which
// ticks every bit. No request row comes before the error, since the variable object is missing
// before anything can be asked. Cancel adds no row.
TEST_F(DriveCommandsWindowTest, AFailedControlWordReadLeavesOnlyCancel)
{
    DriveWindowFixture f;
    f.window->driveContext().oNviControlword.reset();
    f.window->cmdAdvance_Click();
    fControlWord *editor = fControlWord::loaded();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->cmdOK()->isEnabled());
    EXPECT_FALSE(editor->lstControlWord()->isEnabled());
    EXPECT_EQ(editor->controlWordText(), QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    ASSERT_EQ(f.logRows(), 1);
    EXPECT_TRUE(f.log().first().startsWith(u"ERR "));
    editor->cmdCancel()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fControlWord::loaded(), nullptr);
    EXPECT_EQ(f.logRows(), 1);
}

// Skipping counts as success: RunAmaCmd returns true, logs a request and a result row and leaves
// nviParamCmd as it was.
TEST_F(DriveCommandsWindowTest, AdaptationSkippedWithoutTheSingleMotorOption)
{
    DriveWindowFixture f;
    // The spy is attached before the tab change, so its single click covers both steps.
    QSignalSpy ledClicks(f.window->controls().ledState[4], &CircularLed::clicked);
    f.window->smnuVSD_Click(2);
    // Taken after the tab change, because loading the setup rows adds log rows and sends commands
    // through nviParamCmd itself.
    const int rows = f.logRows();
    const QString before = f.variable(QStringLiteral("nviParamCmd"))->value();
    EXPECT_TRUE(f.window->RunAmaCmd());
    EXPECT_EQ(f.window->controls().TabOptions->currentIndex(), 0);
    EXPECT_EQ(ledClicks.count(), 1);
    EXPECT_EQ(f.log(rows), (QStringList{QStringLiteral("REQ RunAmaCmd"),
                                        QStringLiteral("OK Automatic Motor Adaptation Skipped")}));
    EXPECT_EQ(f.variable(QStringLiteral("nviParamCmd"))->value(), before);
    EXPECT_TRUE(f.prompt.messages.isEmpty());
}

// OK stores both options, learns parameter 107 with the value 2, sent as the bytes 0 0 0 2, and
// then sends the start. Two commands of two rows each make the four log rows; this path has no
// read-back and no store.
TEST_F(DriveCommandsWindowTest, AdaptationDialogStoresTheOptionsAndRunsTheAdaptation)
{
    DriveWindowFixture f(QStringLiteral("QX1"));
    fAma &dialog = fAma::open(*f.window);
    EXPECT_FALSE(dialog.chkSingleMotor()->isChecked());
    EXPECT_EQ(dialog.chkFilter()->text(),
              QStringLiteral("There is a filter connected between the drive and the motor."));
    // Both captions wrap inside their boxes rather than run past the frame.
    for (QCheckBox *option : {dialog.chkSingleMotor(), dialog.chkFilter()})
        EXPECT_NE(qobject_cast<WrapCheckBox *>(option), nullptr) << option->text().toStdString();
    dialog.chkSingleMotor()->setChecked(true);
    dialog.chkFilter()->setChecked(true);
    dialog.cmdOK()->click();
    // The dialog is deleted here, so the checks that follow go through the window and the log and
    // not through the reference dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fAma::loaded(), nullptr);
    EXPECT_TRUE(f.window->SingleMotor());
    EXPECT_TRUE(f.window->UseFilter());

    const QStringList rows = f.log();
    // Guards the indexing below, which would read past the end of a shorter list.
    ASSERT_EQ(rows.size(), 4) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows[0].startsWith(u"REQ RunAmaCmd = LN_LEARN_CURRENT 107 <0 0 0 2> "));
    EXPECT_EQ(rows[2], QStringLiteral("REQ nviStartStop = ST_ON"));
    EXPECT_EQ(f.variable(QStringLiteral("nviStartStop"))->value(), QStringLiteral("1,1 1"));
    ASSERT_EQ(f.prompt.messages.size(), 1);
    EXPECT_EQ(f.prompt.messages[0].text,
              QStringLiteral("Once the AMA process is completed, the drive must be given a Reset "
                             "Fault Command."));
    EXPECT_EQ(f.prompt.messages[0].icon, Prompt::Icon::Information);
    // The drive holds "start" now, and the switch shows it.
    EXPECT_TRUE(f.window->controls().cmdSw->isOn());

    // The drive took the value 2 for parameter 107 and runs the adaptation with it.
    f.net.run(200);
    EXPECT_EQ(f.driveValue(107), QStringLiteral("2"));

    // The dialog shows the stored options next time; Cancel sends nothing.
    fAma &again = fAma::open(*f.window);
    EXPECT_TRUE(again.chkSingleMotor()->isChecked());
    EXPECT_TRUE(again.chkFilter()->isChecked());
    again.cmdCancel()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.logRows(), 4);
}

// Goes through adaptation, reset, start and stop for each drive family with a fixture of its own,
// and compares switch and drive after every step. The switch has to follow what the drive holds
// even where the start input changed without a press of the switch.
TEST_F(DriveCommandsWindowTest, TheSwitchAndTheDriveAgreeThroughTheAdaptationAndItsReset)
{
    for (const QString device : {QStringLiteral("RZT1"), QStringLiteral("QX1")}) {
        SCOPED_TRACE(device.toStdString());
        DriveWindowFixture f(device);
        const fMain::Controls &c = f.window->controls();
        const bool qx = f.window->driveContext().bQXDrive;
        // The switch shows the start input the drive holds; a drive that runs (bit 13
        // of its status) is never shown as stopped.
        const auto agree = [&](const char *step) {
            SCOPED_TRACE(step);
            const QString startStop = f.variable(QStringLiteral("nviStartStop"))->value();
            const bool running =
                bitsOf(f.variable(QStringLiteral("nvoDrvStatus"))->value()) & (1u << 13);
            EXPECT_EQ(c.cmdSw->isOn(), startStop == SwitchValueText(true, qx))
                << startStop.toStdString();
            if (running)
                EXPECT_TRUE(c.cmdSw->isOn()) << "the motor runs while the switch shows it stopped";
            return running;
        };
        // The speed is sent before the adaptation, so that the later start has a value to run at.
        c.knobSpeed->setValue(40);
        f.window->knobSpeed_UserChanged();
        f.window->knobSpeed_ChangeFinished();
        agree("before");

        // Without this option RunAmaCmd would skip the adaptation and still return true, and the
        // steps below would test nothing.
        f.window->setSingleMotor(true);
        ASSERT_TRUE(f.window->RunAmaCmd());
        agree("adaptation started");
        f.net.run(4000);
        agree("adaptation running");
        // With the 4000 before, a simulated time of 10000 has passed. The running bit must be
        // clear by now, although the drive still holds the start until its reset.
        f.net.run(6000);
        EXPECT_FALSE(agree("adaptation done")) << "the drive waits for its reset";

        // Reset Fault on and off, as the reminder asks: the drive drops the adaptation's
        // start, and the switch shows it.
        QTest::keyClick(c.cmdReset, Qt::Key_Space);
        f.net.run(200);
        QTest::keyClick(c.cmdReset, Qt::Key_Space);
        f.net.run(5000);
        EXPECT_FALSE(agree("reset")) << "the motor waits for a new start";
        EXPECT_FALSE(c.cmdSw->isOn());

        // One press starts it at the knob's speed, the next stops it.
        QTest::keyClick(c.cmdSw, Qt::Key_Space);
        f.net.run(5000);
        EXPECT_TRUE(agree("started"));
        EXPECT_TRUE(f.window->driveContext().bCharting);
        QTest::keyClick(c.cmdSw, Qt::Key_Space);
        // The stop gets a longer run than the start, because the check after it needs the running
        // bit to be clear.
        f.net.run(30000);
        EXPECT_FALSE(agree("stopped"));
        EXPECT_FALSE(c.cmdSw->isOn());
    }
}

// Another object of the process opened an off-net network since the window was
// configured: the window's state still comes from its own drive's network.
TEST_F(DriveCommandsWindowTest, TheDeviceStateComesFromTheWindowsOwnNetwork)
{
    // The window has to read its state through oSystem of its own driveContext.
    // PlugInState::process().oSystem is shared by the whole process and is set to the other
    // network here, so a window that used it would not show "Cnfg Online ".
    DriveWindowFixture f;
    f.window->driveContext().oSystem = f.net.system;
    NetsimFixture other(QStringLiteral("other-network"));
    // The mode goes into the other network's store only; the window's own network keeps the mode
    // it has.
    NetworkStore::open(NetworkStore::fileFor(other.folder, QStringLiteral("Demo")))
        ->setSystemMode(1);
    PlugInState::process().oSystem = other.system;
    f.window->ShowDeviceState();
    EXPECT_EQ(f.window->statusPanel(QStringLiteral("STATE"))->text(),
              QStringLiteral("Cnfg Online "));
    EXPECT_TRUE(f.window->driveContext().bOnline);
    EXPECT_TRUE(f.window->controls().cmdSw->isEnabled());
    // The process-wide state outlives this test, so it gets the fixture's system back before other
    // is destroyed at the end of the scope.
    PlugInState::process().oSystem = f.net.system;
}

// The last argument of failCall limits the fault to one call: the second press is refused, the
// third goes through. Since the refused stop leaves the switch on, the third press is again a stop
// and not a start.
TEST_F(DriveCommandsWindowTest, AStopThatDidNotGoOutLeavesTheSwitchOn)
{
    DriveWindowFixture f;
    const fMain::Controls &c = f.window->controls();
    QTest::keyClick(c.cmdSw, Qt::Key_Space);
    ASSERT_TRUE(c.cmdSw->isOn());
    simFaultsOf(*f.net.server)
        ->failCall(QStringLiteral("Drives/RZT1"), SimFaults::Call::ValueWrite, 4242,
                   QStringLiteral("Write refused"), 1);
    QTest::keyClick(c.cmdSw, Qt::Key_Space);
    EXPECT_TRUE(c.cmdSw->isOn()) << "the motor still runs";
    EXPECT_EQ(f.log().last(), QStringLiteral("ERR Write refused"));
    QTest::keyClick(c.cmdSw, Qt::Key_Space);
    EXPECT_FALSE(c.cmdSw->isOn());
    EXPECT_EQ(f.variable(QStringLiteral("nviStartStop"))->value(), QStringLiteral("ST_OFF"));
}

// Either switch shows what the drive was last sent: one whose command did not go out
// goes back to where it was.
TEST_F(DriveCommandsWindowTest, ASwitchWhoseCommandWasRefusedGoesBack)
{
    // Pointers to members let one body serve both switches. Each pass has a new fixture, and so
    // its own log and its own single fault.
    for (LedSwitch *fMain::Controls::*which :
         {&fMain::Controls::cmdSw, &fMain::Controls::cmdReset}) {
        DriveWindowFixture f;
        LedSwitch *control = f.window->controls().*which;
        SCOPED_TRACE(control->objectName().toStdString());
        simFaultsOf(*f.net.server)
            ->failCall(QStringLiteral("Drives/RZT1"), SimFaults::Call::ValueWrite, 4242,
                       QStringLiteral("Write refused"), 1);
        QTest::keyClick(control, Qt::Key_Space);
        EXPECT_FALSE(control->isOn());
        EXPECT_EQ(f.log().last(), QStringLiteral("ERR Write refused"));
        // The refused press left the switch off, so this one asks for on again, and it succeeds
        // because the fault is used up.
        QTest::keyClick(control, Qt::Key_Space);
        EXPECT_TRUE(control->isOn());
        EXPECT_EQ(f.log().last(), QStringLiteral("OK OK"));
    }
}

// The option is set so that the adaptation is tried at all. It fails at the parameter command,
// which gives one request row and one error row; the start is not sent and the reminder about the
// reset does not appear.
TEST_F(DriveCommandsWindowTest, AdaptationStopsAtTheFirstFailure)
{
    DriveWindowFixture f;
    setSingleMotor(f.window->driveContext().oDevice, true);
    f.window->driveContext().oNviParamCmd.reset();
    EXPECT_FALSE(f.window->RunAmaCmd());
    ASSERT_EQ(f.logRows(), 2);
    EXPECT_TRUE(f.log().last().startsWith(u"ERR "));
    EXPECT_EQ(f.variable(QStringLiteral("nviStartStop"))->value(), QStringLiteral("ST_OFF"));
    EXPECT_TRUE(f.prompt.messages.isEmpty());

    // Without the records the dialog reports the load failure and stays usable.
    f.window->driveContext().oDevice = f.net.device(QStringLiteral("QX1"));
    fAma &dialog = fAma::open(*f.window);
    ASSERT_EQ(f.prompt.messages.size(), 1);
    EXPECT_EQ(f.prompt.messages[0].title, QStringLiteral("Form_Load"));
    // OK still answers and shows a second box. The adaptation does not start when its options
    // cannot be stored, so the log stays at two rows.
    dialog.cmdOK()->click();
    EXPECT_EQ(f.prompt.messages.size(), 2) << "the options could not be stored";
    EXPECT_EQ(f.logRows(), 2) << "and nothing was sent";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Both dialogs are opened while the device is online, because the check has to happen when OK is
// pressed. Each OK must give two log rows, the second an error, and one critical box, and must
// leave the control word, the start input and the stored options as they were.
TEST_F(DriveCommandsWindowTest, DialogsWriteNothingToADeviceThatWentOfflineMeanwhile)
{
    DriveWindowFixture f;
    const QString word = f.variable(QStringLiteral("nviControlword"))->value();
    f.window->controls().cmdAdvance->click();
    fControlWord *editor = fControlWord::loaded();
    ASSERT_NE(editor, nullptr);
    fAma &adaptation = fAma::open(*f.window);
    adaptation.chkSingleMotor()->setChecked(true);
    f.net.device(QStringLiteral("RZT1"))->setState(DeviceState::SoftOffline);

    for (QPushButton *ok : {editor->cmdOK(), adaptation.cmdOK()}) {
        // Taken anew for each dialog, since the log rows and boxes of the first are still there
        // when the second is tried.
        const int before = f.logRows();
        const qsizetype boxes = f.prompt.messages.size();
        ok->click();
        const QStringList rows = f.log(before);
        ASSERT_EQ(rows.size(), 2) << rows.join(u'\n').toStdString();
        EXPECT_TRUE(rows[1].startsWith(QStringLiteral("ERR The device is no longer online")));
        EXPECT_TRUE(rows[1].endsWith(QStringLiteral("nothing was written.")));
        ASSERT_EQ(f.prompt.messages.size(), boxes + 1);
        EXPECT_EQ(f.prompt.messages.last().icon, Prompt::Icon::Critical);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.variable(QStringLiteral("nviControlword"))->value(), word);
    EXPECT_EQ(f.variable(QStringLiteral("nviStartStop"))->value(), QStringLiteral("ST_OFF"));
    EXPECT_FALSE(f.window->SingleMotor()) << "the options were not stored either";
    // The start switch is locked as well once the device is offline.
    EXPECT_FALSE(f.window->controls().cmdSw->isEnabled());
}
