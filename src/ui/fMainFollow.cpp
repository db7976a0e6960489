// The drive window following its drive: what other programs write to the drive's
// inputs, the trips and alarms that the status bar names on every tab, and knob and
// switch read again whenever the drive may hold something else than they show.

#include "fMain.h"

#include "ChartTime.h"
#include "DriveBinding.h"
#include "KeyedListModel.h"
#include "LedSwitch.h"
#include "ObjectServer.h"
#include "PlatformError.h"
#include "RotaryKnob.h"
#include "StatusWord.h"
#include "StripChart.h"

#include <QRadioButton>
#include <QTimer>

namespace {

// The tag the window gives its drive's input writes.
constexpr qint32 kInputWriteTag = 700;
constexpr int kAlarmList = 2;
constexpr int kWarningList = 3;

// The words whose bits the status bar names; they report on every tab.
struct WatchedWord
{
    Ref<NetworkVariable> DriveContext::*handle;
    qint32 tag;
    int list;
};
const WatchedWord kWatchedWords[] = {
    {&DriveContext::oNvoDrvStatus, UpdateTag::kDrvStatus, 0},
    {&DriveContext::oNvoAlarmword, UpdateTag::kDrvStatus + kAlarmList, kAlarmList},
    {&DriveContext::oNvoWarning1, UpdateTag::kDrvStatus + kWarningList, kWarningList},
};

} // namespace

bool fMain::isWatchedWordTag(qint32 tag) const
{
    if (!m_watching)
        return false;
    for (const WatchedWord &word : kWatchedWords) {
        if (word.tag == tag)
            return true;
    }
    return false;
}

void fMain::WatchDrive(bool on)
{
    if (!on && !m_watching)
        return;
    DriveContext &d = m_context;
    // Each on its own: the window works without them, only less truthfully.
    FailureStretch stretch;
    stretch.run([&] { requireObject(d.oDevice)->setInputWriteTag(on ? kInputWriteTag : 0); });
    m_watching = on;
    for (const WatchedWord &word : kWatchedWords) {
        const Ref<NetworkVariable> &nv = d.*(word.handle);
        if (!nv)
            continue;
        stretch.run([&] { nv->setUpdateTag(on ? word.tag : UpdateTag::kOff); });
        // What the drive reports now, not only from its next change on.
        if (on)
            stretch.run([&] { ShowStatusWord(nv->value(), word.list); });
    }
}

void fMain::NoteStatusWord(int list, quint16 word)
{
    const quint16 before = m_words.at(size_t(list));
    m_words.at(size_t(list)) = word;
    if (list == kAlarmList || list == kWarningList)
        ShowDriveAlarms();
    // A trip stops the motor and its reset clears the inputs: what knob and switch
    // show is read again.
    if (list == kAlarmList && (before != 0) != (word != 0))
        QueueFollowStartValues();
}

void fMain::ShowDriveAlarms()
{
    const auto names = [this](int list) {
        QStringList named;
        for (int b = 0; b < 16 && b < m_stateBits[size_t(list)]->rowCount(); ++b) {
            if (m_words[size_t(list)] & (1u << b))
                named.append(m_stateBits[size_t(list)]->text(b));
        }
        return named.join(QStringLiteral(", "));
    };
    QString text;
    if (m_words[kAlarmList] != 0)
        text = QStringLiteral("Tripped: ") + names(kAlarmList);
    else if (m_words[kWarningList] != 0)
        text = QStringLiteral("Warning: ") + names(kWarningList);
    setPanelText(QStringLiteral("DRIVE"), text);
}

void fMain::QueueFollowStartValues()
{
    if (m_followQueued)
        return;
    m_followQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_followQueued = false;
        FollowStartValues();
    });
}

void fMain::FollowStartValues()
{
    if (!m_context.oDevice)
        return;
    DriveStartValues values;
    FailureStretch().run([&] { values = ReadStartValues(m_context); });
    ShowStartValues(values);
}

void fMain::drosselOS_InputWritten(const InputWrite &write)
{
    if (write.tag != kInputWriteTag || write.own || !m_watching)
        return;
    if (write.variable == QStringLiteral("nviParamCmd")) {
        const QStringList fields = write.value.simplified().split(u' ');
        if (fields.size() >= 2 && fields[0].startsWith(QStringLiteral("LN_LEARN")))
            MarkParameterStale(fields[1]);
        return;
    }
    QueueFollowStartValues();
}

void fMain::ShowStartValues(const DriveStartValues &values)
{
    // Set from the program, neither control sends anything to the drive.
    m_ui.knobSpeed->setValue(values.knobPosition);
    m_ui.cmdSw->setOn(values.switchOn);
    if (!values.switchOn)
        return;
    if (!m_context.bCharting)
        StartChart();
    // A motor that runs already is charted from where it is, not from its next change.
    if (m_ui.chartMonitor->slotCount() > 0)
        return;
    FailureStretch().run([this] {
        const std::optional<double> now =
            ReadoutValue(requireObject(m_context.oNvoOutputPcnt)->value());
        const std::optional<qint32> rounded = now ? RoundHalfEven(*now) : std::nullopt;
        if (rounded && m_ui.optChartNv[0]->isChecked())
            AddChartSample(*rounded);
    });
}
