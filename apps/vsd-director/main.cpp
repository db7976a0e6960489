/*
 * Collects commands from files and arguments, then runs them in order through one Director on the
 * session bus. Usage problems and unreadable files end the program before the bus is contacted.
 * Once commands run, a failure does not stop the later ones but turns the exit code to Failed, and
 * the objects are released at the end in either case.
 */
#include "CommandFile.h"
#include "Director.h"
#include "Failure.h"
#include "Interrupts.h"
#include "ToolCommandLine.h"
#include "ToolExit.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    // Each argument is a command; the lines of each --file come first, in order.
    ToolCommandLine line(QStringLiteral("vsd-director"));
    line.addValue({QStringLiteral("f"), QStringLiteral("file")}, QStringLiteral("FILE"));
    line.setProblemText([](const ToolCommandLine::Problem &problem) {
        if (problem.kind == ToolCommandLine::Problem::Kind::MissingValue)
            return QStringLiteral("--file needs a file name");
        return QStringLiteral("unknown option %1 (see --help)").arg(problem.argument);
    });
    ToolCommandLine::Outcome outcome;
    try {
        outcome = line.parse(QCoreApplication::arguments().mid(1));
    } catch (const Refused &refused) {
        err << "vsd-director: " << refused.message() << '\n';
        return ToolExit::Refused;
    }
    if (outcome == ToolCommandLine::Outcome::Help) {
        out << Director::help();
        return ToolExit::Done;
    }
    if (outcome == ToolCommandLine::Outcome::Version) {
        out << ToolCommandLine::versionLine(QStringLiteral("vsd-director"));
        return ToolExit::Done;
    }
    QStringList commands;
    for (const QString &path : line.values(QStringLiteral("file"))) {
        QFile file(path);
        const bool opened =
            path == u"-" ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
        if (!opened) {
            err << "vsd-director: cannot read " << path << ": " << file.errorString() << '\n';
            return ToolExit::Refused;
        }
        commands += ReadCommandLines(file.readAll());
    }
    commands += line.positional();
    // Also reached when the given files hold nothing but blank lines and comments.
    if (commands.isEmpty()) {
        err << Director::help();
        return ToolExit::Refused;
    }

    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        err << "vsd-director: no session bus: " << bus.lastError().message() << '\n';
        return ToolExit::Failed;
    }
    Director director(bus, out);

    // Ctrl+C and a polite kill end the waiting commands and the script, and the
    // objects are released on the way out.
    bool interrupted = false;
    // The handler refers to locals of main, so it must not run after they are gone.
    onInterrupt(&app, [&] {
        interrupted = true;
        director.interrupt();
    });

    bool allOk = true;
    for (const QString &command : std::as_const(commands)) {
        // Blocking bus calls run no event loop, so pending events get their turn here, before the
        // flag is checked.
        QCoreApplication::processEvents();
        if (interrupted)
            break;
        // Run comes first in the expression; the other way round, one failure would skip all later
        // commands.
        allOk = director.run(command) && allOk;
    }
    allOk = director.releaseAll() && allOk;
    // An interrupted script counts as failed even if each command it ran succeeded.
    return allOk && !interrupted ? ToolExit::Done : ToolExit::Failed;
}
