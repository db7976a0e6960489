#pragma once

// A session bus of a benchmark's own: a dbus-daemon whose activation folder the
// benchmark chooses (the build's, to start the network service as a user's session
// does) and whose programs run in the benchmark's environment (its private folders).
// Link Qt6::DBus to use it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace bench {

// Runs the event loop for `milliseconds`.
inline void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits up to `milliseconds` for process `pid` (not necessarily our child) to end.
inline bool waitForEnd(qint64 pid, int milliseconds)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, milliseconds);
    ::close(fd);
    return ready == 1;
}

// A dbus-daemon of the benchmark's own, with `serviceFolder` as its activation folder.
// Programs it starts inherit `environment`.
class BenchBus
{
public:
    BenchBus(const QString &serviceFolder, const QProcessEnvironment &environment)
    {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                                  "Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/"
                                  "busconfig.dtd\">\n"
                                  "<busconfig>\n"
                                  "  <type>session</type>\n"
                                  "  <listen>unix:tmpdir=%1</listen>\n"
                                  "  <auth>EXTERNAL</auth>\n"
                                  "  <servicedir>%2</servicedir>\n"
                                  "  <policy context=\"default\">\n"
                                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                  "    <allow eavesdrop=\"true\"/>\n"
                                  "    <allow own=\"*\"/>\n"
                                  "  </policy>\n"
                                  "</busconfig>\n")
                       .arg(m_dir.path(), serviceFolder)
                       .toUtf8());
        file.close();
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A benchmark that dies takes its bus (and so the service) with it.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(10000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_connection = QDBusConnection::connectToBus(m_address, QStringLiteral("bench-bus"));
    }
    ~BenchBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-bus"));
        stop();
    }
    BenchBus(const BenchBus &) = delete;
    BenchBus &operator=(const BenchBus &) = delete;

    bool isUp() const { return m_connection.isConnected(); }
    const QString &address() const { return m_address; }
    QDBusConnection &connection() { return m_connection; }
    void stop()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(10000);
        }
    }
    // Process id of the connection that owns `name`; 0 when none does.
    qint64 pidOf(const QString &name)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        message << name;
        const QDBusMessage reply = m_connection.call(message);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toLongLong()
                                                          : 0;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QDBusConnection m_connection{QStringLiteral("bench-bus")};
};

} // namespace bench
