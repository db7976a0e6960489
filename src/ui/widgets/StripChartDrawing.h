#pragma once

#include <QColor>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QString>

class QFont;
class QWidget;

// What the strip chart's module gives the chart: the widget that draws its lines,
// legend, axes and grid. The module (libvsd-strip-chart.so) holds the only code that
// needs Qt Charts, so that the plug-in loads it (and Qt Charts with the OpenGL
// libraries it pulls in) when a chart is first shown, not at every start. The chart
// keeps the values and works out the points; the drawing only shows them.
class StripChartDrawing
{
public:
    struct Look
    {
        double yMinimum;
        double yMaximum;
        int yMajorTicks;
        int xTicks;
        int margin;
        QColor grid;
        QColor text;
        QString labelFormat;
    };

    virtual ~StripChartDrawing() = default;

    virtual QWidget *widget() = 0;
    virtual void addChannel(const QString &name, const QPen &pen) = 0;
    virtual void removeChannel(int index) = 0;
    virtual void setChannel(int index, const QString &name, const QPen &pen) = 0;
    virtual void setPoints(int index, const QList<QPointF> &points) = 0;
    virtual void appendPoints(int index, const QList<QPointF> &points) = 0;
    virtual void setXRange(double minimum, double maximum) = 0;
};

// The module's one entry point, looked up by name. `font` is the labels' and legend's.
using CreateStripChartDrawing = StripChartDrawing *(*)(QWidget *parent,
                                                       const StripChartDrawing::Look &look,
                                                       const QFont &font);
inline constexpr char kCreateStripChartDrawingSymbol[] = "vsd_create_strip_chart_drawing";
