#include "CommandFile.h"
#include "Director.h"
#include "Interrupts.h"

#include <QCoreApplication>
#include <QFile>
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList commands;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--help" || argument == u"-h") {
            out << Director::help();
            return 0;
        }
        if (argument == u"--file" || argument == u"-f") {
            if (i + 1 >= arguments.size()) {
                err << "vsd-director: --file needs a file name\n";
                return 2;
            }
            const QString path = arguments.at(++i);
            QFile file(path);
            const bool opened = path == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                             : file.open(QIODevice::ReadOnly);
            if (!opened) {
                err << "vsd-director: cannot read " << path << ": " << file.errorString() << '\n';
                return 2;
            }
            commands += ReadCommandLines(file.readAll());
            continue;
        }
        commands.append(argument);
    }
    if (commands.isEmpty()) {
        err << Director::help();
        return 2;
    }

    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        err << "vsd-director: no session bus: " << bus.lastError().message() << '\n';
        return 1;
    }
    Director director(bus, out);

    // Ctrl+C and a polite kill end the waiting commands and the script, and the
    // objects are released on the way out.
    bool interrupted = false;
    onInterrupt(&app, [&] {
        interrupted = true;
        director.interrupt();
    });

    bool allOk = true;
    for (const QString &command : std::as_const(commands)) {
        QCoreApplication::processEvents();
        if (interrupted)
            break;
        allOk = director.run(command) && allOk;
    }
    allOk = director.releaseAll() && allOk;
    return allOk && !interrupted ? 0 : 1;
}
