#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPen>
#include <QPointF>

#include <memory>
#include <vector>

class StripChartDrawing;

// A strip chart: values of its channels over time slots (elapsed seconds). The y axis
// runs from -100 to 100 with 5 major ticks, the x axis from 0 to 10 s; labels have one
// decimal, the grid is lime and all texts are white on black.
//
// While auto-scaling is on (the drive window switches it on when recording starts),
// the time axis grows with the data: when a slot passes its end, the end moves to the
// slot's time plus the hysteresis (5 s), so the axis does not rescale at every sample.
// The "active" setting follows the device's online state: an inactive chart draws
// its lines dimmed.
//
// Values are kept exactly; the lines are brought up to date at most every
// kPlotIntervalMs on the clock, and a channel with more values than the plot can show
// draws the lowest and highest value of each stretch of slots, so a sample costs the
// same however fast samples come and however long the recording runs.
//
// The drawing itself (Qt Charts) lives in a module that is loaded when a chart is
// first shown: the drive window loads hidden at every start, and most sessions never
// look at the chart. Until then, and if the module cannot be loaded, the chart keeps
// all it holds and shows a black panel.
class StripChart : public QFrame
{
    Q_OBJECT

public:
    static constexpr double kYMinimum = -100.0;
    static constexpr double kYMaximum = 100.0;
    static constexpr int kYMajorTicks = 5;
    static constexpr double kXMaximum = 10.0;
    static constexpr int kXTicks = 6;
    static constexpr double kHysteresis = 5.0;
    static constexpr int kMargin = 5;
    static QColor gridColor() { return QColor(0, 255, 0); }
    static QColor textColor() { return Qt::white; }
    static QString labelFormat() { return QStringLiteral("%.1f"); }
    // Most points a line draws; beyond, each of half as many stretches of slots gives
    // its lowest and highest value.
    static constexpr int kMaxPlottedPoints = 1024;
    static constexpr int kPlotIntervalMs = 100;

    explicit StripChart(QWidget *parent = nullptr);
    ~StripChart() override;

    // Adds a channel with its legend name and line colour; `lineStyle` 0 is a solid
    // line, otherwise dashed; `lineWidth` in pixels. Returns the channel's index.
    int addChannel(const QString &name, const QColor &color, int lineStyle, int lineWidth);
    // Removes a channel; later channels move down by one. Out of range: nothing.
    void removeChannel(int index);
    // Gives a channel a new name, colour and line and drops its values, keeping its
    // place: what removing it and adding it back at that index gives, without the
    // chart rebuilding its legend and axes. Out of range: nothing.
    void replaceChannel(int index, const QString &name, const QColor &color, int lineStyle,
                        int lineWidth);
    int channelCount() const { return int(m_channels.size()); }
    QString channelName(int index) const;
    QColor channelColor(int index) const;
    // The pen a channel's line is drawn with now (dimmed while the chart is inactive).
    QPen channelPen(int index) const;

    // Drops every time slot and value (the channels stay).
    void clearData();
    // Appends a time slot at `seconds`; returns its index.
    int appendTimeSlot(double seconds);
    int slotCount() const { return int(m_slotTimes.size()); }
    double slotTime(int slot) const { return m_slotTimes.at(size_t(slot)); }
    // Sets a channel's value in a slot; throws std::out_of_range for a bad index.
    void setChannelValue(int channel, int slot, double value);
    // The value, or NaN when the slot has none.
    double channelValue(int channel, int slot) const;

    bool autoScale() const { return m_autoScale; }
    void setAutoScale(bool on);
    bool isActive() const { return m_active; }
    void setActive(bool active);

    // The time axis's range, in seconds.
    double xMinimum() const { return 0.0; }
    double xMaximum() const { return m_xMaximum; }
    // The points a channel's line draws now (after pending updates are plotted).
    QList<QPointF> plottedPoints(int channel);

    // The drawing's widget once the chart has been shown and its module loaded; null
    // before, or when the module cannot be loaded.
    QWidget *drawingWidget() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Tells assistive technology what the chart holds (its accessible description).
    void describe();

    struct ChannelData
    {
        QString name;
        QColor color;
        int lineStyle = 0;
        int lineWidth = 1;
        std::vector<double> values; // per slot, NaN where unset
        QList<QPointF> points;      // what the line draws
        int lastPlottedSlot = -1;
        // Values changed since the line was last drawn: only new slots, or others too.
        bool appended = false;
        bool changed = false;
    };
    void setLook(ChannelData &channel, const QString &name, const QColor &color, int lineStyle,
                 int lineWidth);
    QPen penOf(const ChannelData &channel) const;
    void schedulePlot();
    void plotPending();
    void replot(ChannelData &channel);
    void extendTimeAxis(double seconds);
    void setTimeAxisEnd(double seconds);
    // Loads the drawing and gives it everything the chart holds.
    void loadDrawing();

    std::vector<double> m_slotTimes;
    std::vector<ChannelData> m_channels;
    double m_xMaximum = kXMaximum;
    bool m_autoScale = false;
    bool m_active = true;
    bool m_plotScheduled = false;
    bool m_drawingTried = false;
    std::unique_ptr<StripChartDrawing> m_drawing;
};
