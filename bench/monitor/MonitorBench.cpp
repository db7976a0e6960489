// Feeds status-word and speed updates through the drive window's update dispatch,
// the way the object server's notifications arrive: bursts of updates, one turn of
// the event loop after each burst (which paints what changed). The window is shown
// on the Monitor tab and the chart records the speed. Reports the cost per update
// and, for the same texts, the cost of decoding alone (route, bits, lowest bit,
// number and rounding), and the ratio of the two.
//
// Usage: bench_monitor [--updates N] [--burst N]
// Run it on the offscreen platform: QT_QPA_PLATFORM=offscreen bench_monitor

#include "ActivityLogModel.h"
#include "BenchFigure.h"
#include "StatusWord.h"
#include "StripChart.h"
#include "fMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTextStream>

#include <vector>

namespace {

QTextStream out(stdout);

struct Update
{
    qint32 tag;
    QString value;
};

// Half status words (each of the six lists in turn, with a few bits set, as a drive
// reports them), half speeds that ramp up and down with one decimal.
std::vector<Update> makeUpdates(int count)
{
    QRandomGenerator random(13);
    std::vector<Update> updates;
    updates.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            QString word;
            for (int b = 0; b < 16; ++b) {
                if (b)
                    word += u',';
                word += random.bounded(8) == 0 ? u'1' : u'0';
            }
            updates.push_back({600 + (i / 2) % 6, word});
        } else {
            const int step = (i / 2) % 2000;
            const double speed = (step < 1000 ? step : 2000 - step) / 10.0;
            updates.push_back({606, QString::number(speed, 'f', 1)});
        }
    }
    return updates;
}

// Decoding alone: what the dispatch works out before it touches a widget.
quint64 decodeAll(const std::vector<Update> &updates)
{
    quint64 sink = 0;
    for (const Update &u : updates) {
        const UpdateRoute route = RouteUpdate(u.tag);
        if (route.kind == UpdateRoute::Kind::StatusWord) {
            const quint16 bits = DecodeStatusWord(u.value);
            sink += bits + quint64(LowestSetBit(bits) + 1);
        } else if (const auto number = ReadoutValue(u.value)) {
            sink += quint64(RoundHalfEven(*number).value_or(0));
        }
    }
    return sink;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int count = 100000;
    int burst = 20;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--updates"))
            count = qMax(2, args[i + 1].toInt());
        else if (args[i] == QStringLiteral("--burst"))
            burst = qMax(1, args[i + 1].toInt());
    }
    const std::vector<Update> updates = makeUpdates(count);

    // Decoding alone, best of three passes.
    qint64 decodeNanos = std::numeric_limits<qint64>::max();
    quint64 sink = 0;
    for (int pass = 0; pass < 3; ++pass) {
        QElapsedTimer timer;
        timer.start();
        sink += decodeAll(updates);
        decodeNanos = qMin(decodeNanos, timer.nsecsElapsed());
    }

    fMain window;
    window.driveContext().bOnline = true;
    window.show();
    window.controls().TabOptions->setCurrentIndex(0);
    QCoreApplication::processEvents();
    window.StartChart();
    StripChart *chart = window.controls().chartMonitor;

    // The chart numbers its slots in 16 bits; an operator stops and starts the motor
    // long before that (32,767 samples are about two minutes at full rate).
    constexpr int kRestartEvery = 20000;
    QElapsedTimer timer;
    timer.start();
    int samples = 0;
    for (size_t i = 0; i < updates.size(); ++i) {
        window.drosselOS_VariableUpdated(updates[i].tag, updates[i].value);
        if (updates[i].tag == 606 && ++samples % kRestartEvery == 0)
            window.StartChart();
        if ((i + 1) % size_t(burst) == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const qint64 windowNanos = timer.nsecsElapsed();

    const double perUpdate = double(windowNanos) / count / 1000.0;
    const double perDecode = double(decodeNanos) / count / 1000.0;
    out << "updates: " << count << " (half status words, half speeds), burst " << burst
        << ", chart samples " << samples << ", chart slots now " << chart->slotCount()
        << ", log rows " << window.logModel()->rowCount() << '\n';
    out << "window:   " << QString::number(perUpdate, 'f', 3) << " us per update, "
        << QString::number(windowNanos / 1e9, 'f', 2) << " s in all\n";
    out << "decoding: " << QString::number(perDecode, 'f', 3) << " us per update\n";
    out << "ratio:    " << QString::number(perUpdate / perDecode, 'f', 1) << '\n';
    out << "(checksum " << sink << ")\n";
    out.flush();
    // The goal is on the update itself: well under a millisecond, widgets included.
    const bool met = bench::reportAbsolute(
        QStringLiteral("drive window update, burst %1 (decoding alone for scale)").arg(burst),
        perUpdate, QStringLiteral("us"), 1000, perDecode);
    return window.logModel()->rowCount() == 0 && met ? 0 : 1;
}
