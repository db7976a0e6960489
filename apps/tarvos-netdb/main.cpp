/*
 * Starts the network database tool on the arguments after the program name; its result becomes the
 * exit code of the process.
 */
#include "LiveDrives.h"
#include "NetDbTool.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvos-netdb"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runNetDbTool(QCoreApplication::arguments().mid(1), out, err,
                        LiveDrives::sessionFactory());
}
