// Starts exactly as vsd-plugin's main() does around StartUp, without the bus server,
// so the command-line lives of the program can run as real processes in tests.
#include "MMain.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    StartUpResult start =
        StartUp(QCoreApplication::arguments().mid(1), [] { QCoreApplication::exit(0); });
    switch (start.mode) {
    case StartUpResult::Mode::ServeClass:
        QTextStream(stderr) << "start-up probe: serving the class is not part of this program\n";
        return 3;
    case StartUpResult::Mode::Finished:
        return start.exitCode;
    case StartUpResult::Mode::RegisterWindow:
        return QApplication::exec();
    }
    return 2;
}
