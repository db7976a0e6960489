// Processor time over wall time while `vsd-params backup` reads the demo RZT drive's
// parameters. The tool waits the prescribed 100 ms after each parameter request (the
// drive's answer comes meanwhile), so nearly all of its wall time is pauses: a pause
// that sleeps between events costs next to nothing, one that polls the event loop
// keeps a processor busy for all of it. The real program runs on the real clock, as
// a user starts it; its processor time (user and system) comes from the kernel's
// account of the child. The drive runs in the network service, which a bus of the
// benchmark's own starts from the build's service folder; its time is not counted.
//
// Usage: bench_pause [rounds]

#include "BenchBus.h"
#include "BenchEnvironment.h"
#include "BenchFigure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

struct Run
{
    bool ok = false;
    double wallMs = 0;
    double cpuMs = 0;
};

double millis(const timeval &time)
{
    return double(time.tv_sec) * 1000.0 + double(time.tv_usec) / 1000.0;
}

// Runs the program to its end; its wall time, and its processor time from wait4().
Run runProgram(const QString &program, const QStringList &arguments)
{
    QList<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        bytes.append(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    Run run;
    QElapsedTimer wall;
    wall.start();
    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs = double(wall.nsecsElapsed()) / 1e6;
    run.cpuMs = millis(usage.ru_utime) + millis(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::PrivateFolders folders;
    QCoreApplication app(argc, argv);
    const int rounds = qMax(1, app.arguments().value(1, QStringLiteral("2")).toInt());
    QTextStream out(stdout);
    if (!bench::buildDemoNetwork(out, QStringLiteral(VSD_XIF_DIR)))
        return 1;
    // The service that the bus starts takes the private folders from the daemon.
    bench::BenchBus bus(QStringLiteral(VSD_SERVICE_DIR), QProcessEnvironment::systemEnvironment());
    if (!bus.isUp()) {
        out << "the benchmark's bus did not start\n";
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

    const QString backup = QDir(folders.path()).filePath(QStringLiteral("rzt1.txt"));
    std::vector<double> shares;
    std::vector<double> cpu;
    std::vector<double> wall;
    for (int i = 0; i < rounds; ++i) {
        QFile::remove(backup);
        const Run run = runProgram(QStringLiteral(VSD_PARAMS),
                                   {QStringLiteral("backup"), QStringLiteral("Demo"),
                                    QStringLiteral("Demo/System/Drives/RZT1/VSD"), backup});
        if (!run.ok || !QFile::exists(backup)) {
            out << "vsd-params backup failed\n";
            return 1;
        }
        out << "backup " << i + 1 << ": " << QString::number(run.wallMs, 'f', 0) << " ms wall, "
            << QString::number(run.cpuMs, 'f', 0) << " ms processor\n";
        shares.push_back(run.cpuMs / run.wallMs);
        cpu.push_back(run.cpuMs);
        wall.push_back(run.wallMs);
    }
    out.flush();
    return bench::reportFigure(QStringLiteral("vsd-params backup of the demo RZT drive: processor "
                                              "time (vs wall time)"),
                               bench::median(cpu), bench::median(wall), QStringLiteral("ms"),
                               {0.05, true})
               ? 0
               : 1;
}
