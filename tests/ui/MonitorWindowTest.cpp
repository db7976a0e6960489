/*
 * Runs the drive window on drives of a simulated network and checks its readouts, lamps, chart,
 * log and status bar. The fixture's open() hands the network's object server to the window,
 * configures one drive and marks the length of the log, so that the row helpers see later rows
 * only. Updates come either from simulated time passing in net.run() or from direct calls of
 * drosselOS_VariableUpdated() with a tag and a text. Tags 600 to 605 stand for the six status
 * words, 606 for the speed and 650 for the optional variable. SimFaults makes chosen calls fail,
 * and the closing test works on a StripChart alone.
 */
#include "TestSupport.h"

#include "ActivityLogModel.h"
#include "CircularLed.h"
#include "CommandTable.h"
#include "KeyedListModel.h"
#include "LedSwitch.h"
#include "NetDbTool.h"
#include "NetsimFixture.h"
#include "PlugInState.h"
#include "Prompt.h"
#include "ResourceTexts.h"
#include "RotaryKnob.h"
#include "SevenSegmentDisplay.h"
#include "SimFaults.h"
#include "StripChart.h"
#include "UiTestSupport.h"
#include "UniformListView.h"
#include "fAma.h"
#include "fMain.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A status word with all sixteen bits clear, one field for each bit.
const QString kZeros = QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");

// The drive window on a drive of the simulated demo network, with the network's
// system as the plug-in's open system.
class MonitorWindowTest : public ::testing::Test
{
protected:
    // The window goes first, and with it the object server it took over. PlugInState belongs to
    // the process, so its reference to the system would otherwise reach into the next test.
    void TearDown() override
    {
        window.reset();
        PlugInState::process().oSystem.reset();
    }

    // Opens the window on the device's block as a director's Configure does.
    fMain &open(const QString &device)
    {
        FillCommandTable();
        window = std::make_unique<fMain>();
        // The plain pointer must be fetched before release() empties the owning one. From then on
        // the window owns the server, and this pointer is good only while the window lives.
        server = net.server.get();
        window->setDrosselOS(net.server.release());
        // The open system must be in place before the command is processed, as it is when a host
        // has a system open.
        PlugInState::process().oSystem = net.system;
        window->ProcessFendixObjectCommand(net.block(device), 13);
        EXPECT_TRUE(window->driveContext().bDriveReady);
        // Configure ends on the configuration tab, whose load logs its reads; the
        // rows below count from here.
        logMark = window->logModel()->rowCount();
        return *window;
    }

    // Runs the network database tool inside the test process, on the folder of the simulated
    // network. Output and errors go to the same text, which is printed when the tool does not
    // return 0.
    void tool(const QStringList &args)
    {
        QString output;
        QTextStream out(&output);
        ASSERT_EQ(runNetDbTool(QStringList{QStringLiteral("--dir"), net.folder} + args, out, out),
                  0)
            << output.toStdString();
    }

    // Row 0 of the result is the first row written after open(); logPicture() counts in the same
    // way.
    QStringList logRows() const
    {
        QStringList rows;
        for (int row = logMark; row < window->logModel()->rowCount(); ++row)
            rows.append(window->logModel()->index(row, 0).data().toString());
        return rows;
    }
    int logCount() const { return window->logModel()->rowCount() - logMark; }
    ActivityLogModel::Picture logPicture(int row) const
    {
        return window->logModel()->picture(logMark + row);
    }
    QString panel(const char *key) const
    {
        return window->statusPanel(QString::fromLatin1(key))->text();
    }
    QString picture(int list, int bit) const { return window->stateBits(list)->pictureKey(bit); }
    // The two drive families take different start texts: names beginning with QX get the numeric
    // pair, the others the named state.
    void startMotor(const QString &device)
    {
        net.driveVariable(device, QStringLiteral("nviStartStop"))
            ->setValue(device.startsWith(QStringLiteral("QX")) ? QStringLiteral("1,1 1")
                                                               : QStringLiteral("ST_ON"));
    }

    ScriptedPrompt prompt;
    // Declared before the window, so the network is still there when the window is destroyed.
    NetsimFixture net{QStringLiteral("monitor")};
    ObjectServer *server = nullptr;
    std::unique_ptr<fMain> window;
    // Number of log rows that open() left behind; the row helpers start counting from it.
    int logMark = 0;
};

TEST_F(MonitorWindowTest, StatusWordsOfARunningDriveLightLedsLabelsAndBits)
{
    fMain &w = open(QStringLiteral("RZT1"));
    const fMain::Controls &c = w.controls();
    // Going to the Monitor tab is what switches monitoring on, and without it the drive's values
    // would not reach the lamps.
    c.TabOptions->setCurrentIndex(0);
    ASSERT_TRUE(w.MonitorEnabled());
    startMotor(QStringLiteral("RZT1"));
    // Five seconds of simulated time, enough for the drive to start and its speed to settle.
    net.run(5000);

    // nvoDrvStatus: the fourteenth field, bit 13, is "Running".
    EXPECT_EQ(picture(0, 13), QStringLiteral("LED_ON"));
    EXPECT_EQ(c.lblState[0]->text(), QStringLiteral("Running"));
    EXPECT_TRUE(c.ledState[0]->isOn());
    // nvoStatusword's lowest set bit is "Control Ready".
    EXPECT_EQ(c.lblState[1]->text(), QStringLiteral("Control Ready"));
    EXPECT_FALSE(c.ledState[2]->isOn());
    EXPECT_EQ(c.lblState[2]->text(), QStringLiteral("<< Details"));
    // The speed has ramped to the reference the drive was given (0 %).
    EXPECT_EQ(c.txtSpeed->shownText(), QStringLiteral("0.000"));

    // A trip lights the alarm word's LED with the tripped bit's name.
    simFaultsOf(*server)->tripDrive(QStringLiteral("Drives/RZT1"), 8);
    net.run(100);
    EXPECT_TRUE(c.ledState[2]->isOn());
    EXPECT_EQ(c.lblState[2]->text(), QStringLiteral("Over Current"));
    EXPECT_EQ(picture(2, 8), QStringLiteral("LED_ON"));
    EXPECT_EQ(c.lblState[0]->text(), QStringLiteral("Alarm"));
}

TEST_F(MonitorWindowTest, StatusWordTextsDecodeByTheTokenRules)
{
    fMain &w = open(QStringLiteral("RZT1"));
    const fMain::Controls &c = w.controls();
    // One status text for each row, with the label, the lamp and the number of set bits it must
    // produce. Commas and blanks both separate fields.
    const struct
    {
        qint32 tag;
        const char *value;
        const char *label;
        bool lit;
        int setBits;
    } cases[] = {
        {600, "0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0", "Running", true, 1},
        {600, "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "<< Details", false, 0},
        {601, "0,0,0,1,0,0,0,1,0,0,0,0,0,0,0,0", "Alarm", true, 2},
        // Fewer than sixteen: the missing ones count as set.
        {603, "0 0 0 0 0 0 0 0 0 0 0 0 0 0", "Input Phase Loss", true, 2},
        // More than sixteen: the rest is ignored.
        {605, "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1", "<< Details", false, 0},
    };
    for (const auto &k : cases) {
        // The last digit of the tag is the index of the list: 603 belongs to list 3.
        const int list = k.tag - 600;
        w.drosselOS_VariableUpdated(k.tag, QString::fromLatin1(k.value));
        EXPECT_EQ(c.lblState[list]->text(), QString::fromLatin1(k.label)) << k.value;
        EXPECT_EQ(c.ledState[list]->isOn(), k.lit) << k.value;
        int set = 0;
        for (int b = 0; b < 16; ++b)
            set += picture(list, b) == QStringLiteral("LED_ON");
        EXPECT_EQ(set, k.setBits) << k.value;
    }
    // The later cases went to other lists, so list 1 still shows its own two bits.
    EXPECT_EQ(picture(1, 3), QStringLiteral("LED_ON"));
    EXPECT_EQ(picture(1, 7), QStringLiteral("LED_ON"));
    EXPECT_EQ(logCount(), 0);
}

TEST_F(MonitorWindowTest, OutsideTextsOfAnySizeAndTagsOfAnyValue)
{
    fMain &w = open(QStringLiteral("RZT1"));
    const fMain::Controls &c = w.controls();
    // The 1 comes after 500000 zeros, far behind the sixteenth field, so the word counts as clear.
    QString huge = QStringLiteral("0,").repeated(500000) + QStringLiteral("1");
    EXPECT_TRUE(w.ShowStatusWord(huge, 0));
    EXPECT_EQ(c.lblState[0]->text(), QStringLiteral("<< Details"));
    huge = QString(200000, QChar(0)) + QStringLiteral(",x");
    EXPECT_TRUE(w.ShowStatusWord(huge, 4));
    EXPECT_EQ(c.lblState[4]->text(), QStringLiteral("Autoramping"));
    // The lists run from 0 to 5, so index 6 is refused; the call returns false and leaves the
    // "Subscript out of range" row expected below.
    EXPECT_FALSE(w.ShowStatusWord(kZeros, 6));
    // None of these tags has a readout: 599 and 651 lie just outside the used values, and the
    // limits test the ends of the type. None of them may add a row, whatever the size of the text.
    for (qint32 tag :
         {std::numeric_limits<qint32>::min(), -1, 0, 599, 651, std::numeric_limits<qint32>::max()})
        w.drosselOS_VariableUpdated(tag, huge);
    // Samples reach the conversion to 32 bits only while the chart is running.
    w.StartChart();
    // 1e308 is a valid double but no 32-bit number. 2147483647.49 rounds down to the largest one
    // and is still accepted.
    for (const char *value : {"1e308", "-2147483648.5", "2147483647.49"})
        w.drosselOS_VariableUpdated(606, QString::fromLatin1(value));
    // Only a value beyond 32 bits is a row; -2147483648.5 rounds to the even end.
    EXPECT_EQ(logRows(),
              (QStringList{QStringLiteral("Subscript out of range"), QStringLiteral("1e308")}));
    // The first value holds until the second: a step of two slots at its time.
    ASSERT_EQ(c.chartMonitor->slotCount(), 3);
    EXPECT_EQ(c.chartMonitor->channelValue(0, 0), -2147483648.0);
    EXPECT_EQ(c.chartMonitor->channelValue(0, 1), -2147483648.0);
    EXPECT_EQ(c.chartMonitor->channelValue(0, 2), 2147483647.0);
}

TEST_F(MonitorWindowTest, DetailFrameShowsTheClickedLedsListUntilHidden)
{
    fMain &w = open(QStringLiteral("RZT1"));
    const fMain::Controls &c = w.controls();
    EXPECT_LT(c.fmeStateWord->x(), 0);
    // Emits the lamp's signal, while the next line calls the handler directly. The second click
    // comes with the frame already open and must swap the list rather than add one.
    c.ledState[2]->clicked();
    w.ledState_Click(3);
    EXPECT_GE(c.fmeStateWord->x(), 0);
    EXPECT_EQ(c.fmeStateWord->pos(), c.fmeMonitor->pos());
    EXPECT_EQ(c.fmeStateWord->title(), QStringLiteral("nvoWarning1"));
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(c.lstState[k]->x() >= 0, k == 3) << k;
    // The frame covers what lies beneath it; its list uses the frame's width, and a
    // name cut at the list's edge is read whole in its tip.
    EXPECT_TRUE(c.fmeStateWord->autoFillBackground());
    // Up to eight pixels may be lost to margins.
    EXPECT_GE(c.lstState[3]->width(), c.fmeStateWord->contentsRect().width() - 8);
    EXPECT_LE(c.lstState[3]->geometry().right(), c.fmeStateWord->contentsRect().right());
    const QModelIndex name = c.lstState[1]->model()->index(2, 0);
    EXPECT_EQ(name.data(Qt::ToolTipRole).toString(), QStringLiteral("Safety Interlock Closed"));
    c.cmdHide->click();
    EXPECT_LT(c.fmeStateWord->x(), 0);
    // The keyboard opens it too.
    QTest::keyClick(c.ledState[5], Qt::Key_Space);
    EXPECT_EQ(c.fmeStateWord->title(), QStringLiteral("nvoDigitlInput"));
    EXPECT_GE(c.lstState[5]->x(), 0);
    EXPECT_EQ(c.ledState[5]->accessibleName(), QStringLiteral("nvoDigitlInput"));
    c.cmdHide->click();
    // Hiding moves the lists away again as well as the frame, so the next click starts with none
    // in sight.
    for (int k = 0; k < 6; ++k)
        EXPECT_LT(c.lstState[k]->x(), 0) << k;
}

TEST_F(MonitorWindowTest, ReadoutsShowNumbersAndLogWhatIsNone)
{
    fMain &w = open(QStringLiteral("RZT1"));
    const fMain::Controls &c = w.controls();
    w.drosselOS_VariableUpdated(606, QStringLiteral("47.5"));
    // The speed is shown with three decimals, while the optional value keeps the digits it came
    // with.
    EXPECT_EQ(c.txtSpeed->shownText(), QStringLiteral("47.500"));
    w.drosselOS_VariableUpdated(650, QStringLiteral("12.4"));
    EXPECT_EQ(c.txtOptional->shownText(), QStringLiteral("12.4"));
    w.drosselOS_VariableUpdated(606, QStringLiteral("fast"));
    // 1e999 is beyond the range of a double, so it is treated like a word and goes to the log.
    w.drosselOS_VariableUpdated(650, QStringLiteral("1e999"));
    // Tag 651 belongs to no readout; its text is dropped and not logged.
    w.drosselOS_VariableUpdated(651, QStringLiteral("ignored"));
    EXPECT_EQ(logRows(), (QStringList{QStringLiteral("fast"), QStringLiteral("1e999")}));
    EXPECT_EQ(logPicture(0), ActivityLogModel::Picture::ResponseOK);
    // A text that is no number leaves the last good reading in place.
    EXPECT_EQ(c.txtSpeed->shownText(), QStringLiteral("47.500"));
}

TEST_F(MonitorWindowTest, MonitoringFollowsTheTabsOnlyWhileOnline)
{
    fMain &w = open(QStringLiteral("RZT1"));
    const fMain::Controls &c = w.controls();
    const DriveContext &d = w.driveContext();
    c.TabOptions->setCurrentIndex(0);
    EXPECT_TRUE(w.MonitorEnabled());
    // Holds pointers to the handles, so that both loops below read each variable's tag as it is at
    // that moment.
    const std::pair<const Ref<NetworkVariable> *, qint32> tags[] = {
        {&d.oNvoOutputPcnt, 606}, {&d.oNvoDrvStatus, 600}, {&d.oNvoStatusword, 601},
        {&d.oNvoAlarmword, 602},  {&d.oNvoWarning1, 603},  {&d.oNvoWarning2, 604},
        {&d.oNvoDigitlInput, 605}};
    for (const auto &[handle, tag] : tags)
        EXPECT_EQ((*handle)->updateTag(), tag);
    // The tags are changed as a group, and the group must be closed again when the change is done.
    EXPECT_FALSE(net.system->groupingFlag());
    c.TabOptions->setCurrentIndex(2);
    EXPECT_FALSE(w.MonitorEnabled());
    // The status word, the alarms and the warnings report on every tab: the status bar
    // names a trip wherever the operator is.
    for (const auto &[handle, tag] : tags) {
        const bool everyTab = tag == 600 || tag == 602 || tag == 603;
        EXPECT_EQ((*handle)->updateTag(), everyTab ? tag : 0) << tag;
    }

    // Offline, the Monitor tab sends nothing, and the request is remembered.
    w.smnuManage_Click(1);
    EXPECT_FALSE(d.bOnline);
    c.TabOptions->setCurrentIndex(0);
    EXPECT_FALSE(w.MonitorEnabled());
    EXPECT_EQ(d.oNvoOutputPcnt->updateTag(), 0);
    w.smnuManage_Click(0);
    ASSERT_TRUE(d.bOnline);
    // The tab change made offline already left this request behind, so asking for the same state
    // again does nothing, although the drive is online now.
    w.setMonitorEnabled(true);
    EXPECT_FALSE(w.MonitorEnabled());
    EXPECT_EQ(d.oNvoOutputPcnt->updateTag(), 0);
    // The next tab change starts it.
    c.TabOptions->setCurrentIndex(1);
    // Leaving the tab asks for monitoring off, so coming back is a new request and sets the tags.
    c.TabOptions->setCurrentIndex(0);
    EXPECT_TRUE(w.MonitorEnabled());
    EXPECT_EQ(d.oNvoOutputPcnt->updateTag(), 606);
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(MonitorWindowTest, QxDriveGetsFiveTags)
{
    fMain &w = open(QStringLiteral("QX1"));
    const DriveContext &d = w.driveContext();
    w.controls().TabOptions->setCurrentIndex(0);
    EXPECT_TRUE(w.MonitorEnabled());
    // This family has a single warning variable; it sits in the first warning handle and reports
    // with the same tag, 603.
    EXPECT_EQ(d.oNvoWarning1->name(), QStringLiteral("nvoWarning"));
    EXPECT_EQ(d.oNvoWarning1->updateTag(), 603);
    EXPECT_EQ(d.oNvoOutputPcnt->updateTag(), 606);
    // Handles without a variable stay empty and must be passed over: five of the seven tags
    // remain, and no message appears.
    EXPECT_FALSE(d.oNvoWarning2);
    EXPECT_FALSE(d.oNvoDigitlInput);
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(MonitorWindowTest, FailedTagChangeKeepsTheRequestOpenAndClosesTheGroup)
{
    fMain &w = open(QStringLiteral("RZT1"));
    // The last argument makes the fault strike once, so the second attempt further down can
    // succeed.
    simFaultsOf(*server)->failCall(QStringLiteral("Drives/RZT1"), SimFaults::Call::UpdateTag, 4100,
                                   QStringLiteral("Tag refused"), 1);
    w.controls().TabOptions->setCurrentIndex(0);
    EXPECT_FALSE(w.MonitorEnabled());
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].text, QStringLiteral("Tag refused"));
    EXPECT_EQ(prompt.messages[0].title, QStringLiteral("Variable Speed Drive plug-in"));
    EXPECT_EQ(prompt.messages[0].icon, Prompt::Icon::Critical);
    // The failure comes in the middle of the grouped change; the group must be closed on that way
    // out as well, or it would stay open for the whole system.
    EXPECT_FALSE(net.system->groupingFlag());
    // The same request again succeeds.
    w.setMonitorEnabled(true);
    // The failed request was not remembered as done, so the same call is carried out again instead
    // of being ignored.
    EXPECT_TRUE(w.MonitorEnabled());
}

TEST_F(MonitorWindowTest, ChartRecordsOnlyWhileStartedRoundingHalvesToEven)
{
    fMain &w = open(QStringLiteral("RZT1"));
    StripChart *chart = w.controls().chartMonitor;
    // The chart has not been started, so the value reaches the readout but makes no slot.
    w.drosselOS_VariableUpdated(606, QStringLiteral("30"));
    EXPECT_EQ(chart->slotCount(), 0);

    w.StartChart();
    EXPECT_TRUE(chart->autoScale());
    // Time counts from StartChart() in milliseconds, so the next sample lies at 1.5 s.
    net.run(1500);
    w.drosselOS_VariableUpdated(606, QStringLiteral("47.5"));
    net.run(500);
    w.drosselOS_VariableUpdated(606, QStringLiteral("46.5"));
    // 48 holds until 46 comes: the line steps at 2.0 s rather than sloping from 1.5 s.
    ASSERT_EQ(chart->slotCount(), 3);
    EXPECT_DOUBLE_EQ(chart->slotTime(0), 1.5);
    EXPECT_DOUBLE_EQ(chart->slotTime(1), 2.0);
    EXPECT_DOUBLE_EQ(chart->slotTime(2), 2.0);
    // 47.5 and 46.5 lie halfway between whole numbers and go to the even neighbour, 48 and 46.
    EXPECT_EQ(chart->channelValue(0, 0), 48.0);
    EXPECT_EQ(chart->channelValue(0, 1), 48.0);
    EXPECT_EQ(chart->channelValue(0, 2), 46.0);
    // The same value again adds no step.
    w.drosselOS_VariableUpdated(606, QStringLiteral("46"));
    // One slot more, not two: a holding slot is added only when the value changes.
    EXPECT_EQ(chart->slotCount(), 4);

    // The optional variable is not charted while the speed is.
    w.drosselOS_VariableUpdated(650, QStringLiteral("10"));
    EXPECT_EQ(chart->slotCount(), 4);

    w.StopChart();
    // After the stop the slots stay as they are; the readout still takes new values.
    w.drosselOS_VariableUpdated(606, QStringLiteral("20"));
    EXPECT_EQ(chart->slotCount(), 4);
    EXPECT_EQ(logCount(), 0);
}

TEST_F(MonitorWindowTest, ChartOverflowsAreErrorRows)
{
    fMain &w = open(QStringLiteral("RZT1"));
    StripChart *chart = w.controls().chartMonitor;
    w.StartChart();
    // A start half the tick's range away: the 32-bit difference overflows.
    w.driveContext().lChartStart ^= qint32(0x80000000u);
    w.AddChartSample(5);
    EXPECT_EQ(chart->slotCount(), 0);
    // Puts the start right again, so the next two overflows can come only from the number of
    // slots.
    w.ResetChartClock();
    // A signed 16-bit number ends at 32767, so 32768 slots are already too many for a further
    // sample.
    for (int slot = 0; slot < 32768; ++slot)
        chart->appendTimeSlot(0.0);
    w.AddChartSample(7);
    w.AddChartSample(8);
    // One row from the clock and one from each of the two samples on the full chart.
    EXPECT_EQ(logRows(), QStringList(3, QStringLiteral("Overflow")));
    EXPECT_EQ(logPicture(0), ActivityLogModel::Picture::ResponseError);
}

TEST_F(MonitorWindowTest, OptionalChannelAndChartOptions)
{
    fMain &w = open(QStringLiteral("RZT1"));
    const fMain::Controls &c = w.controls();
    StripChart *chart = c.chartMonitor;
    EXPECT_EQ(c.optChartNv[1]->text(), QStringLiteral("Channel Disabled"));
    EXPECT_FALSE(c.optChartNv[1]->isEnabled());

    // Another variable while the speed is charted: caption only.
    c.cmbSelMonitor->setCurrentIndex(1);
    const Ref<NetworkVariable> hz =
        net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nvoOutputHz"));
    EXPECT_EQ(hz->updateTag(), 650);
    // The caption is the variable's name without its nvo prefix.
    EXPECT_EQ(c.optChartNv[1]->text(), QStringLiteral("OutputHz"));
    EXPECT_TRUE(c.optChartNv[1]->isEnabled());
    EXPECT_EQ(chart->channelName(0), QStringLiteral("Speed (%)"));

    c.optChartNv[1]->click();
    ASSERT_EQ(chart->channelCount(), 1);
    EXPECT_EQ(chart->channelName(0), QStringLiteral("OutputHz"));
    EXPECT_EQ(chart->channelColor(0), QColor(128, 255, 255));
    w.StartChart();
    w.drosselOS_VariableUpdated(650, QStringLiteral("25.5"));
    w.drosselOS_VariableUpdated(606, QStringLiteral("40"));
    // Only one slot: while the optional variable is charted, the speed update does not count.
    ASSERT_EQ(chart->slotCount(), 1);
    // 25.5 also goes to the even side, here upwards to 26.
    EXPECT_EQ(chart->channelValue(0, 0), 26.0);

    // Another variable while the optional one is charted: a new cyan channel.
    c.cmbSelMonitor->setCurrentIndex(2);
    // The old variable must give up tag 650 before the new one takes it; otherwise both would
    // report as the optional value.
    EXPECT_EQ(hz->updateTag(), 0);
    EXPECT_EQ(chart->channelName(0), QStringLiteral("DrvCurnt"));
    // The recorded slots belonged to the other variable, so the new channel starts empty.
    EXPECT_EQ(chart->slotCount(), 0);

    // "Channel Off" brings the speed back in red.
    c.cmbSelMonitor->setCurrentIndex(0);
    EXPECT_TRUE(c.optChartNv[0]->isChecked());
    EXPECT_FALSE(c.optChartNv[1]->isEnabled());
    EXPECT_EQ(c.optChartNv[1]->text(), QStringLiteral("Channel Disabled"));
    ASSERT_EQ(chart->channelCount(), 1);
    EXPECT_EQ(chart->channelName(0), QStringLiteral("Speed (%)"));
    EXPECT_EQ(chart->channelColor(0), QColor(255, 0, 0));
    EXPECT_EQ(net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nvoDrvCurnt"))->updateTag(),
              0);
    EXPECT_FALSE(w.driveContext().oNvoOptional);

    // When the monitored variable cannot be let go, the list shows it again.
    c.cmbSelMonitor->setCurrentIndex(1);
    // The refused call is the one that clears the tag of nvoOutputHz, so the change fails before
    // another variable is attached.
    simFaultsOf(*server)->failCall(QStringLiteral("Drives/RZT1"), SimFaults::Call::UpdateTag, 4101,
                                   QStringLiteral("Tag refused"), 1);
    c.cmbSelMonitor->setCurrentIndex(3);
    EXPECT_EQ(c.cmbSelMonitor->currentIndex(), 1);
    EXPECT_EQ(c.cmbSelMonitor->currentText(), QStringLiteral("nvoOutputHz"));
    EXPECT_EQ(hz->updateTag(), 650);
    EXPECT_EQ(c.optChartNv[1]->text(), QStringLiteral("OutputHz"));
    // The list, the caption, the tag and the stored index must all still name the old variable, or
    // the next change would let go of the wrong one.
    EXPECT_EQ(w.driveContext().iOptChannel, 1);
    EXPECT_EQ(logRows().last(), QStringLiteral("Tag refused"));
}

TEST_F(MonitorWindowTest, DeviceStatesSetPanelsAndControls)
{
    // Each row gives the database changes to make first, the drive to open, the expected state
    // text and whether the drive counts as online. The expected texts end in a blank.
    const struct
    {
        QStringList setUp;
        const char *device;
        const char *state;
        bool online;
    } cases[] = {
        {{}, "RZT1", "Cnfg Online ", true},
        {{}, "RZT2", "Soft Offline ", false},
        {{}, "QX2", "Not Commissioned yet ", false},
        {{QStringLiteral("set-state"), QStringLiteral("Demo"), QStringLiteral("Drives/RZT1"),
          QStringLiteral("5")},
         "RZT1",
         "? ",
         false},
        {{QStringLiteral("set-mode"), QStringLiteral("Demo"), QStringLiteral("off-net")},
         "RZT1",
         "Offnet ",
         false},
    };
    for (const auto &k : cases) {
        // The database is changed before open(), because configuring the drive is what reads its
        // state.
        if (!k.setUp.isEmpty())
            tool(k.setUp);
        fMain &w = open(QString::fromLatin1(k.device));
        const fMain::Controls &c = w.controls();
        EXPECT_EQ(panel("STATE"), QString::fromLatin1(k.state)) << k.device;
        EXPECT_EQ(panel("MONITOR"), k.online ? QStringLiteral("Monitor Enabled")
                                             : QStringLiteral("Monitor Disabled"));
        EXPECT_EQ(w.driveContext().bOnline, k.online) << k.state;
        // These controls act on the drive, so they follow its online state together.
        for (QWidget *control : std::initializer_list<QWidget *>{
                 c.cmdSw, c.knobSpeed, c.cmdReset, c.cmbSelMonitor, c.cmdAdvance, c.cmdCfgApply,
                 c.cmdCancel, c.cmdSetupApply, c.cmdSetupCancel, c.cmdRead, c.CmdWrite}) {
            EXPECT_EQ(control->isEnabled(), k.online)
                << k.state << control->objectName().toStdString();
            // Recall and Learn give the same reason as Apply.
            if (!k.online)
                EXPECT_EQ(control->toolTip(), c.cmdCfgApply->toolTip())
                    << control->objectName().toStdString();
        }
        // The chart is active only while the drive is online.
        EXPECT_EQ(c.chartMonitor->isActive(), k.online);
        window.reset();
        // open() gave the server to the window, and it went with the window. The next pass needs a
        // new server with the network opened on it again.
        net.server = net.newServer();
        net.open(*net.server, net.network, net.system);
    }
}

TEST_F(MonitorWindowTest, AFailedStateReadShowsItsDescription)
{
    // The fault is set on net.server, because open() reads the state itself and leaves that
    // pointer empty afterwards.
    simFaultsOf(*net.server)
        ->failCall(QStringLiteral("Drives/RZT1"), SimFaults::Call::StateRead, 4200,
                   QStringLiteral("Device not responding"), 1);
    open(QStringLiteral("RZT1"));
    EXPECT_EQ(panel("STATE"), QStringLiteral("Device not responding "));
    EXPECT_EQ(panel("MONITOR"), QStringLiteral("Monitor Disabled"));
    // A state that cannot be read counts as offline, so monitoring does not start.
    EXPECT_FALSE(window->driveContext().bOnline);
}

TEST_F(MonitorWindowTest, ManageAndTestDeviceWriteRows)
{
    tool({QStringLiteral("set-test-result"), QStringLiteral("Demo"), QStringLiteral("Drives/RZT1"),
          QStringLiteral("3")});
    fMain &w = open(QStringLiteral("RZT1"));
    const fMain::Controls &c = w.controls();

    w.smnuDevice_Click(0);
    // Each command writes two rows, its name and its outcome. The ASSERT protects the indexing
    // below.
    ASSERT_EQ(logRows().size(), 2);
    EXPECT_EQ(logRows()[0], QStringLiteral("Test Device"));
    EXPECT_EQ(logRows()[1], ResourceTexts::text(703));
    EXPECT_EQ(logPicture(1), ActivityLogModel::Picture::ResponseError);

    c.smnuManage[1]->trigger();
    // mid(2) skips the rows of the device test; each later check moves on by two rows.
    EXPECT_EQ(logRows().mid(2), (QStringList{QStringLiteral("Offline"), QStringLiteral("OK")}));
    EXPECT_EQ(panel("STATE"), QStringLiteral("Soft Offline "));
    EXPECT_FALSE(c.cmdAdvance->isEnabled());
    EXPECT_FALSE(c.cmdSw->isEnabled());

    // A reset that fails leaves the panel as it was.
    simFaultsOf(*server)->failCall(QStringLiteral("Drives/RZT1"), SimFaults::Call::Reset, 4300,
                                   QStringLiteral("Reset refused"), 1);
    // Offline is still the state at this point, so a panel rewritten by the failed reset would be
    // noticed.
    c.smnuManage[2]->trigger();
    EXPECT_EQ(logRows().mid(4),
              (QStringList{QStringLiteral("Reset"), QStringLiteral("Reset refused")}));
    EXPECT_EQ(panel("STATE"), QStringLiteral("Soft Offline "));

    c.smnuManage[0]->trigger();
    EXPECT_EQ(logRows().mid(6), (QStringList{QStringLiteral("Online"), QStringLiteral("OK")}));
    EXPECT_EQ(panel("STATE"), QStringLiteral("Cnfg Online "));
    EXPECT_TRUE(c.cmdAdvance->isEnabled());

    // The result changes while the window is open, so the second test run has to ask again instead
    // of repeating its first answer.
    tool({QStringLiteral("set-test-result"), QStringLiteral("Demo"), QStringLiteral("Drives/RZT1"),
          QStringLiteral("0")});
    w.smnuDevice_Click(0);
    EXPECT_EQ(logRows().last(), QStringLiteral("The device passed all applicable tests."));
    EXPECT_EQ(logPicture(logCount() - 1), ActivityLogModel::Picture::ResponseOK);
    EXPECT_TRUE(prompt.messages.isEmpty());
}

// Counts the paint events of one widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints as usual while it is
        // watched.
        return false;
    }
};

TEST_F(MonitorWindowTest, SystemNotificationRepaintsOnlyAReadyActiveWindow)
{
    fMain &w = open(QStringLiteral("RZT1"));
    w.show();
    QApplication::setActiveWindow(&w);
    // Handles the paint events from showing and activating before the counter is installed, so
    // that only the notification can add to it.
    QCoreApplication::processEvents();
    PaintCounter counter;
    w.installEventFilter(&counter);
    w.driveContext().bDriveReady = false;
    // The window is active but not marked ready, so this notification must pass without a repaint.
    w.drosselOS_SystemChanged();
    EXPECT_EQ(counter.paints, 0);
    w.driveContext().bDriveReady = true;
    Q_EMIT server->systemChanged();
    // No events are processed after the signal, so the repaint must have happened within the call.
    EXPECT_GT(counter.paints, 0);
    w.removeEventFilter(&counter);
}

} // namespace

namespace {

// Checks that a short recording is drawn slot by slot and that a long one is thinned out without
// losing its peaks.
TEST(StripChartPlotTest, LongRecordingsDrawEachStretchsExtremes)
{
    StripChart chart;
    chart.addChannel(QStringLiteral("Speed (%)"), QColor(255, 0, 0), 0, 1);
    for (int slot = 0; slot < 3; ++slot)
        chart.setChannelValue(0, chart.appendTimeSlot(slot * 0.5), slot * 10.0);
    EXPECT_EQ(chart.plottedPoints(0), (QList<QPointF>{{0.0, 0.0}, {0.5, 10.0}, {1.0, 20.0}}));
    // A value changed in an earlier slot is drawn too.
    chart.setChannelValue(0, 1, -5.0);
    EXPECT_EQ(chart.plottedPoints(0)[1], QPointF(0.5, -5.0));

    // Many more slots than the plot shows: a bounded line that keeps every extreme.
    chart.clearData();
    // Twenty slots for every point that may be plotted, so the chart has to leave most of them
    // out.
    const int slotTotal = 20 * StripChart::kMaxPlottedPoints;
    for (int slot = 0; slot < slotTotal; ++slot) {
        // Two peaks of a single slot each in a sine between -1 and 1. Neither 12345 nor 17890 is a
        // multiple of twenty, so drawing just every twentieth slot would miss both.
        const double value = slot == 12345 ? 99.0 : slot == 17890 ? -99.0 : std::sin(slot / 50.0);
        chart.setChannelValue(0, chart.appendTimeSlot(slot / 100.0), value);
    }
    const QList<QPointF> points = chart.plottedPoints(0);
    EXPECT_LE(points.size(), StripChart::kMaxPlottedPoints);
    // The lower limit keeps the thinning from going too far: a handful of points would also
    // satisfy the upper one.
    EXPECT_GT(points.size(), StripChart::kMaxPlottedPoints / 2);
    // Slot 12345 lies at 12345 / 100 = 123.45 s; the peak must keep its own time and not only its
    // height.
    EXPECT_TRUE(points.contains(QPointF(123.45, 99.0)));
    EXPECT_TRUE(points.contains(QPointF(178.90, -99.0)));
    EXPECT_EQ(points.first().x(), 0.0);
    EXPECT_DOUBLE_EQ(points.last().x(), (slotTotal - 1) / 100.0);
    // The times must rise strictly, so no slot is drawn twice and the line never runs backwards,
    // even where a stretch gives both its lowest and its highest value.
    for (qsizetype i = 1; i < points.size(); ++i)
        ASSERT_LT(points[i - 1].x(), points[i].x());
    // Only the drawn line is thinned out; the recorded values stay complete.
    EXPECT_EQ(chart.channelValue(0, 12345), 99.0);
}

} // namespace
