#include "ParameterSetTool.h"
#include "ServiceDriveHost.h"
#include "SimObjectServer.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vsd-params"));
    QStringList arguments = app.arguments();
    arguments.removeFirst();

    // The object server is opened only by commands that talk to a drive.
    std::unique_ptr<ObjectServer> server;
    ParamsToolEnvironment environment;
    environment.server = [&server]() -> ObjectServer & {
        if (!server)
            server = createSharedObjectServer();
        return *server;
    };
    // A drive that the restarted network service brought back is read again.
    environment.restarts = [&server]() -> quint64 { return server ? driveRestartsOf(*server) : 0; };
    // Restores in progress are recorded in the user's data folder.
    environment.stateFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    environment.terminal = isatty(fileno(stderr)) != 0;
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runParamsTool(arguments, environment, out, err);
}
