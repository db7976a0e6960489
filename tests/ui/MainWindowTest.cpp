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
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// The caption of a control with a Tag, whatever its kind.
QString captionOf(const QObject *control)
{
    if (auto *frame = qobject_cast<const QGroupBox *>(control))
        return frame->title();
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    return QString();
}

class MainWindowTest : public ::testing::Test
{
protected:
    ScriptedPrompt prompt;
};

TEST_F(MainWindowTest, LoadGivesEveryTaggedControlItsTextAndMenusTheirCaptions)
{
    fMain window;
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Variable Speed Drive plug-in"));

    int tagged = 0;
    for (QObject *control : window.allControls()) {
        const auto id = textId(tagOf(control));
        if (!id || qobject_cast<QLineEdit *>(control))
            continue;
        ++tagged;
        EXPECT_EQ(captionOf(control), LoadJoinedResString(*id))
            << control->objectName().toStdString();
    }
    EXPECT_GT(tagged, 40);

    const fMain::Controls &c = window.controls();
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
    EXPECT_NE(c.smnuDevice[1]->menu(), nullptr);
    EXPECT_TRUE(c.smnuDevice[2]->isSeparator());
    EXPECT_TRUE(c.smnuHelp[1]->isSeparator());

    EXPECT_EQ(c.TabOptions->count(), 3);
    EXPECT_EQ(c.TabOptions->tabText(0), QStringLiteral("&Monitor"));
    EXPECT_EQ(c.TabOptions->tabText(1), QStringLiteral("&General Configuration"));
    EXPECT_EQ(c.TabOptions->tabText(2), QStringLiteral("&Setup"));

    // The setup tab shows the first family's parameter numbers.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.lblParameter[i]->text(), QString::number(102 + i));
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
        QAbstractItemModelTester tester(bits);
        ASSERT_EQ(bits->rowCount(), 16) << list;
        EXPECT_EQ(bits->columnKey(), QStringLiteral("Status"));
        EXPECT_EQ(bits->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Status"));
        for (int b = 0; b < 16; ++b) {
            EXPECT_EQ(bits->rowKey(b), QStringLiteral("bit%1").arg(b));
            EXPECT_EQ(bits->text(b), ResourceTexts::text(10000 + 100 * list + b));
            EXPECT_EQ(bits->pictureKey(b), QStringLiteral("LED_OFF"));
        }
        EXPECT_EQ(c.lstState[list]->columnWidth(), c.lstState[list]->width() - twipsToPixelsX(200));
        EXPECT_FALSE(c.ledState[list]->isOn());
    }
    EXPECT_EQ(window.stateBits(0)->text(13), QStringLiteral("Running"));
    EXPECT_EQ(window.stateBits(5)->text(0), QStringLiteral("Digital Input 33"));

    EXPECT_FALSE(window.state().bOnline);
    EXPECT_FALSE(window.state().bMonitorEnabled);
    EXPECT_FALSE(window.state().bDriveReady);

    EXPECT_EQ(window.logModel()->columnCount(), 1);
    EXPECT_EQ(window.logModel()->columnKey(), QStringLiteral("LOG"));
    EXPECT_EQ(window.logModel()->rowCount(), 0);
    EXPECT_EQ(c.lstLog->columnWidth(), c.lstLog->width() - twipsToPixelsX(200));

    EXPECT_EQ(window.panelKeys(), QStringList({QStringLiteral("DEVICE"), QStringLiteral("STATE"),
                                               QStringLiteral("MONITOR")}));
    for (const QString &key : window.panelKeys())
        EXPECT_TRUE(window.statusPanel(key)->text().isEmpty());
    EXPECT_EQ(window.statusPanel(QStringLiteral("STATE"))->minimumWidth(), twipsToPixelsX(2000.12));
    window.show();
    window.setPanelText(QStringLiteral("STATE"), QString(60, u'W'));
    window.setPanelText(QStringLiteral("DEVICE"), QStringLiteral("Net/Sys/Dev"));
    QCoreApplication::processEvents();
    // STATE widens to its text; DEVICE takes the rest.
    EXPECT_GT(window.statusPanel(QStringLiteral("STATE"))->width(), twipsToPixelsX(2000.12));
    EXPECT_EQ(window.statusPanel(QStringLiteral("DEVICE"))->text(), QStringLiteral("Net/Sys/Dev"));

    ASSERT_EQ(c.chartMonitor->channelCount(), 1);
    EXPECT_EQ(c.chartMonitor->channelName(0), QStringLiteral("Speed (%)"));
    EXPECT_EQ(c.chartMonitor->channelColor(0), QColor(255, 0, 0));
}

TEST_F(MainWindowTest, ControlsCarryTheirDesignNamesPlacesAndStartValues)
{
    fMain window;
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
    ScopedTexts texts;
    texts.remove(1001);
    fMain window;
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].title, QStringLiteral("Form Load"));
    EXPECT_EQ(prompt.messages[0].icon, Prompt::Icon::Critical);
    EXPECT_TRUE(prompt.messages[0].text.contains(QStringLiteral("1001")));
    // Steps after the tab captions did not run; the window stays loaded.
    EXPECT_EQ(window.logModel()->columnCount(), 0);
    EXPECT_TRUE(window.panelKeys().isEmpty());
    EXPECT_EQ(window.controls().chartMonitor->channelCount(), 0);
    EXPECT_EQ(fMain::loaded(), &window);
}

TEST_F(MainWindowTest, MissingBitNameStopsThatListOnlyAndTheLoadGoesOn)
{
    ScopedTexts texts;
    texts.remove(10205);
    fMain window;
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].title, QStringLiteral("LoadStateBitItems"));
    EXPECT_EQ(prompt.messages[0].icon, Prompt::Icon::Critical);
    EXPECT_EQ(window.stateBits(2)->rowCount(), 5);
    EXPECT_EQ(window.stateBits(3)->rowCount(), 16);
    EXPECT_EQ(window.controls().chartMonitor->channelCount(), 1);
}

// Records what the tab change asks of the later parts.
class RecordingMain : public fMain
{
public:
    QStringList calls;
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
    RecordingMain window;
    const fMain::Controls &c = window.controls();
    EXPECT_EQ(c.TabOptions->currentIndex(), 0);

    c.smnuVSD[1]->trigger();
    EXPECT_EQ(c.TabOptions->currentIndex(), 1);
    EXPECT_EQ(window.calls, QStringList({QStringLiteral("monitor off"), QStringLiteral("config")}));
    window.calls.clear();

    window.smnuVSD_Click(1); // the current tab again: nothing
    EXPECT_TRUE(window.calls.isEmpty());

    c.TabOptions->setCurrentIndex(2); // a click on the tab
    EXPECT_EQ(window.calls, QStringList({QStringLiteral("monitor off"), QStringLiteral("setup")}));
    window.calls.clear();

    window.smnuVSD_Click(0);
    EXPECT_EQ(window.calls, QStringList({QStringLiteral("monitor on")}));
}

TEST_F(MainWindowTest, ObjectServerControlSitsOnTheWindow)
{
    fMain window;
    EXPECT_EQ(window.drosselOS(), nullptr);
    QPointer<FakeObjectServer> server = new FakeObjectServer;
    window.setDrosselOS(server);
    EXPECT_EQ(window.drosselOS(), server.data());
    EXPECT_EQ(server->parent(), &window);
    window.setDrosselOS(nullptr);
    EXPECT_TRUE(server.isNull());

    QObject holder; // someone else's control: not taken over
    auto *held = new FakeObjectServer;
    held->setParent(&holder);
    window.setDrosselOS(held);
    EXPECT_EQ(held->parent(), &holder);
    window.setDrosselOS(nullptr);
    EXPECT_EQ(holder.children().size(), 1);
}

} // namespace
