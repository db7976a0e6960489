#include "StripChart.h"

#include "Clock.h"
#include "InstrumentAccessibility.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
}

StripChart::StripChart(QWidget *parent)
    // The view owns the chart given at construction; one set later would leave the
    // view's default chart to its caller.
    : QChartView(new QChart, parent)
    , m_chart(chart())
    , m_axisX(new QValueAxis(m_chart))
    , m_axisY(new QValueAxis(m_chart))
{
    // Before anything asks for the chart's accessible interface, which is then kept.
    installInstrumentAccessibility();
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::StyledPanel);
    setBackgroundBrush(Qt::black);

    m_chart->setBackgroundBrush(Qt::black);
    m_chart->setBackgroundRoundness(0);
    m_chart->setPlotAreaBackgroundVisible(false);
    m_chart->setMargins(QMargins(kMargin, kMargin, kMargin, kMargin));
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    QLegend *legend = m_chart->legend();
    legend->setAlignment(Qt::AlignTop);
    legend->setLabelColor(textColor());
    legend->setContentsMargins(0, 0, 0, 0);
    QFont small = font();
    small.setPointSizeF(qMax(6.0, small.pointSizeF() - 1));
    legend->setFont(small);

    for (QValueAxis *axis : {m_axisX, m_axisY}) {
        axis->setLabelFormat(labelFormat());
        axis->setLabelsColor(textColor());
        axis->setLabelsFont(small);
        axis->setTitleBrush(textColor());
        axis->setGridLineColor(gridColor());
        axis->setLinePenColor(textColor());
        axis->setMinorGridLineVisible(false);
    }
    m_axisY->setRange(kYMinimum, kYMaximum);
    m_axisY->setTickCount(kYMajorTicks);
    m_axisX->setRange(0.0, kXMaximum);
    m_axisX->setTickCount(6);
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
}

int StripChart::addChannel(const QString &name, const QColor &color, int lineStyle, int lineWidth)
{
    ChannelData channel;
    channel.series = new QLineSeries(m_chart);
    setLook(channel, name, color, lineStyle, lineWidth);
    channel.values.assign(m_slotTimes.size(), kUnset);
    m_chart->addSeries(channel.series);
    channel.series->attachAxis(m_axisX);
    channel.series->attachAxis(m_axisY);
    m_channels.push_back(channel);
    applyPen(m_channels.back());
    m_chart->legend()->setLabelColor(textColor());
    describe();
    return int(m_channels.size()) - 1;
}

void StripChart::removeChannel(int index)
{
    if (index < 0 || index >= channelCount())
        return;
    QLineSeries *series = m_channels[size_t(index)].series;
    m_chart->removeSeries(series);
    delete series;
    m_channels.erase(m_channels.begin() + index);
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
    channel.lastPlottedSlot = -1;
    channel.appended = channel.changed = false;
    channel.series->clear();
    describe();
}

void StripChart::setLook(ChannelData &channel, const QString &name, const QColor &color,
                         int lineStyle, int lineWidth)
{
    channel.series->setName(name);
    channel.color = color;
    // The final pen at once (dimmed on an inactive chart): a series redraws at each change.
    channel.series->setPen(QPen(m_active ? color : color.darker(250), qMax(1, lineWidth),
                                lineStyle == 0 ? Qt::SolidLine : Qt::DashLine));
}

QString StripChart::channelName(int index) const
{
    return m_channels.at(size_t(index)).series->name();
}

QColor StripChart::channelColor(int index) const
{
    return m_channels.at(size_t(index)).color;
}

void StripChart::clearData()
{
    m_slotTimes.clear();
    for (ChannelData &channel : m_channels) {
        channel.values.clear();
        channel.lastPlottedSlot = -1;
        channel.appended = channel.changed = false;
        channel.series->clear();
    }
    m_axisX->setRange(0.0, kXMaximum);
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
    if (m_plotScheduled)
        return;
    m_plotScheduled = true;
    Clock::current().callAfter(kPlotIntervalMs, this, [this] { plotPending(); });
}

void StripChart::plotPending()
{
    m_plotScheduled = false;
    for (ChannelData &channel : m_channels) {
        if (!channel.appended && !channel.changed)
            continue;
        const bool fewPoints = channel.values.size() <= size_t(kMaxPlottedPoints);
        if (channel.changed || !fewPoints) {
            replot(channel);
        } else {
            QList<QPointF> points;
            for (size_t slot = size_t(channel.lastPlottedSlot + 1); slot < channel.values.size();
                 ++slot) {
                if (!std::isnan(channel.values[slot]))
                    points.append(QPointF(m_slotTimes[slot], channel.values[slot]));
            }
            channel.series->append(points);
        }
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
        auto last = std::find_if(channel.values.rbegin(), channel.values.rend(),
                                 [](double value) { return !std::isnan(value); });
        parts.append(last == channel.values.rend()
                         ? channel.series->name() + QStringLiteral(": no samples")
                         : QStringLiteral("%1: %2 samples, last %3")
                               .arg(channel.series->name())
                               .arg(slotCount())
                               .arg(*last));
    }
    setAccessibleDescription(parts.join(QStringLiteral("; ")));
}

QList<QPointF> StripChart::plottedPoints(int channel)
{
    plotPending();
    return m_channels.at(size_t(channel)).series->points();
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
            const size_t begin = k * count / stretches;
            const size_t end = (k + 1) * count / stretches;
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
            points.append(point(qMin(low, high)));
            if (low != high)
                points.append(point(qMax(low, high)));
        }
    }
    channel.series->replace(points);
}

void StripChart::setAutoScale(bool on)
{
    m_autoScale = on;
    if (on && !m_slotTimes.empty())
        extendTimeAxis(m_slotTimes.back());
}

void StripChart::setActive(bool active)
{
    m_active = active;
    for (ChannelData &channel : m_channels)
        applyPen(channel);
}

void StripChart::applyPen(ChannelData &channel)
{
    QPen pen = channel.series->pen();
    pen.setColor(m_active ? channel.color : channel.color.darker(250));
    channel.series->setPen(pen);
}

void StripChart::extendTimeAxis(double seconds)
{
    if (m_autoScale && seconds > m_axisX->max())
        m_axisX->setMax(seconds + kHysteresis);
}
