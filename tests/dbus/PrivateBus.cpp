/*
 * Starts a private dbus-daemon from a configuration written to a temporary folder, connects to the
 * address it prints, and sends blocking calls to the bus and the plug-in over that one connection.
 * The constructors end in the three-argument one, which leaves the object unconnected when a step
 * fails, so isUp() has to be checked before use. notePlugIn() must run while the plug-in still
 * owns its name, because the destructor waits only for the process id stored there.
 */
#include "PrivateBus.h"

#include "PlugInNames.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace PlugInNames;
const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// Generous: the plug-in is a sanitizer build started by the bus.
constexpr int kEndWaitMs = 20000;
constexpr int kStartWaitMs = 10000;

// With tmpdir the daemon picks a fresh socket name under /tmp, so the address is known only from
// what it prints.
QString busConfig(const QString &servicedir)
{
    return QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                          "Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig>\n"
                          "  <type>session</type>\n"
                          "  <listen>unix:tmpdir=/tmp</listen>\n"
                          "  <auth>EXTERNAL</auth>\n"
                          "  <servicedir>%1</servicedir>\n"
                          "  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                          "    <allow eavesdrop=\"true\"/>\n"
                          "    <allow own=\"*\"/>\n"
                          "  </policy>\n"
                          "</busconfig>\n")
        .arg(servicedir);
}

// Qt keeps connections by name within a process, so each bus takes a new number: private-bus-1,
// then private-bus-2.
int g_busNumber = 0;

} // namespace

QString directorProgram()
{
    return QStringLiteral(VSD_DIRECTOR);
}

QString serviceFolder()
{
    return QStringLiteral(VSD_SERVICE_DIR);
}

// Uses a pidfd, which turns readable when the process ends and, unlike waitpid, works for a
// process that is not our child. A pid of 0, as pidOf() gives for no owner, counts as ended.
bool waitForProcessEnd(qint64 pid, int milliseconds)
{
    if (pid <= 0)
        return true;
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    // ESRCH means the process is already gone; any other failure reports false.
    if (fd < 0)
        return errno == ESRCH;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, milliseconds);
    ::close(fd);
    return ready == 1;
}

PrivateBus::PrivateBus()
    : PrivateBus(QProcessEnvironment::systemEnvironment())
{
}

PrivateBus::PrivateBus(const QProcessEnvironment &daemonEnvironment)
    : PrivateBus(daemonEnvironment, serviceFolder())
{
}

// m_connection starts under a name that is not connected yet, so each early return leaves isUp()
// false.
PrivateBus::PrivateBus(const QProcessEnvironment &daemonEnvironment, const QString &serviceDir)
    : m_connectionName(QStringLiteral("private-bus-%1").arg(++g_busNumber))
    , m_connection(m_connectionName)
{
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(busConfig(serviceDir).toUtf8());
    file.close();

    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                           QStringLiteral("--config-file=") + config});
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.setProcessEnvironment(daemonEnvironment);
    // A file rather than a pipe: it cannot fill up and block the writers, and daemonErrors() can
    // read it at any time.
    m_daemon.setStandardErrorFile(m_dir.filePath(QStringLiteral("errors.txt")));
    m_daemon.start();
    if (!m_daemon.waitForStarted(kStartWaitMs))
        return;
    // One read may bring only part of the line, so this waits until a newline is there. It gives
    // up when the daemon exits or sends nothing for 10 seconds.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(kStartWaitMs)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    m_connection = QDBusConnection::connectToBus(m_address, m_connectionName);
}

PrivateBus::~PrivateBus()
{
    // Leaving the bus releases whatever this test still holds, which ends the plug-in.
    QDBusConnection::disconnectFromBus(m_connectionName);
    // Waits before stopping the daemon, so that the plug-in ends by itself and not through losing
    // its bus.
    if (m_plugInPid)
        waitForProcessEnd(m_plugInPid, kEndWaitMs);
    stopDaemon();
}

void PrivateBus::stopDaemon()
{
    // The destructor comes here again after a test has stopped the daemon itself.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(kStartWaitMs)) {
        m_daemon.kill();
        m_daemon.waitForFinished(kStartWaitMs);
    }
}

// Reads from the start each time; a caller gets only the new text by skipping the length of an
// earlier result.
QString PrivateBus::daemonErrors()
{
    QFile file(m_dir.filePath(QStringLiteral("errors.txt")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QProcessEnvironment PrivateBus::environment() const
{
    // Based on the test's own environment, not on the one given to the daemon.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}

bool PrivateBus::hasOwner(const QString &name)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("NameHasOwner"));
    message.setArguments({name});
    const QDBusMessage reply = m_connection.call(message);
    return reply.arguments().value(0).toBool();
}

qint64 PrivateBus::pidOf(const QString &name)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        kBus, kBusPath, kBus, QStringLiteral("GetConnectionUnixProcessID"));
    message.setArguments({name});
    const QDBusMessage reply = m_connection.call(message);
    // A name without an owner is answered with an error, reported here as 0.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return 0;
    return reply.arguments().value(0).toLongLong();
}

QString PrivateBus::uniqueNameOf(qint64 pid)
{
    const QDBusMessage reply = m_connection.call(
        QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("ListNames")));
    // ListNames also returns well-known names; only unique ones start with a colon. A connection
    // that leaves during the loop gives 0 and so matches no real pid.
    for (const QString &name : reply.arguments().value(0).toStringList())
        if (name.startsWith(u':') && pidOf(name) == pid)
            return name;
    return {};
}

qint64 PrivateBus::notePlugIn()
{
    // Replaces the earlier pid, with 0 if nobody owns the name now.
    m_plugInPid = pidOf(kService);
    return m_plugInPid;
}

QDBusMessage PrivateBus::createInstance()
{
    return m_connection.call(QDBusMessage::createMethodCall(
        kService, kFactoryPath, kFactoryInterface, QStringLiteral("CreateInstance")));
}

QDBusMessage PrivateBus::call(const QString &path, const QString &interface, const QString &member,
                              const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, member);
    message.setArguments(arguments);
    return m_connection.call(message);
}

QDBusMessage PrivateBus::setProperty(const QString &path, const QString &name,
                                     const QVariant &value)
{
    // Set expects its value as a variant. Without the QDBusVariant wrapper a string would be sent
    // with signature sss instead of ssv.
    return call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                {kObjectInterface, name, QVariant::fromValue(QDBusVariant(value))});
}

QDBusMessage PrivateBus::getProperty(const QString &path, const QString &name)
{
    return call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                {kObjectInterface, name});
}

QStringList PrivateBus::objectNodes()
{
    const QDBusMessage reply =
        call(kFactoryPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
             QStringLiteral("Introspect"));
    QStringList nodes;
    // Matches only empty child nodes, not the enclosing one: <node name="3"/> adds the factory
    // path followed by /3.
    static const QRegularExpression node(QStringLiteral("<node name=\"([^\"]+)\"/>"));
    auto matches = node.globalMatch(reply.arguments().value(0).toString());
    while (matches.hasNext())
        nodes.append(kFactoryPath + u'/' + matches.next().captured(1));
    return nodes;
}

// Only builds the message, so the caller can send it asynchronously or over another connection,
// where PrivateBus::call() blocks on its own.
QDBusMessage methodCall(const QString &path, const QString &interface, const QString &member,
                        const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, member);
    message.setArguments(arguments);
    return message;
}

QDBusMessage createCall()
{
    return methodCall(kFactoryPath, kFactoryInterface, QStringLiteral("CreateInstance"));
}
