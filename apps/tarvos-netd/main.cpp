/*
 * Checks the command line, then runs the network service on the session bus until that service
 * says it is idle. Help, version and the refusal of arguments all return before a NetworkService
 * exists. Its options carry the networks folder and the idle time; start() must succeed before the
 * event loop is entered, and the idle signal ends that loop and with it the process.
 */
#include "Failure.h"
#include "NetworkService.h"
#include "SimObjectServer.h"
#include "ToolCommandLine.h"
#include "ToolExit.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>

namespace {

const char *const kUsageText =
    "Usage: tarvos-netd\n"
    "The network service of the simulated control network: owns the running\n"
    "drives of the networks in TARVOS_NETWORKS_DIR (or the user's networks\n"
    "folder) for every program of the session. The session bus starts it.\n"
    "TARVOS_NETD_IDLE_SECONDS: how long it stays without clients and with\n"
    "every motor stopped (default 300).\n";

} // namespace

// The network service: started by the session bus on the first call of any program
// that opens a simulated network.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvos-netd"));
    ToolCommandLine line(QStringLiteral("tarvos-netd"));
    line.setProblemText(
        [](const ToolCommandLine::Problem &) { return QStringLiteral("takes no arguments"); });
    ToolCommandLine::Outcome outcome;
    try {
        outcome = line.parse(QCoreApplication::arguments().mid(1));
        // Checked for a plain run only, so a request for help or the version is answered first.
        if (outcome == ToolCommandLine::Outcome::Run && !line.positional().isEmpty())
            throw Refused(QStringLiteral("takes no arguments"));
    } catch (const Refused &refused) {
        std::fprintf(stderr, "tarvos-netd: %s\n", qPrintable(refused.message()));
        std::fputs(kUsageText, stderr);
        return ToolExit::Refused;
    }
    if (outcome == ToolCommandLine::Outcome::Help) {
        std::fputs(kUsageText, stdout);
        return ToolExit::Done;
    }
    if (outcome == ToolCommandLine::Outcome::Version) {
        std::fputs(qPrintable(ToolCommandLine::versionLine(QStringLiteral("tarvos-netd"))), stdout);
        return ToolExit::Done;
    }
    NetworkService::Options options;
    options.networksFolder = networksFolder();
    bool ok = false;
    // An unset, non-numeric, zero or negative value keeps the default in NetworkService::Options;
    // "45" sets 45 seconds.
    const int idle = qEnvironmentVariableIntValue("TARVOS_NETD_IDLE_SECONDS", &ok);
    if (ok && idle > 0)
        options.idleSeconds = idle;
    NetworkService service(QDBusConnection::sessionBus(), options);
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "tarvos-netd: %s\n", qPrintable(error));
        return ToolExit::Failed;
    }
    // quit() has no effect before exec() has started the loop, so the signal counts only from then
    // on.
    QObject::connect(&service, &NetworkService::idle, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
