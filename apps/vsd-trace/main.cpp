#include "ServiceDriveHost.h"
#include "TraceTool.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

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
    // Ctrl+C and a polite kill end a recording cleanly.
    bool interrupted = false;
    if (::pipe(g_signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&interrupted] {
            char byte = 0;
            [[maybe_unused]] const auto bytes = ::read(g_signalPipe[0], &byte, 1);
            interrupted = true;
        });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }

    std::unique_ptr<ObjectServer> server;
    TraceToolEnvironment environment;
    environment.server = [&server]() -> ObjectServer & {
        if (!server)
            server = createSharedObjectServer();
        return *server;
    };
    environment.interrupted = [&interrupted] { return interrupted; };
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runTraceTool(arguments, environment, out, err);
}
