// Resident size of the plug-in: idle with its drive window loaded hidden (as after a
// director's first CreateInstance), and after one million rows in the activity log,
// each against a Qt Widgets program with one empty window (bench_empty_window, run
// beside it in the same run).
//
// Usage: bench_memory [rows]
// Run it on the offscreen platform: QT_QPA_PLATFORM=offscreen bench_memory

#include "BenchEnvironment.h"
#include "BenchFigure.h"
#include "DriveWindows.h"
#include "fMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

namespace {

void idleFor(int milliseconds)
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The empty window's resident size in KiB, the median of three runs; 0 on failure.
double emptyWindowKiB()
{
    return bench::medianReportedKiB(QStringLiteral(VSD_EMPTY_WINDOW));
}

} // namespace

int main(int argc, char *argv[])
{
    bench::PrivateFolders folders;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int rows = qMax(1, app.arguments().value(1, QStringLiteral("1000000")).toInt());
    QTextStream out(stdout);

    const double baseline = emptyWindowKiB();
    if (baseline <= 0) {
        out << "the empty-window program did not run\n";
        return 1;
    }

    // What the first CreateInstance leaves: the drive window loaded, hidden, and its
    // object-server control.
    DriveWindows windows([] {});
    fMain &window = windows.mainWindow();
    windows.objectServer();
    idleFor(500);
    const double idle = double(bench::residentKiB());

    // The log as a long session fills it: passes of 100 rows, a turn of the event loop
    // after each.
    for (int row = 0; row < rows; ++row) {
        if (row % 2 == 0)
            window.ReportReq(QStringLiteral("nviRefPcnt = %1.%2").arg(row % 100).arg(row % 10));
        else if (row % 10 == 9)
            window.ReportRespERR(QStringLiteral("Device not responding"));
        else
            window.ReportRespOK(QStringLiteral("OK"));
        if (row % 100 == 99)
            QCoreApplication::processEvents();
    }
    idleFor(500);
    const double full = double(bench::residentKiB());

    out << "empty window " << baseline << " KiB, plug-in idle " << idle << " KiB, after " << rows
        << " log rows " << full << " KiB\n";
    out.flush();
    const bool idleMet = bench::reportFigure(
        QStringLiteral("memory: plug-in idle, drive window loaded (vs empty Qt window)"),
        idle / 1024, baseline / 1024, QStringLiteral("MiB"), {2});
    const bool fullMet = bench::reportFigure(
        QStringLiteral("memory: plug-in after %L1 log rows (vs empty Qt window)").arg(rows),
        full / 1024, baseline / 1024, QStringLiteral("MiB"), {4});
    return idleMet && fullMet ? 0 : 1;
}
