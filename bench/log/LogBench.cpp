// Appends rows to an activity log the way the drive window does: passes of 100 rows,
// each row scrolled into view, each answer row selected, and one turn of the event
// loop after each pass. Reports the cost per row of the first and the last 10,000
// rows and the heap bytes per row beyond the text's own characters, for the drive
// window's log and for two stock Qt baselines.
//
// Usage: bench_log [--rows N] [--list-widget-rows N] [--tree-rows N] [--skip-baselines]
// (a baseline with 0 rows is skipped)
// Run it on the offscreen platform: QT_QPA_PLATFORM=offscreen bench_log

#include "ActivityLogModel.h"
#include "BenchFigure.h"
#include "UniformListView.h"
#include "fMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTreeView>

#include <malloc.h>

#include <functional>

namespace {

constexpr int kPass = 100;
constexpr int kWindow = 10000;

QTextStream out(stdout);

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The texts of a drive session: a request and its answer, alternately.
QString rowText(int row)
{
    if (row % 2 == 0)
        return QStringLiteral("nviRefPcnt = %1.%2").arg(row % 100).arg(row % 10);
    return row % 10 == 9 ? QStringLiteral("Device not responding") : QStringLiteral("OK");
}

struct Result
{
    QString name;
    int rows = 0;
    double firstMicros = 0;
    double lastMicros = 0;
    int window = 0;
    double totalSeconds = 0;
    double bytesPerRow = 0;
};

// The stretch of rows compared at each end of a run of `rows` rows: 10,000, or the
// first and last quarter of a short run.
int windowFor(int rows)
{
    return rows >= 2 * kWindow ? kWindow : qMax(kPass, rows / 4 / kPass * kPass);
}

// Appends a row to the drive window's log as a session does.
void appendToDriveLog(fMain &window, int row)
{
    const QString text = rowText(row);
    if (row % 2 == 0)
        window.ReportReq(text);
    else if (row % 10 == 9)
        window.ReportRespERR(text);
    else
        window.ReportRespOK(text);
}

// The drive window's log. Its first and last rows are timed in turns, a pass each, so
// that a change in the machine's load falls on both: one window is filled beforehand
// to all but its last stretch of rows, a second one starts empty, and the passes
// alternate between the empty one's first rows and the full one's last rows.
Result runDriveWindowLog(int rows)
{
    Result result;
    result.name = QStringLiteral("drive window log (ReportReq / ReportRespOK / ReportRespERR)");
    result.rows = rows;
    result.window = windowFor(rows);
    fMain full;
    full.show();
    fMain fresh;
    fresh.show();
    QCoreApplication::processEvents();
    size_t textBytes = 0;
    const auto pass = [&](fMain &window, int start) {
        for (int row = start; row < start + kPass; ++row) {
            textBytes += size_t(rowText(row).size()) * sizeof(QChar);
            appendToDriveLog(window, row);
        }
        QCoreApplication::processEvents();
    };
    const size_t heapBefore = heapInUse();
    QElapsedTimer total;
    total.start();
    const int lastStart = rows - result.window;
    for (int start = 0; start < lastStart; start += kPass)
        pass(full, start);
    qint64 firstNanos = 0;
    qint64 lastNanos = 0;
    QElapsedTimer clock;
    for (int offset = 0; offset < result.window; offset += kPass) {
        clock.start();
        pass(fresh, offset);
        firstNanos += clock.nsecsElapsed();
        clock.start();
        pass(full, lastStart + offset);
        lastNanos += clock.nsecsElapsed();
    }
    result.totalSeconds = total.nsecsElapsed() / 1e9;
    result.firstMicros = firstNanos / 1e3 / result.window;
    result.lastMicros = lastNanos / 1e3 / result.window;
    const double heapGrowth = double(heapInUse()) - double(heapBefore);
    result.bytesPerRow = (heapGrowth - double(textBytes)) / (rows + result.window);
    return result;
}

// Runs `appendRow(row)` for `rows` rows in passes, timing every row.
Result run(const QString &name, int rows, const std::function<void(int)> &appendRow,
           const std::function<void()> &endOfPass)
{
    Result result;
    result.name = name;
    result.rows = rows;
    QCoreApplication::processEvents();
    size_t textBytes = 0;
    const size_t heapBefore = heapInUse();
    QElapsedTimer total;
    total.start();
    qint64 firstNanos = 0;
    qint64 lastNanos = 0;
    // Short runs (the slow baseline) compare their first and last quarter instead.
    const int window = windowFor(rows);
    QElapsedTimer clock;
    for (int start = 0; start < rows; start += kPass) {
        const int end = qMin(rows, start + kPass);
        clock.start();
        for (int row = start; row < end; ++row) {
            textBytes += size_t(rowText(row).size()) * sizeof(QChar);
            appendRow(row);
        }
        if (endOfPass)
            endOfPass();
        QCoreApplication::processEvents();
        const qint64 nanos = clock.nsecsElapsed();
        if (end <= window)
            firstNanos += nanos;
        if (start >= rows - window)
            lastNanos += nanos;
    }
    result.totalSeconds = total.nsecsElapsed() / 1e9;
    result.window = window;
    result.firstMicros = firstNanos / 1e3 / window;
    result.lastMicros = lastNanos / 1e3 / window;
    const double heapGrowth = double(heapInUse()) - double(heapBefore);
    result.bytesPerRow = (heapGrowth - double(textBytes)) / rows;
    return result;
}

void print(const Result &r)
{
    out << qSetFieldWidth(0) << r.name << u'\n' << "  rows " << r.rows << ", total "
        << QString::number(r.totalSeconds, 'f', 2) << " s\n"
        << "  first " << r.window << " rows: " << QString::number(r.firstMicros, 'f', 2)
        << " us/row\n"
        << "  last " << r.window << " rows:  " << QString::number(r.lastMicros, 'f', 2)
        << " us/row ("
        << QString::number(r.firstMicros > 0 ? r.lastMicros / r.firstMicros : 0, 'f', 2)
        << " x first)\n"
        << "  heap beyond text:  " << QString::number(r.bytesPerRow, 'f', 1) << " bytes/row\n";
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int rows = 1000000;
    int listWidgetRows = 2000;
    int treeRows = 200000;
    bool baselines = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString arg = args.at(i);
        auto next = [&] { return i + 1 < args.size() ? args.at(++i).toInt() : 0; };
        if (arg == u"--rows")
            rows = next();
        else if (arg == u"--list-widget-rows")
            listWidgetRows = next();
        else if (arg == u"--tree-rows")
            treeRows = next();
        else if (arg == u"--skip-baselines")
            baselines = false;
    }

    {
        // The drive window's own log, through its public operations.
        const Result own = runDriveWindowLog(qMax(2 * kPass, rows / kPass * kPass));
        print(own);
        // Guards on what the log reaches: rows do not get dearer as the log grows,
        // and a row keeps little beyond its text.
        bench::reportFigure(
            QStringLiteral("activity log, last %L1 of %L2 rows, per row (vs first %L1)")
                .arg(own.window)
                .arg(own.rows),
            own.lastMicros, own.firstMicros, QStringLiteral("us"), {1.2, true});
        bench::reportAbsolute(QStringLiteral("activity log, heap per row beyond its text"),
                              own.bytesPerRow, QStringLiteral("B"), 24);
    }
    if (!baselines)
        return 0;

    if (listWidgetRows > 0) {
        // Stock baseline 1: an item widget, scrolled and selected per row.
        QListWidget list;
        list.resize(640, 86);
        list.show();
        print(run(
            QStringLiteral("baseline: QListWidget, scroll and select per row"), listWidgetRows,
            [&](int row) {
                auto *item = new QListWidgetItem(rowText(row), &list);
                list.scrollToItem(item);
                if (row % 2 == 1)
                    list.setCurrentItem(item);
            },
            nullptr));
    }
    if (treeRows > 0) {
        // Stock baseline 2: a tree view over a plain model, uniform rows, scrolling and
        // selection coalesced to once per pass.
        QStandardItemModel model(0, 1);
        QTreeView tree;
        tree.setUniformRowHeights(true);
        tree.setRootIsDecorated(false);
        tree.setHeaderHidden(true);
        tree.setModel(&model);
        tree.resize(640, 86);
        tree.show();
        int lastAnswer = -1;
        print(run(
            QStringLiteral("baseline: QTreeView + QStandardItemModel, uniform rows, coalesced"),
            treeRows,
            [&](int row) {
                model.appendRow(new QStandardItem(rowText(row)));
                if (row % 2 == 1)
                    lastAnswer = row;
            },
            [&] {
                const QModelIndex last = model.index(model.rowCount() - 1, 0);
                tree.scrollTo(last);
                if (lastAnswer >= 0)
                    tree.selectionModel()->setCurrentIndex(model.index(lastAnswer, 0),
                                                           QItemSelectionModel::ClearAndSelect);
            }));
    }
    return 0;
}
