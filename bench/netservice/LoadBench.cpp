// The network service under a plant's steady load: a network of 1,000 RZT drives, each
// with a maximum send time of 100 ms and its motor running at half speed, so every
// output is sent ten times a second. Two client programs on a bus of the benchmark's
// own: a recorder that tags the speed and the six status words of every drive (7,000
// variables), and a window that monitors one drive (the same seven). The real
// tarvos-netd serves them, started by the bus from the build's service folder.
//
// Measured: the service's processor time (user and system, all threads, from
// /proc/<pid>/stat) over a stretch of wall time, against half of that wall time
// (50 % of one core). The clients count the updates they receive over the stretch,
// so a service that fell behind shows as a lower rate.
//
// Usage: bench_netservice_load [drives] [seconds]   (default 1000 drives, 12 s)

#include "BenchEnvironment.h"
#include "BenchFigure.h"
#include "NetServiceBench.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QTextStream>

#include <csignal>

using namespace netbench;

namespace {

QTextStream out(stdout);

// User and system time of a process and all its threads, in seconds; negative when
// the process is gone.
double processorSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The fields after the command name, which may hold blanks, start with the state.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / ticks;
}

// Whether the service's drive of `path` has its motor running.
bool motorRunning(QDBusConnection &bus, const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("Tarvos.NetworkService"), QStringLiteral("/Tarvos/NetworkService"),
        QStringLiteral("Tarvos.NetworkService"), QStringLiteral("DriveState"));
    call << kNetwork << path;
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    const QVariantMap state = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    return state.value(QStringLiteral("running")).toBool() &&
           state.value(QStringLiteral("output")).toDouble() > 0;
}

qint64 counted(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        if (line.startsWith("counted "))
            return line.mid(8).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::PrivateFolders folders;
    QCoreApplication app(argc, argv);
    const int drives = app.arguments().value(1, QStringLiteral("1000")).toInt();
    const int seconds = app.arguments().value(2, QStringLiteral("12")).toInt();
    if (drives < 1 || drives > 2000 || seconds < 1) {
        out << "usage: bench_netservice_load [drives] [seconds]\n";
        return 2;
    }
    buildPlant(qEnvironmentVariable("TARVOS_NETWORKS_DIR"), drives, QStringLiteral(VSD_XIF_DIR));

    // The service the bus starts takes the benchmark's folders from the daemon.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    BenchBus bus(QStringLiteral(VSD_SERVICE_DIR), environment);
    if (!bus.isUp()) {
        out << "the benchmark's bus did not start\n";
        return 1;
    }
    int status = 0;
    qint64 pid = 0;
    {
        QElapsedTimer setUp;
        setUp.start();
        ClientProgram recorder(QStringLiteral(VSD_BENCH_CLIENT),
                               {QStringLiteral("recorder"), QString::number(drives)}, environment,
                               bus.address());
        if (!recorder.waitReady(300000)) {
            out << "the recorder did not get ready\n";
            return 1;
        }
        ClientProgram window(QStringLiteral(VSD_BENCH_CLIENT),
                             {QStringLiteral("window"), QStringLiteral("0")}, environment,
                             bus.address());
        if (!window.waitReady(60000)) {
            out << "the window did not get ready\n";
            return 1;
        }
        pid = bus.pidOf(QStringLiteral("Tarvos.NetworkService"));
        QFile command(QStringLiteral("/proc/%1/comm").arg(pid));
        if (pid <= 0 || !command.open(QIODevice::ReadOnly) ||
            command.readAll().trimmed() != "tarvos-netd") {
            out << "no tarvos-netd serves the bus\n";
            return 1;
        }
        out << "set up in " << setUp.elapsed() << " ms; the motors ramp up (3 s)\n";
        spin(4000);
        const QString last = devicePath(drives - 1);
        if (!motorRunning(bus.connection(), devicePath(0)) ||
            !motorRunning(bus.connection(), last)) {
            out << "the motors do not run\n";
            return 1;
        }

        const double startCpu = processorSeconds(pid);
        const qint64 startNs = monotonicNs();
        signalClients(bus, QStringLiteral("Mark"));
        spin(seconds * 1000);
        const double endCpu = processorSeconds(pid);
        const double wall = double(monotonicNs() - startNs) / 1e9;
        signalClients(bus, QStringLiteral("Finish"));
        const qint64 recorded = counted(recorder.finish(120000));
        const qint64 shown = counted(window.finish(60000));
        const bool running = motorRunning(bus.connection(), last);
        if (startCpu < 0 || endCpu < 0 || recorded < 0 || shown < 0 || !running) {
            out << "the service or a client ended during the measurement\n";
            return 1;
        }

        const double cpu = endCpu - startCpu;
        const double expectedRecorder = double(drives) * kMonitored.size() * 10 * wall;
        const double expectedWindow = double(kMonitored.size()) * 10 * wall;
        out << "service processor time " << QString::number(cpu, 'f', 2) << " s over "
            << QString::number(wall, 'f', 2) << " s (" << QString::number(100 * cpu / wall, 'f', 1)
            << " % of one core)\n";
        out << "updates received: recorder " << recorded << " ("
            << QString::number(recorded / wall, 'f', 0) << "/s, "
            << QString::number(100.0 * double(recorded) / expectedRecorder, 'f', 1)
            << " % of ten a second), window " << shown << " ("
            << QString::number(shown / wall, 'f', 0) << "/s, "
            << QString::number(100.0 * double(shown) / expectedWindow, 'f', 1) << " %)\n";
        out.flush();
        if (!bench::reportFigure(
                QStringLiteral("network service processor time, %1 drives sending speed and status "
                               "words 10 times a second to a recorder of all and a window of one "
                               "(vs 50 % of the %2 s wall time)")
                    .arg(drives)
                    .arg(QString::number(wall, 'f', 1)),
                cpu, wall * 0.5, QStringLiteral("s"), {1, true}))
            status = 1;
        // Updates that did not arrive would make the load lighter than it claims.
        if (double(recorded) < 0.9 * expectedRecorder || double(shown) < 0.9 * expectedWindow) {
            out << "the clients received fewer than 90 % of the updates due\n";
            status = 1;
        }
    }
    // Without its bus the service ends by itself, as after a session's end.
    bus.stop();
    if (!waitForEnd(pid, 15000)) {
        out << "tarvos-netd did not end with its bus\n";
        ::kill(pid_t(pid), SIGTERM);
        status = 1;
    }
    return status;
}
