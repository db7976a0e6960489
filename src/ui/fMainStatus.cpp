// The drive window's status display and monitoring: the update dispatch by tag, the
// status words' LEDs, labels and bit lists, the detail frame, the monitoring switch
// with its tags, the optional channel and the real-time chart.

#include "fMain.h"

#include "ChartTime.h"
#include "CircularLed.h"
#include "ControlTexts.h"
#include "DetailFrameLayout.h"
#include "KeyedListModel.h"
#include "LoadedWindows.h"
#include "ObjectServer.h"
#include "OutOfSight.h"
#include "PlatformError.h"
#include "PlugInState.h"
#include "Prompt.h"
#include "SevenSegmentDisplay.h"
#include "StatusWord.h"
#include "StripChart.h"
#include "Twips.h"
#include "UiConstants.h"
#include "UniformListView.h"
#include "fAma.h"
#include "fControlWord.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <array>
#include <cmath>
#include <stdexcept>

namespace {
using namespace DetailFrameLayout;
// The frame's top on the page.
constexpr int kFrameTopOnPage = kFrameTop - kTabHeadingHeight;

// Light cyan (&HFFFF80) for the optional variable.
QColor optionalColor()
{
    return QColor(128, 255, 255);
}
QColor speedColor()
{
    return QColor(255, 0, 0);
}

const QString &ledOn()
{
    static const QString key = QStringLiteral("LED_ON");
    return key;
}
const QString &ledOff()
{
    static const QString key = QStringLiteral("LED_OFF");
    return key;
}

// The chart has no channel to take a value in that slot.
QString describe(const std::exception &)
{
    return QStringLiteral("Subscript out of range");
}
} // namespace

void fMain::connectMonitor()
{
    Controls &c = m_ui;
    for (int k = 0; k < 6; ++k) {
        connect(c.ledState[k], &CircularLed::clicked, this, [this, k] { ledState_Click(k); });
        // Assistive tools name each lamp after its variable (its bit list after it
        // too, see DescribeDriveWindow) and read the lamp's label with it.
        FailureStretch().run(
            [&] { c.ledState[k]->setAccessibleName(TextSource::current().text(5000 + k)); });
        c.ledState[k]->setAccessibleDescription(c.lblState[k]->text());
    }
    connect(c.cmdHide, &QPushButton::clicked, this, &fMain::cmdHide_Click);
    // Any choice of an entry, by the operator or by the program, runs the handler; a
    // list being emptied (no entry) does not.
    connect(c.cmbSelMonitor, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            cmbSelMonitor_Click();
    });
    for (int i = 0; i < 2; ++i) {
        connect(c.optChartNv[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked)
                optChartNv_Click(i);
        });
    }
}

void fMain::connectNotifications()
{
    if (!m_drosselOS)
        return;
    connect(m_drosselOS, &ObjectServer::variableUpdated, this, &fMain::drosselOS_VariableUpdated);
    connect(m_drosselOS, &ObjectServer::systemChanged, this, &fMain::drosselOS_SystemChanged);
    connect(m_drosselOS, &ObjectServer::inputWritten, this, &fMain::drosselOS_InputWritten);
}

// ---- Status display ----

bool fMain::ShowStatusWord(const QString &valueText, int list)
{
    try {
        if (list < 0 || list >= int(m_stateBits.size()))
            throw PlatformError(9, QStringLiteral("Subscript out of range"));
        KeyedListModel *bits = m_stateBits[size_t(list)];
        const quint16 word = DecodeStatusWord(valueText);
        for (int b = 0; b < 16; ++b) {
            // A list that could not be filled at load stops the decoding at its end.
            if (b >= bits->rowCount())
                throw PlatformError(35600, QStringLiteral("Index out of bounds"));
            bits->setPictureKey(b, (word & (1u << b)) ? ledOn() : ledOff());
        }
        const int lowest = LowestSetBit(word);
        const QString label = lowest >= 0 ? bits->text(lowest) : TextSource::current().text(512);
        m_ui.lblState[size_t(list)]->setText(label);
        m_ui.ledState[size_t(list)]->setOn(word != 0);
        m_ui.ledState[size_t(list)]->setAccessibleDescription(label);
        NoteStatusWord(list, word);
        return true;
    } catch (const PlatformError &error) {
        ReportRespERR(error.description());
        return false;
    }
}

void fMain::drosselOS_VariableUpdated(qint32 tag, const QString &value)
{
    const UpdateRoute route = RouteUpdate(tag);
    try {
        switch (route.kind) {
        case UpdateRoute::Kind::StatusWord:
            ShowStatusWord(value, route.list);
            break;
        case UpdateRoute::Kind::Speed:
        case UpdateRoute::Kind::Optional: {
            const bool speed = route.kind == UpdateRoute::Kind::Speed;
            const std::optional<double> number = ReadoutValue(value);
            if (!number)
                throw PlatformError(13, QStringLiteral("Type mismatch"));
            (speed ? m_ui.txtSpeed : m_ui.txtOptional)->setValue(*number);
            const bool charted = speed
                                     ? m_ui.optChartNv[0]->isChecked()
                                     : m_ui.optChartNv[1]->isChecked() && m_context.iOptChannel > 0;
            if (charted) {
                const std::optional<qint32> rounded = RoundHalfEven(*number);
                if (!rounded)
                    throw PlatformError(6, QStringLiteral("Overflow"));
                AddChartSample(*rounded);
            }
            break;
        }
        case UpdateRoute::Kind::None:
            break;
        }
    } catch (const PlatformError &) {
        // A value that cannot be shown is kept in the log as it came.
        ReportRespOK(value);
    }
}

void fMain::drosselOS_SystemChanged()
{
    if (!m_context.bDriveReady)
        return;
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return;
    if (active == this || LoadedWindows::all().contains(active))
        active->repaint();
}

void fMain::ledState_Click(int index)
{
    if (index < 0 || index >= int(m_ui.lstState.size()))
        return;
    Controls &c = m_ui;
    placeTwips(c.fmeStateWord, kFrameLeft, kFrameTopOnPage, kFrameWidth, kFrameHeight);
    c.fmeStateWord->raise();
    try {
        c.fmeStateWord->setTitle(TextSource::current().text(5000 + index));
    } catch (const PlatformError &) {
        // The frame keeps its caption; the list shows all the same.
    }
    for (int k = 0; k < int(c.lstState.size()); ++k) {
        placeTwips(c.lstState[size_t(k)], k == index ? kListLeft : kOutOfSight, kListTop,
                   kListWidth, kListHeight);
    }
    followPlacement();
}

void fMain::cmdHide_Click()
{
    Controls &c = m_ui;
    placeTwips(c.fmeStateWord, kOutOfSight, kFrameTopOnPage, kFrameWidth, kFrameHeight);
    for (UniformListView *list : c.lstState)
        placeTwips(list, kOutOfSight, kListTop, kListWidth, kListHeight);
    followPlacement();
}

void fMain::followPlacement()
{
    followOutOfSight(m_ui.fmeStateWord);
    for (UniformListView *list : m_ui.lstState)
        followOutOfSight(list);
}

// ---- Monitoring ----

void fMain::setMonitorEnabled(bool enabled)
{
    if (enabled == m_context.bLastMonitorRequest)
        return;
    if (m_context.bOnline) {
        try {
            BusyPointer busy;
            setMonitorTags(enabled);
            m_context.bMonitorEnabled = enabled;
        } catch (const PlatformError &error) {
            Prompt::current().showMessage(
                {error.description(), applicationTitle(), Prompt::Icon::Critical}, this);
            // Both flags stay, so the same request can be made again.
            return;
        }
    }
    m_context.bLastMonitorRequest = enabled;
}

namespace {
// The monitored words with their update tags, in the order they are tagged.
using MonitoredWords = std::array<std::pair<const Ref<NetworkVariable> *, qint32>, 7>;
MonitoredWords monitoredWords(const DriveContext &d)
{
    return {{{&d.oNvoOutputPcnt, UpdateTag::kOutputPcnt},
             {&d.oNvoStatusword, 601},
             {&d.oNvoDrvStatus, UpdateTag::kDrvStatus},
             {&d.oNvoAlarmword, 602},
             {&d.oNvoWarning1, 603},
             {&d.oNvoWarning2, 604},
             {&d.oNvoDigitlInput, 605}}};
}
} // namespace

void fMain::setMonitorTags(bool enabled)
{
    DriveContext &d = m_context;
    const Ref<NetSystem> system =
        requireObject(m_context.oSystem ? m_context.oSystem : PlugInState::process().oSystem);
    if (enabled) {
        m_ui.chartMonitor->clearData();
        ResetChartClock();
    }
    const MonitoredWords tags = monitoredWords(d);
    // A QX drive has neither the second warning word nor the digital inputs.
    const size_t count = d.bQXDrive ? 5 : 7;
    system->setGroupingFlag(true);
    try {
        for (size_t i = 0; i < count; ++i) {
            const bool keep = enabled || isWatchedWordTag(tags[i].second);
            requireObject(*tags[i].first)->setUpdateTag(keep ? tags[i].second : UpdateTag::kOff);
        }
        system->setGroupingFlag(false);
    } catch (const PlatformError &) {
        FailureStretch undo;
        // A switch-on that failed half way leaves monitoring off: the variables tagged
        // so far would go on reporting, and a later "off" would not untag them.
        if (enabled) {
            for (size_t i = 0; i < count; ++i) {
                if (*tags[i].first && !isWatchedWordTag(tags[i].second))
                    undo.run([&] { (*tags[i].first)->setUpdateTag(UpdateTag::kOff); });
            }
        }
        // Close the group even so, or the system would hold every later change back.
        undo.run([&] { system->setGroupingFlag(false); });
        throw;
    }
    if (enabled)
        InitNvis();
}

void fMain::StopDriveReports()
{
    DriveContext &d = m_context;
    // Each variable on its own: one that fails must not keep the others reporting.
    FailureStretch untag;
    if (d.bMonitorEnabled) {
        for (const auto &[handle, tag] : monitoredWords(d)) {
            if (*handle)
                untag.run([&] { (*handle)->setUpdateTag(UpdateTag::kOff); });
        }
    }
    untag.run([this] { StopOptionalMonitor(); });
    if (untag.hasError())
        ReportRespERR(untag.lastError()->description());
    WatchDrive(false);
    m_words = {};
    setPanelText(QStringLiteral("DRIVE"), QString());
    d.oNvoOptional.reset();
    d.iOptChannel = 0;
    d.bMonitorEnabled = false;
    d.bLastMonitorRequest = false;
    d.bKnobPending = false;

    StopChart();
    m_ui.chartMonitor->clearData();
    m_ui.txtSpeed->setValue(0);
    m_ui.txtOptional->setValue(0);
    for (size_t list = 0; list < m_stateBits.size(); ++list) {
        KeyedListModel *bits = m_stateBits[list];
        for (int b = 0; b < bits->rowCount(); ++b)
            bits->setPictureKey(b, ledOff());
        FailureStretch().run(
            [&] { m_ui.lblState[list]->setText(TextSource::current().text(512)); });
        m_ui.ledState[list]->setOn(false);
        m_ui.ledState[list]->setAccessibleDescription(m_ui.lblState[list]->text());
    }

    // Their OK would write what was read from this drive into the next one.
    for (QWidget *dialog :
         std::initializer_list<QWidget *>{fAma::loaded(), fControlWord::loaded()}) {
        if (dialog)
            dialog->close();
    }
}

void fMain::cmbSelMonitor_Click()
{
    Controls &c = m_ui;
    try {
        StopOptionalMonitor();
    } catch (const PlatformError &error) {
        // The old variable keeps its tag; the choice is not taken up, and the list
        // shows again the entry that is really monitored.
        ReportRespERR(error.description());
        const QSignalBlocker quiet(c.cmbSelMonitor);
        c.cmbSelMonitor->setCurrentIndex(m_context.iOptChannel);
        return;
    }
    StartOptionalMonitor();
    if (m_context.iOptChannel == 0) {
        c.optChartNv[1]->setText(QStringLiteral("Channel Disabled"));
        if (c.optChartNv[0]->isChecked())
            optChartNv_Click(0); // choosing it again runs its handler, as a click does
        else
            c.optChartNv[0]->setChecked(true);
        c.optChartNv[1]->setEnabled(false);
        return;
    }
    // "nvoOutputHz" is shown as "OutputHz".
    c.optChartNv[1]->setText(c.cmbSelMonitor->currentText().mid(3));
    c.optChartNv[1]->setEnabled(true);
    if (c.optChartNv[1]->isChecked()) {
        ResetChartClock();
        restartChart(c.optChartNv[1]->text(), optionalColor());
    }
}

void fMain::StartOptionalMonitor()
{
    DriveContext &d = m_context;
    d.iOptChannel = qint16(m_ui.cmbSelMonitor->currentIndex());
    if (d.iOptChannel <= 0)
        return;
    // A variable that cannot be found or tagged is simply not monitored.
    FailureStretch().run([&] {
        d.oNvoOptional = d.FindDriveNv(TextSource::current().text(8000 + d.iOptChannel));
        d.oNvoOptional->setTagChanging(true);
        d.oNvoOptional->setUpdateTag(UpdateTag::kOptional);
        d.oNvoOptional->setTagChanging(false);
    });
}

void fMain::StopOptionalMonitor()
{
    DriveContext &d = m_context;
    if (d.iOptChannel == 0 || !d.oNvoOptional)
        return;
    d.oNvoOptional->setTagChanging(true);
    d.oNvoOptional->setUpdateTag(UpdateTag::kOff);
    d.oNvoOptional->setTagChanging(false);
    d.oNvoOptional.reset();
}

void fMain::optChartNv_Click(int index)
{
    if (index < 0 || index > 1)
        return;
    ResetChartClock();
    restartChart(m_ui.optChartNv[size_t(index)]->text(),
                 index == 0 ? speedColor() : optionalColor());
}

void fMain::restartChart(const QString &name, const QColor &color)
{
    StripChart *chart = m_ui.chartMonitor;
    chart->clearData();
    // The one channel is given its new look in place: every command and channel choice
    // restarts the chart, and a new series would make the chart lay itself out again.
    if (chart->channelCount() == 1) {
        chart->replaceChannel(0, name, color, 0, 1);
        return;
    }
    if (chart->channelCount() > 0)
        chart->removeChannel(0);
    chart->addChannel(name, color, 0, 1);
}

// ---- Chart ----

void fMain::StartChart()
{
    ResetChartClock();
    m_ui.chartMonitor->clearData();
    m_ui.chartMonitor->setAutoScale(true);
    m_context.bCharting = true;
}

void fMain::StopChart()
{
    m_context.bCharting = false;
}

void fMain::AddChartSample(qint32 value)
{
    if (!m_context.bCharting)
        return;
    try {
        StripChart *chart = m_ui.chartMonitor;
        const double seconds = ChartSeconds();
        // The drive reports changes only: a value holds until the next one, so the line
        // steps there instead of sloping through times nothing was reported.
        const int last = chart->slotCount() - 1;
        if (last >= 0 && chart->channelCount() > 0) {
            const double held = chart->channelValue(0, last);
            if (!std::isnan(held) && held != double(value))
                chart->setChannelValue(0, ChartSlotIndex(chart->appendTimeSlot(seconds)), held);
        }
        const qint16 slot = ChartSlotIndex(chart->appendTimeSlot(seconds));
        chart->setChannelValue(0, slot, double(value));
    } catch (const PlatformError &error) {
        ReportRespERR(error.description());
    } catch (const std::out_of_range &error) {
        ReportRespERR(describe(error));
    }
}

void fMain::ResetChartClock()
{
    m_context.lChartStart = ChartTick();
}

double fMain::ChartSeconds() const
{
    return ::ChartSeconds(m_context.lChartStart, ChartTick());
}
