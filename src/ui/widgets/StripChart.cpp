/*
 * Collects samples per channel and time slot, and turns them into line points in batches. A caller
 * appends a slot, then sets values in it; setChannelValue() marks the channel and schedules
 * plotPending(), which works out the points, passes them to the drawing if there is one and renews
 * the accessible description. Each channel's values are as long as m_slotTimes, with NaN for a
 * slot without a value. The drawing knows channels by their index in m_channels, so adding and
 * removing must happen in both, in the same order.
 */
#include "StripChart.h"

#include "Clock.h"
#include "InstrumentAccessibility.h"
#include "PlugInModules.h"
#include "StripChartDrawing.h"

#include <QLibrary>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

// The module is loaded once and stays, as Qt Charts is kept loaded once used.
CreateStripChartDrawing drawingFactory()
{
    // Shared by all charts. A failed attempt is remembered too, so the search and its warning are
    // not repeated for the next chart.
    static bool tried = false;
    static CreateStripChartDrawing create = nullptr;
    if (tried)
        return create;
    tried = true;
    QString why;
    create = reinterpret_cast<CreateStripChartDrawing>(resolvePlugInModule(
        QStringLiteral(VSD_STRIP_CHART_FROM_BIN), QStringLiteral(VSD_STRIP_CHART_IN_BUILD_TREE),
        kCreateStripChartDrawingSymbol, &why));
    if (!create)
        qWarning("The strip chart cannot be drawn: %s", qUtf8Printable(why));
    return create;
}
} // namespace

StripChart::StripChart(QWidget *parent)
    : QFrame(parent)
{
    // Before anything asks for the chart's accessible interface, which is then kept.
    installInstrumentAccessibility();
    setFrameShape(QFrame::StyledPanel);
    // As the chart view it stands for: a stop in the Tab order.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    auto *layout = new QVBoxLayout(this);
    // Margins as wide as the frame keep the drawing's widget from covering it.
    layout->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
}

StripChart::~StripChart() = default;

void StripChart::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (!m_drawingTried)
        loadDrawing();
}

void StripChart::loadDrawing()
{
    m_drawingTried = true;
    const CreateStripChartDrawing create = drawingFactory();
    if (!create)
        return;
    // Filled by position: the three whole numbers in the middle (y ticks, x ticks, margin) would
    // swap without a compile error if their order in Look changed.
    const StripChartDrawing::Look look{kYMinimum, kYMaximum,   kYMajorTicks, kXTicks,
                                       kMargin,   gridColor(), textColor(),  labelFormat()};
    QFont small = font();
    small.setPointSizeF(qMax(6.0, small.pointSizeF() - 1));
    // Must run while m_drawing is still null: it brings the stored points up to date, and with a
    // drawing present it would address channels that have not been added to it yet. The loop below
    // then hands over each line whole.
    plotPending();
    m_drawing.reset(create(this, look, small));
    m_drawing->setXRange(xMinimum(), m_xMaximum);
    for (size_t index = 0; index < m_channels.size(); ++index) {
        const ChannelData &channel = m_channels[index];
        m_drawing->addChannel(channel.name, penOf(channel));
        m_drawing->setPoints(int(index), channel.points);
    }
    layout()->addWidget(m_drawing->widget());
}

QWidget *StripChart::drawingWidget() const
{
    return m_drawing ? m_drawing->widget() : nullptr;
}

int StripChart::addChannel(const QString &name, const QColor &color, int lineStyle, int lineWidth)
{
    ChannelData channel;
    setLook(channel, name, color, lineStyle, lineWidth);
    // A channel added late gets NaN for the slots that already exist, so one slot index fits the
    // times and the values of all channels.
    channel.values.assign(m_slotTimes.size(), kUnset);
    m_channels.push_back(channel);
    if (m_drawing)
        m_drawing->addChannel(name, penOf(m_channels.back()));
    describe();
    return int(m_channels.size()) - 1;
}

void StripChart::removeChannel(int index)
{
    if (index < 0 || index >= channelCount())
        return;
    m_channels.erase(m_channels.begin() + index);
    if (m_drawing)
        m_drawing->removeChannel(index);
    describe();
}

void StripChart::replaceChannel(int index, const QString &name, const QColor &color, int lineStyle,
                                int lineWidth)
{
    if (index < 0 || index >= channelCount())
        return;
    ChannelData &channel = m_channels[size_t(index)];
    setLook(channel, name, color, lineStyle, lineWidth);
    channel.values.assign(m_slotTimes.size(), kUnset);
    // With -1 nothing counts as drawn, so the next value is an append whichever slot it goes to.
    // Clearing the flags drops an update that was still pending for the old values.
    channel.lastPlottedSlot = -1;
    channel.appended = channel.changed = false;
    channel.points.clear();
    if (m_drawing) {
        m_drawing->setChannel(index, name, penOf(channel));
        m_drawing->setPoints(index, {});
    }
    describe();
}

void StripChart::setLook(ChannelData &channel, const QString &name, const QColor &color,
                         int lineStyle, int lineWidth)
{
    channel.name = name;
    channel.color = color;
    channel.lineStyle = lineStyle;
    channel.lineWidth = lineWidth;
}

QPen StripChart::penOf(const ChannelData &channel) const
{
    // darker(250) divides the brightness by 2.5, so a full 255 becomes 102. A width of 0 or less
    // is drawn as 1.
    return QPen(m_active ? channel.color : channel.color.darker(250), qMax(1, channel.lineWidth),
                channel.lineStyle == 0 ? Qt::SolidLine : Qt::DashLine);
}

QString StripChart::channelName(int index) const
{
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and
    // is caught the same way.
    return m_channels.at(size_t(index)).name;
}

QColor StripChart::channelColor(int index) const
{
    return m_channels.at(size_t(index)).color;
}

QPen StripChart::channelPen(int index) const
{
    return penOf(m_channels.at(size_t(index)));
}

void StripChart::clearData()
{
    m_slotTimes.clear();
    for (size_t index = 0; index < m_channels.size(); ++index) {
        ChannelData &channel = m_channels[index];
        channel.values.clear();
        channel.points.clear();
        channel.lastPlottedSlot = -1;
        channel.appended = channel.changed = false;
        if (m_drawing)
            m_drawing->setPoints(int(index), {});
    }
    // The axis only grows while data arrives, so this is where it returns to its first range. A
    // plot that is still scheduled will find no flags set and only renew the description.
    setTimeAxisEnd(kXMaximum);
    describe();
}

int StripChart::appendTimeSlot(double seconds)
{
    m_slotTimes.push_back(seconds);
    for (ChannelData &channel : m_channels)
        channel.values.push_back(kUnset);
    extendTimeAxis(seconds);
    return int(m_slotTimes.size()) - 1;
}

void StripChart::setChannelValue(int channel, int slot, double value)
{
    if (channel < 0 || channel >= channelCount() || slot < 0 || slot >= slotCount())
        throw std::out_of_range("strip chart channel or slot out of range");
    ChannelData &data = m_channels[size_t(channel)];
    data.values[size_t(slot)] = value;
    // The usual case is the newest slot: the line only grows.
    if (slot > data.lastPlottedSlot)
        data.appended = true;
    else
        data.changed = true;
    schedulePlot();
}

void StripChart::schedulePlot()
{
    // One pending call serves all channels: further values set before it runs only raise their
    // flags.
    if (m_plotScheduled)
        return;
    m_plotScheduled = true;
    Clock::current().callAfter(kPlotIntervalMs, this, [this] { plotPending(); });
}

void StripChart::plotPending()
{
    // Cleared first, so that a value set from here on schedules a plot of its own.
    m_plotScheduled = false;
    for (size_t index = 0; index < m_channels.size(); ++index) {
        ChannelData &channel = m_channels[index];
        if (!channel.appended && !channel.changed)
            continue;
        const bool fewPoints = channel.values.size() <= size_t(kMaxPlottedPoints);
        // Beyond the limit the borders between stretches shift with each new slot, so points
        // already drawn may no longer be the right ones and appending is not enough.
        if (channel.changed || !fewPoints) {
            replot(channel);
            if (m_drawing)
                m_drawing->setPoints(int(index), channel.points);
        } else {
            QList<QPointF> points;
            for (size_t slot = size_t(channel.lastPlottedSlot + 1); slot < channel.values.size();
                 ++slot) {
                if (!std::isnan(channel.values[slot]))
                    points.append(QPointF(m_slotTimes[slot], channel.values[slot]));
            }
            // The chart's own copy grows along with the drawing's, since plottedPoints() and
            // loadDrawing() read it.
            channel.points.append(points);
            if (m_drawing)
                m_drawing->appendPoints(int(index), points);
        }
        // Slots skipped as NaN count as plotted too. A value that arrives for one of them later is
        // therefore a change, and the replot puts its point in the right place.
        channel.lastPlottedSlot = int(channel.values.size()) - 1;
        channel.appended = channel.changed = false;
    }
    describe();
}

void StripChart::describe()
{
    // A line is nothing to assistive technology: it reads what the chart holds.
    QStringList parts;
    for (const ChannelData &channel : m_channels) {
        // Searched from the end, because the newest slots may have no value for this channel.
        auto last = std::find_if(channel.values.rbegin(), channel.values.rend(),
                                 [](double value) { return !std::isnan(value); });
        parts.append(last == channel.values.rend() ? channel.name + QStringLiteral(": no samples")
                                                   : QStringLiteral("%1: %2 samples, last %3")
                                                         .arg(channel.name)
                                                         .arg(slotCount())
                                                         .arg(*last));
    }
    setAccessibleDescription(parts.join(QStringLiteral("; ")));
}

QList<QPointF> StripChart::plottedPoints(int channel)
{
    plotPending();
    return m_channels.at(size_t(channel)).points;
}

double StripChart::channelValue(int channel, int slot) const
{
    return m_channels.at(size_t(channel)).values.at(size_t(slot));
}

void StripChart::replot(ChannelData &channel)
{
    QList<QPointF> points;
    const size_t count = channel.values.size();
    auto point = [&](size_t slot) { return QPointF(m_slotTimes[slot], channel.values[slot]); };
    if (count <= size_t(kMaxPlottedPoints)) {
        for (size_t slot = 0; slot < count; ++slot) {
            if (!std::isnan(channel.values[slot]))
                points.append(point(slot));
        }
    } else {
        // The lowest and highest value of each stretch, in the order they came.
        const size_t stretches = size_t(kMaxPlottedPoints / 2);
        points.reserve(kMaxPlottedPoints);
        for (size_t k = 0; k < stretches; ++k) {
            // Integer division spreads the remainder, and each end is the next begin, so no slot
            // is missed: 1025 slots in 512 stretches give 2 or 3 slots each, the last being 1022
            // to 1024.
            const size_t begin = k * count / stretches;
            const size_t end = (k + 1) * count / stretches;
            // `end` stands for "none found yet"; a stretch of nothing but NaN keeps it and adds no
            // point.
            size_t low = end;
            size_t high = end;
            for (size_t slot = begin; slot < end; ++slot) {
                const double value = channel.values[slot];
                if (std::isnan(value))
                    continue;
                if (low == end || value < channel.values[low])
                    low = slot;
                if (high == end || value > channel.values[high])
                    high = slot;
            }
            if (low == end)
                continue;
            // The earlier slot goes first so the line does not run back in time: values 5, -3, 9,
            // 2 give -3 and then 9. If all are equal, low and high are the same slot and give one
            // point.
            points.append(point(qMin(low, high)));
            if (low != high)
                points.append(point(qMax(low, high)));
        }
    }
    channel.points = std::move(points);
}

void StripChart::setAutoScale(bool on)
{
    m_autoScale = on;
    // Catches up with slots that passed the end while scaling was off: with the last slot at 12 s
    // and the end at 10, the axis now ends at 17.
    if (on && !m_slotTimes.empty())
        extendTimeAxis(m_slotTimes.back());
}

void StripChart::setActive(bool active)
{
    m_active = active;
    // Only the pens change; the points stay as they are. Without a drawing the flag is enough, as
    // loadDrawing() asks penOf() for each pen.
    if (m_drawing) {
        for (size_t index = 0; index < m_channels.size(); ++index)
            m_drawing->setChannel(int(index), m_channels[index].name, penOf(m_channels[index]));
    }
}

void StripChart::extendTimeAxis(double seconds)
{
    // A slot exactly at the end moves nothing. One at 10.5 s moves the end to 15.5, and the next
    // move waits for a slot beyond that.
    if (m_autoScale && seconds > m_xMaximum)
        setTimeAxisEnd(seconds + kHysteresis);
}

void StripChart::setTimeAxisEnd(double seconds)
{
    // Kept even without a drawing; loadDrawing() passes the range on when it creates one.
    m_xMaximum = seconds;
    if (m_drawing)
        m_drawing->setXRange(xMinimum(), m_xMaximum);
}
