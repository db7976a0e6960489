/*
 * Draws a trace as pictures, one page per drive: a panel for each channel with values, a lane for
 * each notable status bit, marks for the events and a time axis. plotTrace() reads the file twice.
 * The first pass finds the drives, value ranges, time span and changed bits, which settle the
 * layout; the second fills the pixel columns, the spans of the lanes and the events in each
 * DrivePlot. Page then paints a DrivePlot without touching the file. The pages become one PDF or a
 * PNG per drive, encoded in memory before they are written.
 */
#include "TracePlot.h"

#include "TextHelpers.h"
#include "TraceEvents.h"
#include "TraceFile.h"
#include "WholeFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Page layout, in pixels of the PNG (points of the PDF).
constexpr int kWidth = 1600;
// The left margin holds the channel names, the numbers of the value axes and the labels of the
// lanes.
constexpr int kLeft = 250;
constexpr int kRight = 40;
constexpr int kTop = 80;
constexpr int kPanelHeight = 170;
constexpr int kPanelGap = 34;
constexpr int kLaneHeight = 20;
constexpr int kAxisHeight = 70;
// 1600 - 250 - 40 = 1310 pixels. It is also the number of Columns kept per channel, so the memory
// for the curves does not grow with the length of the trace.
constexpr int kPlotWidth = kWidth - kLeft - kRight;
// More lanes than this are not drawn; the page says how many were left out.
constexpr int kMaxLanes = 32;
// Past this many events on a page only the marks on the time axis are drawn.
constexpr int kMaxEventLines = 400;
// Ticks of an axis at most (a nice step gives about ten).
constexpr int kMaxTicks = 40;
// Values beyond this are drawn at it: no drive reports them, and a file that holds
// them must not break the axes' arithmetic.
constexpr double kMaxDrawn = 1e12;

// Given out by panel position and used again from the first after the sixth panel.
const QColor kChannelColors[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x5f, 0x0e),
                                 QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd),
                                 QColor(0x8c, 0x56, 0x4b), QColor(0x17, 0xbe, 0xcf)};

// Events that are no bit change come with word -1 and get the default colour.
QColor wordColor(int word)
{
    switch (word) {
    case 2:
        return QColor(0xc6, 0x28, 0x28); // alarms
    case 3:
        return QColor(0xe6, 0x8a, 0x00); // warnings (the second word is a state's)
    default:
        return QColor(0x3a, 0x6e, 0xa5);
    }
}

// What a pixel column of a panel holds: the first, last, least and greatest value.
struct Column
{
    // Meaningful only once `has` is set; until then no value fell into this pixel.
    double first = 0, last = 0, low = 0, high = 0;
    bool has = false;
};

// The row of one status bit. The second pass opens a span by setting setSince and closes it when
// the bit is seen cleared.
struct Lane
{
    int word = 0;
    int bit = 0;
    // Set from..to, in ms.
    QList<std::pair<qint64, qint64>> spans;
    // The time at which the open span began, or -1 while the bit is not set. Time 0 is a valid
    // beginning, so the tests are for below zero.
    qint64 setSince = -1;
};

struct DrivePlot
{
    QString name;
    // Per channel of the trace: its range, and (pass two) its columns.
    QList<double> low, high;
    // Left empty for status words and for channels without a value, which get no panel.
    QList<QList<Column>> columns;
    // Per status word: the bits seen set at any time, and those set at all times.
    quint16 anySet[6] = {};
    // Starts with all bits set, so that the first value ANDed in leaves just its own bits.
    quint16 allSet[6] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    bool wordSeen[6] = {};
    QList<Lane> lanes;
    int lanesLeftOut = 0;
    QList<std::pair<qint64, int>> events; // time, word (-1 other)
    // The end of the recording.
    qint64 lastMs = 0;
};

// The smallest of 1, 2, 5 or 10 times a power of ten that is at least span / count. For a span of
// 87 and a count of 4 that is 21.75; 10 and 20 are too small, so the step is 50. `span` must be
// above zero for the logarithm.
double niceStep(double span, int count)
{
    const double raw = span / std::max(count, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * magnitude >= raw)
            return factor * magnitude;
    }
    return 10.0 * magnitude;
}

// About ten steps of a time axis in hours, minutes and seconds, on whole minutes or
// hours as a clock's face has them.
double clockStep(double seconds)
{
    // The first step that gives at most 12 intervals is taken: 5400 s is 18 steps of 300 s but 9
    // of 600 s, so 600. Beyond twelve weeks no entry fits and niceStep() takes over.
    static constexpr double steps[] = {60,   120,   300,   600,   900,   1800,   3600,
                                       7200, 10800, 21600, 43200, 86400, 172800, 604800};
    for (const double step : steps) {
        if (seconds / step <= 12)
            return step;
    }
    return niceStep(seconds, 10);
}

// Hours are not wrapped at a day: 3725000 ms gives "1:02:05", and 30 hours give "30:00:00".
QString clockText(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// As many decimals as the step needs to tell neighbouring ticks apart: none from 1 up, one for
// 0.5, two for 0.02, and no more than six.
QString valueText(double value, double step)
{
    const int decimals = step >= 1.0 ? 0 : std::min(6, int(std::ceil(-std::log10(step))));
    return QString::number(value, 'f', decimals);
}

// Keeps ASCII letters, digits, '-' and '.', so "Pump 1/A" becomes "Pump_1_A". Different names can
// end up the same; plotTrace() numbers those.
QString fileSafe(const QString &name)
{
    QString safe;
    for (const QChar c : name)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'.' ? c : u'_';
    return safe.left(80);
}

// Writes `bytes` as the whole of `path`, or leaves the older file as it was.
bool writeWhole(const QString &path, const QByteArray &bytes, QString *why)
{
    QString reason;
    if (WholeFileWriter().write(path, bytes, reason))
        return true;
    *why = QStringLiteral("cannot write %1: %2").arg(EscapedText(path, 200), reason);
    return false;
}

// Lays out and paints one drive. It holds references to the drive's data and the channel list, so
// both must outlive it.
class Page
{
public:
    Page(const DrivePlot &drive, const QList<const TraceChannel *> &channels, qint64 spanMs,
         const QString &start, const QString &source)
        : m_drive(drive)
        , m_channels(channels)
        , m_span(std::max<qint64>(spanMs, 1))
        , m_start(start)
        , m_source(source)
    {
        // A channel without a value still has its starting range, low at plus infinity and high at
        // minus infinity, so the comparison leaves it out.
        for (qsizetype i = 0; i < channels.size(); ++i) {
            if (!channels[i]->isWord() && drive.low[i] <= drive.high[i])
                m_panels.append(int(i));
        }
    }

    // Needed before painting, to size the image or the PDF page, so it has to add up the same
    // steps that paint() moves down by. Two panels and three lanes give 80 + 2 * 204 + 3 * 20 + 34
    // + 70 + 30 = 682.
    int height() const
    {
        const int lanes = int(m_drive.lanes.size());
        return kTop + int(m_panels.size()) * (kPanelHeight + kPanelGap) +
               (lanes ? lanes * kLaneHeight + kPanelGap : 0) + kAxisHeight + 30;
    }

    void paint(QPainter &painter)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRect(0, 0, kWidth, height()), Qt::white);
        QFont title = painter.font();
        title.setPixelSize(22);
        title.setBold(true);
        painter.setFont(title);
        painter.setPen(Qt::black);
        painter.drawText(QRect(20, 14, kWidth - 40, 30), Qt::AlignLeft | Qt::AlignVCenter,
                         m_drive.name);
        QFont small = painter.font();
        small.setPixelSize(13);
        small.setBold(false);
        painter.setFont(small);
        painter.drawText(QRect(20, 44, kWidth - 40, 22), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1: from %2, %3, %4 events")
                             .arg(m_source, m_start, formatDuration(m_span))
                             .arg(m_drive.events.size()));

        int y = kTop;
        const int top = y;
        for (qsizetype k = 0; k < m_panels.size(); ++k) {
            paintPanel(painter, m_panels[k], QRect(kLeft, y, kPlotWidth, kPanelHeight),
                       kChannelColors[k % std::size(kChannelColors)]);
            y += kPanelHeight + kPanelGap;
        }
        if (!m_drive.lanes.isEmpty()) {
            paintLanes(painter, y);
            y += int(m_drive.lanes.size()) * kLaneHeight + kPanelGap;
        }
        // y stands one gap below the last block, so the axis lies 6 pixels under that block. The
        // events come after the panels and lanes because their lines run across both.
        paintEvents(painter, top, y - kPanelGap + 6);
        paintTimeAxis(painter, y - kPanelGap + 6);
    }

private:
    // Time 0 falls on the left edge and m_span on the right one. The constructor keeps m_span at 1
    // or more, so the division is defined.
    double xOf(qint64 ms) const { return kLeft + double(ms) * kPlotWidth / double(m_span); }

    void paintPanel(QPainter &painter, int channel, const QRect &area, const QColor &color)
    {
        double low = m_drive.low[channel];
        double high = m_drive.high[channel];
        // A channel that never changed has no height to scale by, so it gets one unit on either
        // side: a constant 50 is drawn in the middle of 49 to 51.
        if (high - low < 1e-9) {
            low -= 1.0;
            high += 1.0;
        }
        const double step = niceStep(high - low, 4);
        // The range is widened to whole steps, so the ticks include both edges: 3 to 87 has the
        // step 50 and becomes 0 to 100.
        low = std::floor(low / step) * step;
        high = std::ceil(high / step) * step;
        // Pixels count downwards, so greater values are subtracted from the bottom edge.
        const auto yOf = [&](double value) {
            return area.bottom() - (value - low) / (high - low) * area.height();
        };

        painter.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 1));
        painter.drawRect(area);
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setBold(false);
        painter.setFont(font);
        for (int k = 0; k <= kMaxTicks; ++k) {
            // Each tick is computed from k and not by adding up, so rounding errors do not
            // collect. The half step of tolerance below keeps the tick at `high` itself.
            const double tick = low + k * step;
            if (tick > high + step / 2)
                break;
            const double ty = yOf(tick);
            painter.setPen(QPen(QColor(0xee, 0xee, 0xee), 1));
            painter.drawLine(QPointF(area.left(), ty), QPointF(area.right(), ty));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(area.left() - 70, ty - 8, 64, 16),
                             Qt::AlignRight | Qt::AlignVCenter, valueText(tick, step));
        }
        QFont label = font;
        label.setPixelSize(14);
        label.setBold(true);
        painter.setFont(label);
        painter.setPen(color);
        painter.drawText(QRect(20, area.top(), kLeft - 100, area.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                         m_channels[channel]->column());

        // Steps: a value holds until the next; a column shows all it held.
        QPainterPath path;
        const QList<Column> &columns = m_drive.columns[channel];
        bool started = false;
        double last = 0;
        for (qsizetype x = 0; x < columns.size(); ++x) {
            const Column &column = columns[x];
            if (!column.has)
                continue;
            const double px = area.left() + double(x);
            if (!started) {
                path.moveTo(px, yOf(column.first));
                started = true;
            } else {
                // A level line brings the last value up to this pixel, and then a vertical one
                // goes to the new value. Pixels without values are bridged the same way.
                path.lineTo(px, yOf(last));
                path.lineTo(px, yOf(column.first));
            }
            // All on one x, so these show as a vertical stroke. A column that held 10, 30, 20 goes
            // from 10 up to 30 and back to 20, where the next level line begins.
            path.lineTo(px, yOf(column.low));
            path.lineTo(px, yOf(column.high));
            path.lineTo(px, yOf(column.last));
            last = column.last;
        }
        // The last value is drawn on to the end of the recording, even if the drive reported
        // nothing more.
        if (started)
            path.lineTo(xOf(m_drive.lastMs), yOf(last));
        painter.setPen(QPen(color, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }

    void paintLanes(QPainter &painter, int top)
    {
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setBold(false);
        painter.setFont(font);
        int y = top;
        for (const Lane &lane : m_drive.lanes) {
            const QRect area(kLeft, y, kPlotWidth, kLaneHeight);
            painter.fillRect(area, (y - top) / kLaneHeight % 2 ? QColor(0xf6, 0xf6, 0xf6)
                                                               : QColor(0xfc, 0xfc, 0xfc));
            painter.setPen(Qt::black);
            painter.drawText(QRect(10, y, kLeft - 16, kLaneHeight),
                             Qt::AlignRight | Qt::AlignVCenter,
                             TraceChannels::wordLabel(lane.word) + QStringLiteral(": ") +
                                 TraceChannels::bitName(lane.word, lane.bit));
            const QColor color = wordColor(lane.word);
            for (const auto &[from, to] : lane.spans) {
                const double x0 = xOf(from);
                // A short pulse would be invisible without a least width: with an hour on the page
                // a pixel is about 2.7 s, and 100 ms is a small fraction of it.
                const double x1 = std::max(xOf(to), x0 + 1.5);
                painter.fillRect(QRectF(x0, y + 3, x1 - x0, kLaneHeight - 6), color);
            }
            y += kLaneHeight;
        }
        if (m_drive.lanesLeftOut > 0) {
            painter.setPen(Qt::darkGray);
            painter.drawText(
                QRect(kLeft, y, kPlotWidth, kLaneHeight), Qt::AlignLeft,
                QStringLiteral("(%1 more bits changed; not drawn)").arg(m_drive.lanesLeftOut));
        }
    }

    void paintEvents(QPainter &painter, int top, int axis)
    {
        const bool lines = m_drive.events.size() <= kMaxEventLines;
        // Alarms, then warnings, over the others where marks meet.
        QList<std::pair<qint64, int>> events = m_drive.events;
        // Higher ranks are painted later and so lie on top. The stable sort keeps time order
        // within a rank.
        const auto rank = [](int word) { return word == 2 ? 2 : word == 3 ? 1 : 0; };
        std::stable_sort(events.begin(), events.end(), [&](const auto &a, const auto &b) {
            return rank(a.second) < rank(b.second);
        });
        for (const auto &[ms, word] : std::as_const(events)) {
            const double x = xOf(ms);
            QColor color = wordColor(word);
            if (lines) {
                color.setAlpha(90);
                painter.setPen(QPen(color, 1, Qt::DashLine));
                painter.drawLine(QPointF(x, top), QPointF(x, axis));
                color.setAlpha(255);
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            // A triangle with its tip on the axis at the time of the event and its base 9 pixels
            // below.
            const QPointF mark[] = {{x, double(axis)}, {x - 5, axis + 9.0}, {x + 5, axis + 9.0}};
            painter.drawPolygon(mark, 3);
        }
        painter.setBrush(Qt::NoBrush);
    }

    void paintTimeAxis(QPainter &painter, int axis)
    {
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QPointF(kLeft, axis), QPointF(kLeft + kPlotWidth, axis));
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setBold(false);
        painter.setFont(font);
        // From ten minutes on the labels are h:mm:ss at clock steps; shorter traces have plain
        // seconds, 45 s with a tick every 5.
        const bool clock = m_span >= 600 * 1000;
        const double step = clock ? clockStep(m_span / 1000.0) : niceStep(m_span / 1000.0, 10);
        for (int k = 0; k <= kMaxTicks; ++k) {
            const double tick = k * step;
            // The small tolerance keeps a tick that falls on the end of the axis, where rounding
            // may put it slightly past.
            if (tick > m_span / 1000.0 + step / 100)
                break;
            const double x = xOf(qint64(std::llround(tick * 1000.0)));
            painter.drawLine(QPointF(x, axis), QPointF(x, axis + 5));
            const QString text = clock ? clockText(qint64(tick * 1000.0)) : valueText(tick, step);
            painter.drawText(QRectF(x - 40, axis + 12, 80, 16), Qt::AlignCenter, text);
        }
        painter.drawText(
            QRect(kLeft, axis + 32, kPlotWidth, 20), Qt::AlignCenter,
            clock ? QStringLiteral("time from %1 (h:mm:ss); events marked ▲").arg(m_start)
                  : QStringLiteral("time from %1 (s); events marked ▲").arg(m_start));
    }

    const DrivePlot &m_drive;
    const QList<const TraceChannel *> &m_channels;
    qint64 m_span;
    QString m_start;
    QString m_source;
    QList<int> m_panels;
};

} // namespace

// An empty `drives` means every drive of the trace. On false `why` holds the reason, and `written`
// lists the files already finished. Errors of the reader come out as TraceFileError. The first
// pass starts where the reader stands, so it should be at its first data line.
bool plotTrace(TraceReader &reader, const QStringList &drives, const QString &picture,
               QStringList *written, QString *why)
{
    const QList<const TraceChannel *> &channels = reader.channels();
    const qsizetype count = channels.size();
    QList<DrivePlot> plots;
    QHash<QString, qsizetype> index;
    QStringList allDrives;
    QSet<QString> seen;
    qint64 spanMs = 0;
    QString start;

    // First pass: the drives, the ranges, the span, the bits that changed.
    TraceRecord record;
    while (reader.next(record)) {
        // Taken before any line is skipped, so the drives that are not plotted and the closing
        // line count too, and all pages share one time axis.
        spanMs = std::max(spanMs, record.ms);
        // The start is a line's clock time less its offset, taken from the first line whose clock
        // can be read: 12:00:02.150 at 1250 ms gives 12:00:00.
        if (start.isEmpty()) {
            const QDateTime at = QDateTime::fromString(record.clock, Qt::ISODateWithMs);
            if (at.isValid())
                start =
                    at.addMSecs(-record.ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
        }
        if (record.drive.isEmpty())
            continue; // the end of the recording
        if (!seen.contains(record.drive)) {
            // Noted before the selection below, so that the message for an unknown name can list
            // all the drives. The set answers quickly, the list keeps the order of appearance.
            seen.insert(record.drive);
            allDrives.append(record.drive);
        }
        if (!drives.isEmpty() && !drives.contains(record.drive))
            continue;
        // The index holds positions and not pointers, because appending to `plots` can move its
        // elements.
        auto found = index.find(record.drive);
        if (found == index.end()) {
            DrivePlot plot;
            plot.name = record.drive;
            plot.low.fill(std::numeric_limits<double>::infinity(), count);
            plot.high.fill(-std::numeric_limits<double>::infinity(), count);
            found = index.insert(record.drive, plots.size());
            plots.append(plot);
        }
        DrivePlot &plot = plots[found.value()];
        for (qsizetype i = 0; i < count; ++i) {
            const double value = record.values[i];
            if (std::isnan(value))
                continue;
            if (channels[i]->isWord()) {
                const int word = channels[i]->word;
                const quint16 bits = quint16(value);
                // OR collects the bits seen set at least once, AND leaves those set in each value.
                // The values 5 and 1 give 5 and 1, so bit 2 is the one that changed.
                plot.anySet[word] |= bits;
                plot.allSet[word] &= bits;
                plot.wordSeen[word] = true;
            } else {
                const double drawn = std::clamp(value, -kMaxDrawn, kMaxDrawn);
                plot.low[i] = std::min(plot.low[i], drawn);
                plot.high[i] = std::max(plot.high[i], drawn);
            }
        }
    }
    for (const QString &name : drives) {
        if (!allDrives.contains(name)) {
            *why = QStringLiteral("the trace has no drive \"%1\"; its drives are %2")
                       .arg(name.left(64), allDrives.join(QStringLiteral(", ")).left(400));
            return false;
        }
    }
    if (plots.isEmpty()) {
        *why = QStringLiteral("the trace holds nothing to plot");
        return false;
    }
    if (start.isEmpty())
        start = QStringLiteral("the start");

    // The lanes: bits that changed, and alarm and warning bits that were ever set.
    for (DrivePlot &plot : plots) {
        // A value, or a bit, holds until the recording ends.
        plot.lastMs = spanMs;
        for (int word = 0; word < 6; ++word) {
            if (!plot.wordSeen[word])
                continue;
            const quint16 changed = plot.anySet[word] & ~plot.allSet[word];
            // An alarm or warning that was set the whole time did not change but still gets a
            // lane. In the other words a bit that never changed is left out.
            const quint16 notable = word == 2 || word == 3 ? plot.anySet[word] : 0;
            for (int bit = 0; bit < 16; ++bit) {
                if ((changed | notable) & (1u << bit)) {
                    if (plot.lanes.size() < kMaxLanes)
                        plot.lanes.append({word, bit, {}, -1});
                    else
                        ++plot.lanesLeftOut;
                }
            }
        }
        plot.columns.resize(count);
        for (qsizetype i = 0; i < count; ++i) {
            // The same condition by which Page chooses its panels; the two must agree, since a
            // panel reads the columns made here.
            if (!channels[i]->isWord() && plot.low[i] <= plot.high[i])
                plot.columns[i].resize(kPlotWidth);
        }
    }

    // Second pass: the columns, the lanes' spans and the events.
    const qint64 span = std::max<qint64>(spanMs, 1);
    // The first pass left the reader at the end of the file.
    reader.rewind();
    while (reader.next(record)) {
        // Skips the drives that were not asked for, and the lines without a drive, as neither is
        // in the index.
        const auto found = index.constFind(record.drive);
        if (found == index.cend())
            continue;
        DrivePlot &plot = plots[found.value()];
        if (!record.event.isEmpty()) {
            int word = -1, bit = -1;
            bool set = false;
            if (!parseTraceEvent(record.event, &word, &bit, &set))
                word = -1;
            plot.events.append({record.ms, word});
        }
        // With a span of 13100 ms, 6550 ms falls into column 655. The last moment would give 1310,
        // one past the end, and is put into column 1309.
        const qsizetype x = std::min<qsizetype>(kPlotWidth - 1, record.ms * kPlotWidth / span);
        for (qsizetype i = 0; i < count; ++i) {
            const double value = record.values[i];
            if (std::isnan(value))
                continue;
            if (channels[i]->isWord()) {
                const quint16 bits = quint16(value);
                for (Lane &lane : plot.lanes) {
                    if (lane.word != channels[i]->word)
                        continue;
                    const bool on = bits & (1u << lane.bit);
                    // A word that reports the bit set again leaves the open span as it is. A bit
                    // already set in the first value starts its span at that line's time.
                    if (on && lane.setSince < 0) {
                        lane.setSince = record.ms;
                    } else if (!on && lane.setSince >= 0) {
                        lane.spans.append({lane.setSince, record.ms});
                        lane.setSince = -1;
                    }
                }
                // Words have no columns, so the code below must not be reached for them.
                continue;
            }
            QList<Column> &columns = plot.columns[i];
            Column &column = columns[x];
            const double v = std::clamp(value, -kMaxDrawn, kMaxDrawn);
            if (!column.has) {
                // The first value of a pixel is its first, last, least and greatest at once; later
                // ones leave `first` alone.
                column = {v, v, v, v, true};
            } else {
                column.last = v;
                column.low = std::min(column.low, v);
                column.high = std::max(column.high, v);
            }
        }
    }
    for (DrivePlot &plot : plots) {
        for (Lane &lane : plot.lanes) {
            // A bit never seen cleared is taken as set until the recording ends.
            if (lane.setSince >= 0)
                lane.spans.append({lane.setSince, plot.lastMs});
        }
    }

    const QString traceName = QFileInfo(reader.path()).fileName();
    const bool pdf = picture.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    if (pdf) {
        // Drawn in memory, then written whole: a full disk leaves no cut file.
        QBuffer document;
        document.open(QIODevice::WriteOnly);
        QPdfWriter writer(&document);
        // At 72 dots per inch a unit of the painter is one point, so the pixel layout fits the PDF
        // as it stands.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("vsd-trace"));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        for (qsizetype k = 0; k < plots.size(); ++k) {
            Page page(plots[k], channels, span, start, traceName);
            // The size has to be set before the page begins, which is at begin() for the first one
            // and at newPage() for the others. Pages can differ in height.
            writer.setPageSize(QPageSize(QSizeF(kWidth, page.height()), QPageSize::Point));
            if (k == 0) {
                if (!painter.begin(&writer)) {
                    *why = QStringLiteral("cannot draw the pages of %1").arg(picture);
                    return false;
                }
            } else {
                writer.newPage();
            }
            page.paint(painter);
        }
        // Ending the painter completes the document in the buffer; its data must not be taken
        // earlier.
        painter.end();
        if (!writeWhole(picture, document.data(), why))
            return false;
        written->append(picture);
        return true;
    }

    // Cuts off a suffix of four characters such as ".png", to which the drive names are then
    // added.
    const QString base = picture.left(picture.size() - 4);
    QStringList names;
    for (const DrivePlot &plot : std::as_const(plots)) {
        Page page(plot, channels, span, start, traceName);
        // The image starts with undefined pixels; paint() fills it with white before it draws.
        QImage image(kWidth, page.height(), QImage::Format_RGB32);
        QPainter painter(&image);
        page.paint(painter);
        painter.end();
        QBuffer encoded;
        encoded.open(QIODevice::WriteOnly);
        image.save(&encoded, "PNG");
        // Names that differ only in characters a file name cannot keep get a number.
        QString name = fileSafe(plot.name);
        // "A/1" and "A 1" both become "A_1", so the second is named "A_1-2". Without this it would
        // overwrite the first one's picture.
        for (int n = 2; names.contains(name); ++n)
            name = fileSafe(plot.name) + u'-' + QString::number(n);
        names.append(name);
        // A single drive gets exactly the name that was asked for. With several, out.png becomes
        // out-A_1.png and so on.
        const QString file =
            plots.size() == 1 ? picture : base + u'-' + name + QStringLiteral(".png");
        if (!writeWhole(file, encoded.data(), why)) {
            // Pictures finished earlier stay on the disk, so the message tells how many there are.
            if (!written->isEmpty())
                *why +=
                    QStringLiteral(" (%1 pictures were written before it)").arg(written->size());
            return false;
        }
        written->append(file);
    }
    return true;
}
