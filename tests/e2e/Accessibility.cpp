/*
 * Reads and operates the controls of running programs through AT-SPI over D-Bus. AccessibilityBus
 * starts the bus launcher, asks on the session bus for the address of the accessibility bus, sets
 * the enabled flag and connects; application() then finds the root object of a process, from which
 * Accessible walks the tree. An Accessible holds just a connection, a bus name and a path, so
 * names, states and children are requested anew when read. Failed calls come back as empty values,
 * start-up errors as a text in m_failure.
 */
#include "Accessibility.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QTest>

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// The protocol's reference to no object; the Accessible constructor turns it into an empty path,
// which isNull() tests.
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
constexpr int kPollMs = 50;
constexpr int kStartWaitMs = 20000;

// An object reference of the protocol: (bus name, object path).
struct Reference
{
    QString service;
    QString path;
};

Reference readReference(const QDBusArgument &argument)
{
    Reference reference;
    QDBusObjectPath path;
    // The argument must be const: on a non-const QDBusArgument, beginStructure() picks the
    // overload that writes.
    argument.beginStructure();
    argument >> reference.service >> path;
    argument.endStructure();
    reference.path = path.path();
    return reference;
}

QList<Reference> readReferences(const QVariant &value)
{
    QList<Reference> references;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd())
        references.append(readReference(argument));
    argument.endArray();
    return references;
}

// Qt keeps connections by name for the whole process, so each bus needs a name of its own.
int g_busNumber = 0;

} // namespace

bool waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        // The condition is tested before the deadline, so it runs at least once, and once more
        // after the last wait. The deadline does not interrupt it: a blocking call inside can make
        // the wait longer.
        if (deadline.hasExpired())
            return false;
        QTest::qWait(kPollMs);
    }
    return true;
}

Accessible::Accessible(QDBusConnection connection, QString service, QString path)
    : m_connection(std::move(connection))
    , m_service(std::move(service))
    , m_path(path == kNullPath ? QString() : std::move(path))
{
}

// Blocks until the reply arrives or the call times out. A null object or an error gives a message
// without arguments, so callers that take value(0) end up with an empty string, 0 or false.
QDBusMessage Accessible::call(const QString &interface, const QString &member,
                              const QVariantList &arguments) const
{
    if (isNull())
        return {};
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, m_path, interface, member);
    message.setArguments(arguments);
    const QDBusMessage reply = m_connection.call(message);
    // An error's text is no value: none.
    return reply.type() == QDBusMessage::ReplyMessage ? reply : QDBusMessage();
}

QVariant Accessible::property(const QString &name) const
{
    const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {kAccessible, name});
    // Get returns the value wrapped in a D-Bus variant, which has to be opened before the value
    // can be converted.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

QString Accessible::name() const
{
    return property(QStringLiteral("Name")).toString();
}

QString Accessible::description() const
{
    return property(QStringLiteral("Description")).toString();
}

QString Accessible::role() const
{
    return call(kAccessible, QStringLiteral("GetRoleName")).arguments().value(0).toString();
}

bool Accessible::has(State state) const
{
    const QDBusMessage reply = call(kAccessible, QStringLiteral("GetState"));
    if (reply.arguments().isEmpty())
        return false;
    QList<uint> words;
    const auto argument = reply.arguments().value(0).value<QDBusArgument>();
    argument >> words;
    // The states are a bit set in 32-bit words: Visible, 30, is bit 30 of word 0, and a state 35
    // would be bit 3 of word 1. A word missing from the reply counts as not set.
    const int word = int(state) / 32;
    return word < words.size() && (words.at(word) >> (int(state) % 32) & 1u) != 0;
}

int Accessible::childCount() const
{
    return property(QStringLiteral("ChildCount")).toInt();
}

Accessible Accessible::child(int index) const
{
    const QDBusMessage reply = call(kAccessible, QStringLiteral("GetChildAtIndex"), {index});
    if (reply.arguments().isEmpty())
        return {};
    const Reference reference = readReference(reply.arguments().value(0).value<QDBusArgument>());
    return Accessible(m_connection, reference.service, reference.path);
}

QList<Accessible> Accessible::children() const
{
    const QDBusMessage reply = call(kAccessible, QStringLiteral("GetChildren"));
    QList<Accessible> result;
    if (reply.arguments().isEmpty())
        return result;
    for (const Reference &reference : readReferences(reply.arguments().value(0)))
        result.append(Accessible(m_connection, reference.service, reference.path));
    return result;
}

QString Accessible::text() const
{
    const QDBusMessage reply =
        call(QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
    return reply.arguments().value(0).toString();
}

bool Accessible::act(const QString &action) const
{
    const QString interface = QStringLiteral("org.a11y.atspi.Action");
    const QDBusMessage actions = call(interface, QStringLiteral("GetActions"));
    if (actions.arguments().isEmpty())
        return false;
    // a(sss): name, description, key binding.
    const auto argument = actions.arguments().value(0).value<QDBusArgument>();
    int index = -1;
    argument.beginArray();
    for (int i = 0; !argument.atEnd(); ++i) {
        QString name, description, keys;
        argument.beginStructure();
        argument >> name >> description >> keys;
        argument.endStructure();
        // DoAction takes the position in this list, not the name. The first match wins if a name
        // occurs twice.
        if (name == action && index < 0)
            index = i;
    }
    argument.endArray();
    if (index < 0)
        return false;
    // Sent without call(), which would block until the reply. A true result means only that the
    // message was queued, not that the action ran.
    QDBusMessage message =
        QDBusMessage::createMethodCall(m_service, m_path, interface, QStringLiteral("DoAction"));
    message.setArguments({index});
    return m_connection.send(message);
}

bool Accessible::focus() const
{
    return call(QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus"))
        .arguments()
        .value(0)
        .toBool();
}

Accessible Accessible::find(const std::function<bool(const Accessible &)> &match,
                            const std::function<bool(const Accessible &)> &descend) const
{
    if (isNull())
        return {};
    // The match comes before the descend check, so an object whose children are skipped can still
    // be found itself.
    if (match(*this))
        return *this;
    if (descend && !descend(*this))
        return {};
    for (const Accessible &child : children()) {
        const Accessible found = child.find(match, descend);
        if (!found.isNull())
            return found;
    }
    return {};
}

Accessible Accessible::find(const QString &role, const QString &name) const
{
    // The role is compared first, so the name is requested only from objects whose role fits,
    // which saves a round trip for the others.
    return find(
        [&](const Accessible &object) { return object.role() == role && object.name() == name; });
}

AccessibilityBus::AccessibilityBus(const QProcessEnvironment &environment)
    : m_connectionName(QStringLiteral("accessibility-bus-%1").arg(++g_busNumber))
{
    QProcessEnvironment launcherEnvironment = environment;
    // Without a desktop settings service the launcher keeps its settings in memory.
    launcherEnvironment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    m_launcher.setProcessEnvironment(launcherEnvironment);
    m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_launcher.start(QStringLiteral(VSD_ATSPI_LAUNCHER), {QStringLiteral("--launch-immediately")});
    if (!m_launcher.waitForStarted(kStartWaitMs)) {
        m_failure = QStringLiteral("the accessibility bus launcher did not start (scripts/setup.sh "
                                   "installs at-spi2-core): ") +
                    m_launcher.errorString();
        return;
    }

    QDBusConnection session = QDBusConnection::connectToBus(
        environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), m_connectionName);
    QString address;
    // The launcher process may run before it owns its bus name, so errors are retried until an
    // address arrives. If the launcher exits, the wait ends early and the empty address is caught
    // below.
    waitUntil(
        [&] {
            const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
            if (reply.type() == QDBusMessage::ReplyMessage)
                address = reply.arguments().value(0).toString();
            return !address.isEmpty() || m_launcher.state() == QProcess::NotRunning;
        },
        kStartWaitMs);
    // Announce assistive technology, as a screen reader does when it starts: programs
    // that start afterwards put their windows on the accessibility bus.
    QDBusMessage enable = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                                         QStringLiteral("/org/a11y/bus"),
                                                         kProperties, QStringLiteral("Set"));
    // Set expects an interface, a property and a variant; without the QDBusVariant wrapper the
    // value would go out as a plain boolean and not fit that signature.
    enable.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                         QVariant::fromValue(QDBusVariant(true))});
    const QDBusMessage enabled = session.call(enable);
    QDBusConnection::disconnectFromBus(m_connectionName);
    if (address.isEmpty() || enabled.type() != QDBusMessage::ReplyMessage) {
        m_failure = QStringLiteral("no accessibility bus: ") + enabled.errorMessage();
        return;
    }
    // The second connection goes to another bus and needs a new name; the destructor closes the
    // name stored last.
    m_connectionName += QStringLiteral("-atspi");
    m_connection = QDBusConnection::connectToBus(address, m_connectionName);
    if (!m_connection.isConnected())
        m_failure = QStringLiteral("cannot connect to the accessibility bus at ") + address;
}

AccessibilityBus::~AccessibilityBus()
{
    // Qt ignores a name it does not know, as after an early return from the constructor.
    QDBusConnection::disconnectFromBus(m_connectionName);
    // The launcher ends its bus and registry with it.
    if (m_launcher.state() != QProcess::NotRunning) {
        m_launcher.terminate();
        // terminate() only asks the process to end; a launcher still running after 20 seconds is
        // killed, and the second wait collects it.
        if (!m_launcher.waitForFinished(kStartWaitMs)) {
            m_launcher.kill();
            m_launcher.waitForFinished(kStartWaitMs);
        }
    }
}

Accessible AccessibilityBus::application(qint64 pid, int milliseconds)
{
    const Accessible desktop(m_connection, kRegistry, kRootPath);
    Accessible found;
    waitUntil(
        [&] {
            for (const Accessible &application : desktop.children()) {
                QDBusMessage message = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"),
                    QStringLiteral("GetConnectionUnixProcessID"));
                // The bus daemon knows which process owns a connection name, so programs with
                // equal names are told apart. A failed query reads as 0, which matches no real
                // program's process id.
                message.setArguments({application.service()});
                if (m_connection.call(message).arguments().value(0).toLongLong() == pid) {
                    found = application;
                    return true;
                }
            }
            return false;
        },
        milliseconds);
    return found;
}
