#include "ParameterSetTool.h"
#include "SimObjectServer.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();

    // The object server is opened only by commands that talk to a drive.
    std::unique_ptr<ObjectServer> server;
    auto objectServer = [&server]() -> ObjectServer & {
        if (!server)
            server = createSimulatedObjectServer();
        return *server;
    };
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runParamsTool(arguments, objectServer, out, err, isatty(fileno(stderr)) != 0);
}
