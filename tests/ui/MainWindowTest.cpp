/*
 * Checks the drive window fMain as it stands after loading, with no drive behind it, and how it
 * answers menus, keys, tab changes, resizing and closing. Each test builds its own window after
 * the fixture's prompt, so that messages raised during the load are recorded. The tests reach the
 * widgets and models through the window's accessors and compare them with the resource texts and
 * with design measures in twips. ScopedTexts takes single texts away to make load steps fail.
 * RecordingMain replaces the monitoring and tab-loading methods, which turns a tab change into an
 * ordered list of calls.
 */
#include "TestSupport.h"

#include "ActivityLogModel.h"
#include "CircularLed.h"
#include "ControlTexts.h"
#include "KeyedListModel.h"
#include "Prompt.h"
#include "ResourceTexts.h"
#include "StripChart.h"
#include "Twips.h"
#include "UiConstants.h"
#include "UiTestSupport.h"
#include "UniformListView.h"
#include "WrapCheckBox.h"
#include "fHelp.h"
#include "fMain.h"
#include "fProgress.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The caption of a control with a Tag, whatever its kind.
QString captionOf(const QObject *control)
{
    // Group boxes, buttons and labels are separate branches of the widget classes, so the order of
    // these casts does not matter. Check boxes and radio buttons are found through
    // QAbstractButton.
    if (auto *frame = qobject_cast<const QGroupBox *>(control))
        return frame->title();
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    // A tagged control of another kind gives a null string, which shows up as a mismatch against
    // its resource text in the load test.
    return QString();
}

class MainWindowTest : public ::testing::Test
{
protected:
    ScriptedPrompt prompt;
};

// Compares the captions with the same resource table the window loads from, then pins the menus
// and tabs to literal texts.
TEST_F(MainWindowTest, LoadGivesEveryTaggedControlItsTextAndMenusTheirCaptions)
{
    fMain window;
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Variable Speed Drive plug-in"));

    int tagged = 0;
    for (QObject *control : window.allControls()) {
        const auto id = textId(tagOf(control));
        // Line edits are left out because their text is a value and not a caption; controls whose
        // tag maps to no text id have nothing to compare.
        if (!id || qobject_cast<QLineEdit *>(control))
            continue;
        ++tagged;
        EXPECT_EQ(captionOf(control), LoadJoinedResString(*id))
            << control->objectName().toStdString();
    }
    // Guards the loop above: if the tags were lost, it would skip every control and pass without
    // checking anything.
    EXPECT_GT(tagged, 40);

    const fMain::Controls &c = window.controls();
    // An empty key sequence in a row means that the item must have no shortcut. The two
    // separators, smnuDevice[2] and smnuHelp[1], are missing here because they are checked further
    // down.
    const struct
    {
        QAction *item;
        const char *caption;
        QKeySequence shortcut;
    } menus[] = {
        {c.mnuDevice, "&Device", {}},
        {c.smnuDevice[0], "&Test Device", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {c.smnuDevice[1], "&Manage", {}},
        {c.smnuManage[0], "O&nline", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {c.smnuManage[1], "O&ffline", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {c.smnuManage[2], "&Reset", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {c.smnuDevice[3], "E&xit", {}},
        {c.mnuVSD, "&VSD", {}},
        {c.smnuVSD[0], "&Monitor", QKeySequence(Qt::CTRL | Qt::Key_M)},
        {c.smnuVSD[1], "&General Configuration", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {c.smnuVSD[2], "&Setup", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {c.mnuHelp, "&Help", {}},
        {c.smnuHelp[0], "Help &Context...", QKeySequence(Qt::Key_F1)},
        {c.smnuHelp[2], "About &Variable Speed Drive", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {c.smnuHelp[3], "About &Tarvos Object server", QKeySequence(Qt::CTRL | Qt::Key_L)},
    };
    for (const auto &m : menus) {
        EXPECT_EQ(m.item->text(), QString::fromUtf8(m.caption))
            << m.item->objectName().toStdString();
        EXPECT_EQ(m.item->shortcut(), m.shortcut) << m.item->objectName().toStdString();
    }
    // The Manage entry is only the way into a submenu; the smnuManage items carry the commands.
    EXPECT_NE(c.smnuDevice[1]->menu(), nullptr);
    // A separator shows only its line: no caption beside it.
    for (QAction *separator : {c.smnuDevice[2], c.smnuHelp[1]}) {
        EXPECT_TRUE(separator->isSeparator());
        EXPECT_TRUE(separator->text().isEmpty());
    }

    EXPECT_EQ(c.TabOptions->count(), 3);
    EXPECT_EQ(c.TabOptions->tabText(0), QStringLiteral("&Monitor"));
    EXPECT_EQ(c.TabOptions->tabText(1), QStringLiteral("&General Configuration"));
    EXPECT_EQ(c.TabOptions->tabText(2), QStringLiteral("&Setup"));

    // The setup tab shows the first family's parameter numbers.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.lblParameter[i]->text(), QString::number(102 + i));
    // No status word has arrived yet, so none of the six labels has a bit name to show.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(c.lblState[k]->text(), QStringLiteral("<< Details"));
    EXPECT_EQ(c.lblManNv->text(), QStringLiteral("Speed (%)"));
    EXPECT_EQ(c.optChartNv[1]->text(), QStringLiteral("Speed (%)"));
}

TEST_F(MainWindowTest, LoadFillsTheBitListsPreparesLogStatusBarAndChart)
{
    fMain window;
    const fMain::Controls &c = window.controls();
    for (int list = 0; list < 6; ++list) {
        KeyedListModel *bits = window.stateBits(list);
        // The tester runs Qt's consistency checks on the model when it is built and listens to the
        // model until the end of this pass.
        QAbstractItemModelTester tester(bits);
        ASSERT_EQ(bits->rowCount(), 16) << list;
        EXPECT_EQ(bits->columnKey(), QStringLiteral("Status"));
        EXPECT_EQ(bits->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Status"));
        for (int b = 0; b < 16; ++b) {
            EXPECT_EQ(bits->rowKey(b), QStringLiteral("bit%1").arg(b));
            // The text id is 10000 plus 100 for each list plus the bit: bit 5 of list 2 has 10000
            // + 200 + 5 = 10205.
            EXPECT_EQ(bits->text(b), ResourceTexts::text(10000 + 100 * list + b));
            EXPECT_EQ(bits->pictureKey(b), QStringLiteral("LED_OFF"));
        }
        EXPECT_EQ(c.lstState[list]->columnWidth(), c.lstState[list]->width() - twipsToPixelsX(200));
        EXPECT_FALSE(c.ledState[list]->isOn());
    }
    // The loop compares the lists with the table they were filled from, so a wrong table would
    // pass it. These two literals pin entries 10013 and 10500.
    EXPECT_EQ(window.stateBits(0)->text(13), QStringLiteral("Running"));
    EXPECT_EQ(window.stateBits(5)->text(0), QStringLiteral("Digital Input 33"));

    EXPECT_FALSE(window.state().bOnline);
    EXPECT_FALSE(window.state().bMonitorEnabled);
    EXPECT_FALSE(window.state().bDriveReady);

    EXPECT_EQ(window.logModel()->columnCount(), 1);
    EXPECT_EQ(window.logModel()->columnKey(), QStringLiteral("LOG"));
    EXPECT_EQ(window.logModel()->rowCount(), 0);
    EXPECT_EQ(c.lstLog->columnWidth(), c.lstLog->width() - twipsToPixelsX(200));

    // The order of the keys counts as well as their names.
    EXPECT_EQ(window.panelKeys(),
              QStringList({QStringLiteral("DEVICE"), QStringLiteral("STATE"),
                           QStringLiteral("MONITOR"), QStringLiteral("DRIVE")}));
    for (const QString &key : window.panelKeys())
        EXPECT_TRUE(window.statusPanel(key)->text().isEmpty());
    QLabel *device = window.statusPanel(QStringLiteral("DEVICE"));
    QLabel *state = window.statusPanel(QStringLiteral("STATE"));
    QLabel *monitor = window.statusPanel(QStringLiteral("MONITOR"));
    // The panels get their widths from the layout, so the window must be shown and its events
    // handled before anything is measured.
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(state->width(), twipsToPixelsX(2000.12));
    EXPECT_EQ(monitor->width(), twipsToPixelsX(2000.12));
    // STATE widens to its text, also where DEVICE's text would want all the room;
    // DEVICE takes what is left.
    const QString stateText = QStringLiteral("Configured, Online, Application running");
    window.setPanelText(QStringLiteral("STATE"), stateText);
    // Forty wide letters ask for more room than is left, which forces the layout to decide between
    // DEVICE and STATE.
    window.setPanelText(QStringLiteral("DEVICE"), QString(40, u'D'));
    window.setPanelText(QStringLiteral("MONITOR"), QStringLiteral("Monitor Disabled"));
    QCoreApplication::processEvents();
    EXPECT_GT(state->width(), state->fontMetrics().horizontalAdvance(stateText));
    EXPECT_EQ(monitor->width(), twipsToPixelsX(2000.12));
    // The panel is narrower than its own text, so DEVICE is the one that gave way.
    EXPECT_LT(device->width(), device->fontMetrics().horizontalAdvance(device->text()));
    EXPECT_LT(device->geometry().right(), state->x());
    // Allows up to ten pixels between the last panel and the right edge of the status bar.
    EXPECT_GE(monitor->geometry().right(), window.statusBar()->width() - 10);

    // An ASSERT, because the lines after it read channel 0.
    ASSERT_EQ(c.chartMonitor->channelCount(), 1);
    EXPECT_EQ(c.chartMonitor->channelName(0), QStringLiteral("Speed (%)"));
    EXPECT_EQ(c.chartMonitor->channelColor(0), QColor(255, 0, 0));
}

TEST_F(MainWindowTest, ControlsCarryTheirDesignNamesPlacesAndStartValues)
{
    fMain window;
    // Names ending in a number belong to control arrays: ledState_5 is the element with index 5.
    // findChild() also searches nested containers, so a name is found wherever its control sits.
    const char *names[] = {
        "lblManuf",      "TabOptions",     "lstLog",        "fmeMonitor",    "txtSpeed",
        "cmbSelMonitor", "txtOptional",    "fmeDrvStatus",  "ledState_5",    "lblState_0",
        "fmeMotorDrv",   "cmdSw",          "cmdReset",      "knobSpeed",     "fmeSelectChannel",
        "optChartNv_1",  "cmdAdvance",     "fmeGraph",      "chartMonitor",  "fmeStateWord",
        "lstState_3",    "cmdHide",        "fmeWriteParam", "txtWParamInx",  "chkStore",
        "CmdWrite",      "cmdRead",        "txtRParamVal",  "fmeFrequency",  "fmeRamp",
        "fmeHeartbeat",  "txtSetupCp_9",   "txtMaxSendT",   "cmdCfgApply",   "cmdCancel",
        "fmeNominal",    "lblParameter_4", "cmdSetupApply", "cmdSetupCancel"};
    for (const char *name : names)
        EXPECT_NE(window.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    for (const char *name : {"mnuDevice", "smnuManage_2", "smnuVSD_1", "smnuHelp_3"})
        EXPECT_NE(window.findChild<QAction *>(QString::fromLatin1(name)), nullptr) << name;

    const fMain::Controls &c = window.controls();
    // twipsRect() turns design measures into pixels, so the expected geometry goes through the
    // same conversion as the measures in the design. Where only size() is compared, the position
    // is left unchecked.
    EXPECT_EQ(c.lblManuf->geometry(), twipsRect(0, 0, 9630, 285));
    EXPECT_EQ(c.lstLog->geometry(), twipsRect(0, 6465, 9630, 1290));
    EXPECT_EQ(c.TabOptions->size(), twipsRect(0, 0, 9330, 5730).size());
    EXPECT_EQ(c.fmeGraph->size(), twipsRect(0, 0, 6375, 3135).size());
    EXPECT_EQ(c.ledState[0]->size(), QSize(17, 17));
    // The detail frame is out of sight until a lamp is clicked.
    EXPECT_LT(c.fmeStateWord->x() + c.fmeStateWord->width(), 0);

    for (QLineEdit *box : c.txtSetupCp) {
        EXPECT_EQ(box->text(), QStringLiteral("?"));
        EXPECT_TRUE(box->alignment() & Qt::AlignRight);
        EXPECT_EQ(box->palette().color(QPalette::Text), QColor(Qt::red));
    }
    EXPECT_EQ(c.txtMaxSendT->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(c.txtWParamInx->text(), QStringLiteral("?"));
    EXPECT_TRUE(c.txtWParamInx->alignment() & Qt::AlignRight);
    EXPECT_FALSE(c.txtRParamVal->isEnabled());
    EXPECT_TRUE(c.chkStore->isChecked());
    EXPECT_TRUE(c.optChartNv[0]->isChecked());
    EXPECT_FALSE(c.optChartNv[1]->isEnabled());
}

TEST_F(MainWindowTest, FailingLoadStepShowsFormLoadAndSkipsTheRest)
{
    // The text must be gone before the window is built, because the constructor does the loading.
    ScopedTexts texts;
    texts.remove(1001);
    fMain window;
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].title, QStringLiteral("Form Load"));
    EXPECT_EQ(prompt.messages[0].icon, Prompt::Icon::Critical);
    // The message has to name the missing id, so that the gap in the texts can be found.
    EXPECT_TRUE(prompt.messages[0].text.contains(QStringLiteral("1001")));
    // Steps after the tab captions did not run; the window stays loaded.
    EXPECT_EQ(window.logModel()->columnCount(), 0);
    EXPECT_TRUE(window.panelKeys().isEmpty());
    EXPECT_EQ(window.controls().chartMonitor->channelCount(), 0);
    // A failed load does not unload the window; fMain::loaded() still returns it.
    EXPECT_EQ(fMain::loaded(), &window);
}

TEST_F(MainWindowTest, MissingBitNameStopsThatListOnlyAndTheLoadGoesOn)
{
    ScopedTexts texts;
    // Bit 5 of list 2. Bits 0 to 4 are added before the lookup fails, which leaves five rows.
    texts.remove(10205);
    fMain window;
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].title, QStringLiteral("LoadStateBitItems"));
    EXPECT_EQ(prompt.messages[0].icon, Prompt::Icon::Critical);
    EXPECT_EQ(window.stateBits(2)->rowCount(), 5);
    EXPECT_EQ(window.stateBits(3)->rowCount(), 16);
    // The chart has its channel, so the load went on past the broken list.
    EXPECT_EQ(window.controls().chartMonitor->channelCount(), 1);
}

TEST_F(MainWindowTest, WindowIsCentredWithItsFinalSizeAndTakesEverySizeAHostPuts)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    {
        // The inner block destroys this window before the second one is built, so only one drive
        // window exists at a time.
        fMain window;
        const QSize design = window.size();
        EXPECT_EQ(design.width(), twipsRect(0, 0, 9630, 0).width());
        // The sum of the horizontal and vertical distance may be two pixels, which allows for
        // rounding when odd sizes are halved.
        EXPECT_LE((window.frameGeometry().center() - screen.center()).manhattanLength(), 2);
        // Showing keeps the size it was centred with.
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), design);
        // The log's lower edge meets the status bar: the client area is the design's.
        const fMain::Controls &c = window.controls();
        // The point (0, height) lies just below the log's last pixel row, so it equals the top of
        // the status bar when the two touch without a gap.
        EXPECT_EQ(c.lstLog->mapTo(&window, QPoint(0, c.lstLog->height())).y(),
                  window.statusBar()->y());

        window.resize(200, 300); // far below the design's size
        QCoreApplication::processEvents();
        // The size must be taken exactly: a minimum size coming from a layout or a child would
        // show here.
        EXPECT_EQ(window.size(), QSize(200, 300));
    }
    // Sized while hidden: the size holds when the window first shows.
    fMain hidden;
    hidden.resize(250, 120);
    hidden.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(hidden.size(), QSize(250, 120));
}

TEST_F(MainWindowTest, MenuShortcutsWinOverTextBoxesAndControlsOutOfSightTakeNoKeys)
{
    fMain window;
    const fMain::Controls &c = window.controls();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A marker for both directions: a copy would replace it on the clipboard, a paste would put it
    // into the box.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));

    // Ctrl+C in a text box of the setup tab: General Configuration, not copy.
    c.TabOptions->setCurrentIndex(2);
    QLineEdit *box = c.txtSetupCp[0];
    box->setFocus();
    // Without a selection Ctrl+C would have nothing to copy, and an untouched clipboard would
    // prove nothing.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(c.TabOptions->currentIndex(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));

    // Ctrl+V in a text box of the configuration tab: the about box, not paste.
    c.txtWParamInx->setFocus();
    QTest::keyClick(c.txtWParamInx, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(c.txtWParamInx->text(), QStringLiteral("?"));
    ASSERT_NE(fProgress::loaded(), nullptr);
    // The about box may have taken the activation, and the next shortcut needs the drive window
    // active again.
    fProgress::unload();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // With the menu item disabled the box has the key again.
    c.smnuHelp[2]->setEnabled(false);
    c.txtWParamInx->setFocus();
    QTest::keyClick(c.txtWParamInx, Qt::Key_V, Qt::ControlModifier);
    // The paste lands after the question mark that the box starts with.
    EXPECT_EQ(c.txtWParamInx->text(), QStringLiteral("?pasted"));
    EXPECT_EQ(fProgress::loaded(), nullptr);

    // Alt+H on the Monitor tab opens the Help menu, not the far-away Hide button.
    c.TabOptions->setCurrentIndex(0);
    c.cmbSelMonitor->setFocus();
    // Being disabled is what keeps the hidden frame's Alt+H from competing with the Help menu: a
    // disabled button does not answer its mnemonic.
    EXPECT_FALSE(c.fmeStateWord->isEnabled());
    auto *helpMenu = window.findChild<QMenu *>(QStringLiteral("mnuHelpMenu"));
    ASSERT_NE(helpMenu, nullptr);
    QTest::keyClick(c.cmbSelMonitor, Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(helpMenu->isVisible());
    EXPECT_FALSE(c.cmdHide->hasFocus());
    // An open popup takes the keyboard and mouse, so it must not stay up for the rest of the test.
    helpMenu->close();

    // Moved into sight, the frame works again; its lists still wait out of sight.
    c.fmeStateWord->move(c.fmeMonitor->pos());
    EXPECT_TRUE(c.fmeStateWord->isEnabled());
    EXPECT_TRUE(c.cmdHide->isEnabled());
    EXPECT_FALSE(c.lstState[0]->isEnabled());
    // The list is placed inside the frame, in the frame's own coordinates; being in sight there is
    // enough to enable it.
    c.lstState[0]->move(twipsToPixelsX(120), twipsToPixelsY(240));
    EXPECT_TRUE(c.lstState[0]->isEnabled());
    // Enabling follows the position both ways, so moving the frame out again disables it without
    // any other call.
    c.fmeStateWord->move(-10000, c.fmeStateWord->y());
    EXPECT_FALSE(c.fmeStateWord->isEnabled());
}

// Closing hides the drive window and unloads the others, whereas destroying it, as in the unload
// test for the Help menu, also clears fMain::loaded().
TEST_F(MainWindowTest, CloseBoxUnloadsTheOtherWindowsAndTheDriveWindowStaysLoaded)
{
    fMain window;
    window.show();
    window.smnuHelp_Click(2);
    ASSERT_NE(fProgress::loaded(), nullptr);
    EXPECT_TRUE(fProgress::loaded()->isVisible());
    EXPECT_EQ(prompt.busyDepth, 1);

    // close() returns true only when the window accepted the close event.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(fProgress::loaded(), nullptr);
    EXPECT_EQ(prompt.busyDepth, 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(fMain::loaded(), &window);
    EXPECT_TRUE(prompt.messages.isEmpty());
}

// Records what the tab change asks of the later parts.
class RecordingMain : public fMain
{
public:
    // The calls in the order they came; the tests compare the whole list, so an extra call fails
    // as well as a missing one.
    QStringList calls;
    // The base method is not called, so the monitoring state does not change and a request is only
    // noted down.
    void setMonitorEnabled(bool enabled) override
    {
        calls.append(enabled ? QStringLiteral("monitor on") : QStringLiteral("monitor off"));
    }
    bool LoadConfigTab() override
    {
        calls.append(QStringLiteral("config"));
        return true;
    }
    void LoadSetupTab() override { calls.append(QStringLiteral("setup")); }
};

TEST_F(MainWindowTest, TabChangesSwitchMonitoringAndRefreshTheTab)
{
    // Virtual calls made in fMain's constructor do not reach these overrides, so the list is still
    // empty when the first tab change comes.
    RecordingMain window;
    const fMain::Controls &c = window.controls();
    EXPECT_EQ(c.TabOptions->currentIndex(), 0);

    c.smnuVSD[1]->trigger();
    EXPECT_EQ(c.TabOptions->currentIndex(), 1);
    // Monitoring is switched off before the new tab loads, and the comparison fixes that order.
    EXPECT_EQ(window.calls, QStringList({QStringLiteral("monitor off"), QStringLiteral("config")}));
    window.calls.clear();

    window.smnuVSD_Click(1); // the current tab again: nothing
    EXPECT_TRUE(window.calls.isEmpty());

    c.TabOptions->setCurrentIndex(2); // a click on the tab
    EXPECT_EQ(window.calls, QStringList({QStringLiteral("monitor off"), QStringLiteral("setup")}));
    window.calls.clear();

    // The way back to the Monitor tab only switches monitoring on; no other tab is loaded.
    window.smnuVSD_Click(0);
    EXPECT_EQ(window.calls, QStringList({QStringLiteral("monitor on")}));
}

TEST_F(MainWindowTest, ObjectServerControlSitsOnTheWindow)
{
    fMain window;
    EXPECT_EQ(window.drosselOS(), nullptr);
    // A QPointer turns null when its object is deleted, which is how the test sees that the window
    // destroyed its own control.
    QPointer<FakeObjectServer> server = new FakeObjectServer;
    window.setDrosselOS(server);
    EXPECT_EQ(window.drosselOS(), server.data());
    EXPECT_EQ(server->parent(), &window);
    window.setDrosselOS(nullptr);
    EXPECT_TRUE(server.isNull());

    QObject holder; // someone else's control: not taken over
    // A control that already has a parent stays with it: the window uses it, but neither reparents
    // nor deletes it.
    auto *held = new FakeObjectServer;
    held->setParent(&holder);
    window.setDrosselOS(held);
    EXPECT_EQ(held->parent(), &holder);
    // Detaches the control before the holder goes; the holder is declared after the window and is
    // therefore destroyed first.
    window.setDrosselOS(nullptr);
    EXPECT_EQ(holder.children().size(), 1);
}

} // namespace
