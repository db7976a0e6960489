// The strip chart's module: its drawing on Qt Charts, behind StripChartDrawing.
#include "StripChartDrawing.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>

#include <vector>

namespace {

// Draws the channels as line series that share one X and one Y axis. The view owns the chart, and
// the chart owns the axes and series, so the other pointers here are only borrowed. A channel's
// index is its position in m_series.
class ChartsDrawing final : public StripChartDrawing
{
public:
    ChartsDrawing(QWidget *parent, const Look &look, const QFont &font)
        // The view owns the chart given at construction; one set later would leave
        // the view's default chart to its caller.
        : m_view(new QChartView(new QChart, parent))
        , m_chart(m_view->chart())
        , m_axisX(new QValueAxis(m_chart))
        , m_axisY(new QValueAxis(m_chart))
    {
        m_view->setObjectName(QStringLiteral("chartView"));
        m_view->setRenderHint(QPainter::Antialiasing);
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setBackgroundBrush(Qt::black);
        // The chart around it takes the focus and speaks for it.
        m_view->setFocusPolicy(Qt::NoFocus);

        m_chart->setBackgroundBrush(Qt::black);
        m_chart->setBackgroundRoundness(0);
        // With no background of its own, the plot area shows the chart's black one.
        m_chart->setPlotAreaBackgroundVisible(false);
        m_chart->setMargins(QMargins(look.margin, look.margin, look.margin, look.margin));
        // The layout adds margins of its own; cleared, only look.margin is left around the chart.
        m_chart->layout()->setContentsMargins(0, 0, 0, 0);
        m_chart->setAnimationOptions(QChart::NoAnimation);
        QLegend *legend = m_chart->legend();
        legend->setAlignment(Qt::AlignTop);
        legend->setLabelColor(look.text);
        legend->setContentsMargins(0, 0, 0, 0);
        legend->setFont(font);

        for (QValueAxis *axis : {m_axisX, m_axisY}) {
            axis->setLabelFormat(look.labelFormat);
            axis->setLabelsColor(look.text);
            axis->setLabelsFont(font);
            axis->setTitleBrush(look.text);
            axis->setGridLineColor(look.grid);
            axis->setLinePenColor(look.text);
            axis->setMinorGridLineVisible(false);
        }
        m_axisY->setRange(look.yMinimum, look.yMaximum);
        // Tick counts include both ends of the range: 5 ticks divide it into 4 intervals.
        m_axisY->setTickCount(look.yMajorTicks);
        m_axisX->setTickCount(look.xTicks);
        m_chart->addAxis(m_axisX, Qt::AlignBottom);
        m_chart->addAxis(m_axisY, Qt::AlignLeft);
        // Kept because the look itself is not stored and addChannel sets the legend colour again.
        m_textColor = look.text;
    }
    // Takes the chart, axes and series along. The pointer is not guarded, so this object must go
    // before the parent widget destroys its children.
    ~ChartsDrawing() override { delete m_view; }

    QWidget *widget() override { return m_view; }

    void addChannel(const QString &name, const QPen &pen) override
    {
        auto *series = new QLineSeries(m_chart);
        series->setName(name);
        series->setPen(pen);
        // The series must be in the chart before it can be attached to axes, which the constructor
        // has already added. Without the axes it would not follow setXRange or the fixed Y range.
        m_chart->addSeries(series);
        series->attachAxis(m_axisX);
        series->attachAxis(m_axisY);
        m_series.push_back(series);
        m_chart->legend()->setLabelColor(m_textColor);
    }
    void removeChannel(int index) override
    {
        QLineSeries *series = m_series.at(size_t(index));
        // removeSeries hands ownership back to the caller, hence the delete that follows.
        m_chart->removeSeries(series);
        delete series;
        // Later channels move down by one: after removing index 1 of three, the old channel 2
        // answers to index 1. Callers must renumber theirs in the same way.
        m_series.erase(m_series.begin() + index);
    }
    void setChannel(int index, const QString &name, const QPen &pen) override
    {
        QLineSeries *series = m_series.at(size_t(index));
        series->setName(name);
        series->setPen(pen);
    }
    void setPoints(int index, const QList<QPointF> &points) override
    {
        // Discards the old points, so an empty list clears the channel; at() throws for an index
        // that is not a channel.
        m_series.at(size_t(index))->replace(points);
    }
    void appendPoints(int index, const QList<QPointF> &points) override
    {
        m_series.at(size_t(index))->append(points);
    }
    void setXRange(double minimum, double maximum) override { m_axisX->setRange(minimum, maximum); }

private:
    QChartView *m_view;
    QChart *m_chart;
    QValueAxis *m_axisX;
    QValueAxis *m_axisY;
    std::vector<QLineSeries *> m_series;
    QColor m_textColor;
};

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that plain name. Such a
// lookup cannot check the parameters: they must match the function type used by the caller, who
// also owns the returned drawing.
extern "C" Q_DECL_EXPORT StripChartDrawing *
vsd_create_strip_chart_drawing(QWidget *parent, const StripChartDrawing::Look &look,
                               const QFont &font)
{
    return new ChartsDrawing(parent, look, font);
}
