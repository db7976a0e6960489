#include "NetworkService.h"
#include "SimObjectServer.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>

// The network service: started by the session bus on the first call of any program
// that opens a simulated network.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvos-netd"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty()) {
        std::fputs(args.first() == QStringLiteral("--help") ? ""
                                                            : "tarvos-netd: takes no arguments\n",
                   stderr);
        std::fputs("Usage: tarvos-netd\n"
                   "The network service of the simulated control network: owns the running\n"
                   "drives of the networks in TARVOS_NETWORKS_DIR (or the user's networks\n"
                   "folder) for every program of the session. The session bus starts it.\n"
                   "TARVOS_NETD_IDLE_SECONDS: how long it stays without clients and with\n"
                   "every motor stopped (default 300).\n",
                   args.first() == QStringLiteral("--help") ? stdout : stderr);
        return args.first() == QStringLiteral("--help") ? 0 : 2;
    }
    NetworkService::Options options;
    options.networksFolder = networksFolder();
    bool ok = false;
    const int idle = qEnvironmentVariableIntValue("TARVOS_NETD_IDLE_SECONDS", &ok);
    if (ok && idle > 0)
        options.idleSeconds = idle;
    NetworkService service(QDBusConnection::sessionBus(), options);
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "tarvos-netd: %s\n", qPrintable(error));
        return 1;
    }
    QObject::connect(&service, &NetworkService::idle, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
