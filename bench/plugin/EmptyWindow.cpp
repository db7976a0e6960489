// The memory baseline: a Qt Widgets program with one empty window, shown and idle.
// Prints its resident size in KiB on the line "rss <KiB>".

#include "BenchFigure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    // Idle as long as the measured side is, so both have painted and settled.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QTextStream(stdout) << "rss " << bench::residentKiB() << Qt::endl;
    return 0;
}
