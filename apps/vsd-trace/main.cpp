#include "Interrupts.h"
#include "ServiceDriveHost.h"
#include "SimObjectServer.h"
#include "TraceTool.h"

#include <QGuiApplication>
#include <QTextStream>

#include <csignal>

int main(int argc, char *argv[])
{
    // Pictures are drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("vsd-trace"));
    QStringList arguments = app.arguments();
    arguments.removeFirst();

    // A reader of the standard output that goes away is a write error, not the end.
    std::signal(SIGPIPE, SIG_IGN);
    // So is a file-size limit reached: the write fails and says why.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ctrl+C and a polite kill end a recording cleanly; they end the other commands
    // as they always do.
    bool interrupted = false;
    if (arguments.value(0) == QStringLiteral("record"))
        onInterrupt(&app, [&interrupted] { interrupted = true; });

    std::unique_ptr<ObjectServer> server;
    TraceToolEnvironment environment;
    environment.server = [&server]() -> ObjectServer & {
        if (!server)
            server = createSharedObjectServer();
        return *server;
    };
    environment.interrupted = [&interrupted] { return interrupted; };
    environment.restarts = [&server]() -> quint64 { return server ? driveRestartsOf(*server) : 0; };
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runTraceTool(arguments, environment, out, err);
}
