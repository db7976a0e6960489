// Start-up as a director sees it: on a private bus whose service folder names the
// programs, the time from the first CreateInstance (which makes the bus start the
// service) to its answer. For the plug-in that covers starting `vsd-plugin -Embedding`,
// creating the first object and loading the drive window hidden. The baseline is
// bench_minimal_service, a service of the same build that answers at once.
//
// Each round starts the service afresh: after the answer the object is released, and
// the next round waits until the process has ended. Rounds alternate between the two.
//
// Usage: bench_startup [rounds]

#include "BenchFigure.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <csignal>

namespace {

// Measures D-Bus activation time for two services by building a throwaway session bus in a
// temporary folder: service files, a bus configuration and a dbus-daemon child whose printed
// address the benchmark connects to. Each round passes both Service records through startOnce(),
// which appends a time to the record and returns once the service process is gone, so the next
// call activates it anew. The medians then go to bench::reportFigure. The exit status is 0 only
// when the setup and every start succeed and that figure is accepted.
QTextStream out(stdout);

// One measured program: the first three fields are set up front in main(), the last two are filled
// by startOnce().
struct Service
{
    QString name;
    QString factoryPath;
    QString exec;
    // One entry per answered CreateInstance, in milliseconds; the median is taken over these.
    std::vector<double> millis;
    // Stays 0 until the last round, the only one that measures memory.
    qint64 residentKiB = 0;
};

// False when the file cannot be opened or fewer bytes are written than the text has in UTF-8. The
// comparison is in bytes because a character such as "ä" takes two.
bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size();
}

// Linux keeps the /proc entry until the parent has reaped the process, so a true result can
// briefly outlast its exit.
bool processExists(uint pid)
{
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// One start: CreateInstance timed to its answer, then Release and the end awaited.
bool startOnce(const QDBusConnection &bus, Service &service, bool measureMemory)
{
    QDBusMessage create = QDBusMessage::createMethodCall(service.name, service.factoryPath,
                                                         QStringLiteral("Quorvex.ClassFactory"),
                                                         QStringLiteral("CreateInstance"));
    QElapsedTimer timer;
    timer.start();
    // The call itself triggers the activation, so the blocking wait covers process start and
    // answer together; 42,500,000 ns becomes 42.5 ms. The limit of 60 s leaves room for a slow
    // start.
    const QDBusMessage reply = bus.call(create, QDBus::Block, 60000);
    const double millis = double(timer.nsecsElapsed()) / 1e6;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        out << service.name << ": CreateInstance failed: " << reply.errorMessage() << Qt::endl;
        return false;
    }
    service.millis.push_back(millis);
    const QString objectPath = qvariant_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
    // Asked while the object still holds the service up: after Release the name may have no owner
    // and the bus could not give a process id.
    const QDBusReply<uint> pidReply = bus.interface()->servicePid(service.name);
    const uint pid = pidReply.isValid() ? pidReply.value() : 0;
    if (!pidReply.isValid())
        out << service.name << ": no process id: " << pidReply.error().message() << Qt::endl;
    // The pause lets the process settle before its memory is read. It comes after the time was
    // taken, so it does not enter the start-up figure.
    if (measureMemory) {
        QThread::msleep(500);
        service.residentKiB = bench::residentKiB(QString::number(pid));
    }
    // The reply is not examined; the disappearance of the process is what shows that Release
    // worked.
    bus.call(QDBusMessage::createMethodCall(service.name, objectPath,
                                            QStringLiteral("Quorvex._TarvosPlugInAPI"),
                                            QStringLiteral("Release")),
             QDBus::Block, 30000);
    QElapsedTimer ending;
    ending.start();
    // Without this wait the next CreateInstance could reach the old process and time a plain call
    // instead of a start. A pid of 0 means it is unknown, and the wait is skipped.
    while (pid && processExists(pid) && ending.elapsed() < 15000)
        QThread::msleep(5);
    if (pid && processExists(pid)) {
        out << service.name << ": did not end after its object was released" << Qt::endl;
        ::kill(pid_t(pid), SIGKILL);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is no number converts to 0, and qMax raises that or a negative count to 1, so the
    // medians have at least one value.
    const int rounds = qMax(1, app.arguments().value(1, QStringLiteral("10")).toInt());

    QTemporaryDir work;
    QDir root(work.path());
    for (const char *folder : {"services", "networks", "registry", "config", "data", "cache"})
        root.mkpath(QString::fromLatin1(folder));
    Service plugIn{QStringLiteral("Quorvex.TarvosPlugInAPI"),
                   QStringLiteral("/Quorvex/TarvosPlugInAPI"),
                   QStringLiteral(VSD_PLUGIN_EXEC " -Embedding"),
                   {},
                   0};
    Service minimal{QStringLiteral("Quorvex.BenchMinimal"),
                    QStringLiteral("/Minimal"),
                    QStringLiteral(VSD_MINIMAL_SERVICE_EXEC " Quorvex.BenchMinimal"),
                    {},
                    0};
    // The bus finds a program by the Name in its service file, which must equal the name
    // startOnce() calls.
    for (const Service *service : {&plugIn, &minimal}) {
        if (!writeFile(root.filePath(QStringLiteral("services/%1.service").arg(service->name)),
                       QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n")
                           .arg(service->name, service->exec)))
            return 1;
    }
    const QString config = root.filePath(QStringLiteral("bus.conf"));
    // Both %1 markers are replaced by the temporary folder: one is where the daemon creates its
    // socket, the other leads to the service files.
    writeFile(
        config,
        QStringLiteral(
            R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(work.path()));

    // The services the bus starts inherit its environment: no display, and folders of
    // their own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("TARVOS_NETWORKS_DIR"),
                       root.filePath(QStringLiteral("networks")));
    environment.insert(QStringLiteral("WELVANE_REGISTRY_DIR"),
                       root.filePath(QStringLiteral("registry")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    QProcess daemon;
    daemon.setProcessEnvironment(environment);
    // With --nofork the daemon stays this process's direct child, so terminate() below reaches it.
    // The socket's name is chosen by the daemon, so the address has to be read from its output.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(10000) || !daemon.waitForReadyRead(10000)) {
        out << "dbus-daemon did not start\n";
        return 1;
    }
    const QString address = QString::fromUtf8(daemon.readLine().trimmed());
    int status = 0;
    {
        // The inner block ends this handle's life before disconnectFromBus() drops the named
        // connection.
        const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("bench"));
        if (!bus.isConnected()) {
            out << "cannot connect to the private bus at " << address << '\n';
            return 1;
        }
        for (int i = 0; i < rounds && status == 0; ++i) {
            const bool last = i + 1 == rounds;
            // A failed plug-in start skips the baseline of that round, and the status then ends
            // the loop. With 10 rounds, memory is measured at i = 9.
            if (!startOnce(bus, plugIn, last) || !startOnce(bus, minimal, last))
                status = 1;
        }
        if (status == 0) {
            const double ours = bench::median(plugIn.millis);
            const double baseline = bench::median(minimal.millis);
            out << "first answer after bus activation, median of " << rounds << ": vsd-plugin "
                << QString::number(ours, 'f', 1) << " ms, minimal service "
                << QString::number(baseline, 'f', 1) << " ms\n";
            out << "resident size after the answer: vsd-plugin " << plugIn.residentKiB
                << " KiB, minimal service " << minimal.residentKiB << " KiB\n";
            out.flush();
            // A rejected figure fails the run, though both services started every time.
            if (!bench::reportFigure(QStringLiteral("start-up: activation to first CreateInstance "
                                                    "answer (vs minimal D-Bus service)"),
                                     ours, baseline, QStringLiteral("ms"), {3}))
                status = 1;
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("bench"));
    daemon.terminate();
    daemon.waitForFinished(5000);
    return status;
}
