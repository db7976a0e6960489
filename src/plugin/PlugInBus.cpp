/*
 * Turns D-Bus messages into calls on TarvosPlugInAPI objects and sends results or errors back.
 * handleMessage puts a message into m_pending, a posted drain takes it out, dispatch routes it by
 * path and interface, and run makes the call on the object and replies. m_objects ties the number
 * at the end of a path to an object and the connection that owns it. m_pending, m_depth and
 * m_objects also decide when the server counts as idle and when endServing may finish. Messages
 * arrive only once start has registered the path.
 */
#include "PlugInBus.h"

#include "PlugInNames.h"

#include "PlugInErrors.h"
#include "PlugInWindows.h"
#include "TarvosPlugInAPI.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMetaObject>
#include <QThread>

#include <functional>
#include <limits>
#include <vector>

namespace {

// Standard D-Bus names, which bus libraries on the caller's side recognise. Failures raised as
// PlatformError by an object go out under PlugInErrors::errorName instead.
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kUnknownObject = QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
const QString kUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString kUnknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString kFailed = QStringLiteral("org.freedesktop.DBus.Error.Failed");
const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

// How often the server looks whether its bus is still there: when the bus itself goes
// away no notice arrives.
constexpr int kConnectionCheckMs = 1000;

// One row of the property table. Introspection, the type check, Get, Set and GetAll all work from
// these rows, so a new property needs a row and nothing else in this class.
struct PropertyInfo
{
    // Compared exactly, case included: "networkName" is found, "NetworkName" is not.
    QString name;
    // D-Bus type: "b", "s" or "i".
    QString type;
    // May throw PlatformError: Get turns that into an error reply, GetAll skips the property.
    std::function<QVariant(const TarvosPlugInAPI &)> get;
    // Gets a value that hasType has already accepted, so the toBool, toInt and toString in the
    // table change nothing.
    std::function<void(TarvosPlugInAPI &, const QVariant &)> set;
};

// Builds a row for a string property whose getter takes no object. A write is still passed on, to
// the class's own writeReadOnly, so that the class decides the answer and not the bus code.
template <typename Getter> auto readOnly(Getter getter)
{
    // The name stays empty here; named() fills it in. A row put into the table without it could
    // not be found by its name.
    return PropertyInfo{
        {},
        QStringLiteral("s"),
        [getter](const TarvosPlugInAPI &) { return QVariant(getter()); },
        [](TarvosPlugInAPI &, const QVariant &) { TarvosPlugInAPI::writeReadOnly(); }};
}

PropertyInfo named(QString name, PropertyInfo info)
{
    info.name = std::move(name);
    return info;
}

// The properties in the order of the class's interface.
const std::vector<PropertyInfo> &properties()
{
    using Api = TarvosPlugInAPI;
    // Built on first use and constant from then on, so pointers to its rows stay valid while the
    // program runs.
    static const std::vector<PropertyInfo> table = {
        {QStringLiteral("Visible"), QStringLiteral("b"),
         [](const Api &api) { return QVariant(api.Visible()); },
         [](Api &api, const QVariant &value) { api.setVisible(value.toBool()); }},
        {QStringLiteral("networkName"), QStringLiteral("s"),
         [](const Api &api) { return QVariant(api.networkName()); },
         [](Api &api, const QVariant &value) { api.setNetworkName(value.toString()); }},
        {QStringLiteral("NetworkInterfaceName"), QStringLiteral("s"),
         [](const Api &api) { return QVariant(api.NetworkInterfaceName()); },
         [](Api &api, const QVariant &value) { api.setNetworkInterfaceName(value.toString()); }},
        {QStringLiteral("Remote"), QStringLiteral("b"),
         [](const Api &api) { return QVariant(api.Remote()); },
         [](Api &api, const QVariant &value) { api.setRemote(value.toBool()); }},
        {QStringLiteral("Height"), QStringLiteral("i"),
         [](const Api &api) { return QVariant(api.Height()); },
         [](Api &api, const QVariant &value) { api.setHeight(value.toInt()); }},
        {QStringLiteral("Width"), QStringLiteral("i"),
         [](const Api &api) { return QVariant(api.Width()); },
         [](Api &api, const QVariant &value) { api.setWidth(value.toInt()); }},
        {QStringLiteral("Left"), QStringLiteral("i"),
         [](const Api &api) { return QVariant(api.Left()); },
         [](Api &api, const QVariant &value) { api.setLeft(value.toInt()); }},
        {QStringLiteral("Minimized"), QStringLiteral("b"),
         [](const Api &api) { return QVariant(api.Minimized()); },
         [](Api &api, const QVariant &value) { api.setMinimized(value.toBool()); }},
        named(QStringLiteral("ManufacturerID"), readOnly(&Api::ManufacturerID)),
        named(QStringLiteral("ManufacturerName"), readOnly(&Api::ManufacturerName)),
        named(QStringLiteral("DrosselVersion"), readOnly(&Api::DrosselVersion)),
        named(QStringLiteral("Version"), readOnly(&Api::Version)),
        {QStringLiteral("Top"), QStringLiteral("i"),
         [](const Api &api) { return QVariant(api.Top()); },
         [](Api &api, const QVariant &value) { api.setTop(value.toInt()); }},
        named(QStringLiteral("Name"), readOnly(&Api::Name)),
    };
    return table;
}

// Gives null for an unknown name, which the caller must answer itself. The pointer leads into the
// static table, so callProperties can capture it in the lambdas it gives to run.
const PropertyInfo *findProperty(const QString &name)
{
    for (const PropertyInfo &info : properties())
        if (info.name == name)
            return &info;
    return nullptr;
}

// Demands the exact type and converts nothing. An unsigned 32-bit number for Height is refused
// although toInt could read it, and so is the integer 1 for Visible.
bool hasType(const QVariant &value, const QString &type)
{
    const int id = value.metaType().id();
    if (type == u"b")
        return id == QMetaType::Bool;
    if (type == u"i")
        return id == QMetaType::Int;
    // What is left is "s"; a type letter added to the table needs its own test above, or it would
    // be treated as a string.
    return id == QMetaType::QString;
}

// Gives the interface elements alone; the bus library puts the node element around them.
QString objectInterfaceXml()
{
    // The in-arguments must agree with the signatures compared in callObject: "i", "n" and "s"
    // here make the "ins" that SendCommand is matched against.
    QString xml = QStringLiteral("  <interface name=\"%1\">\n"
                                 "    <method name=\"SendCommand\">\n"
                                 "      <arg name=\"commandId\" type=\"i\" direction=\"in\"/>\n"
                                 "      <arg name=\"objectClassId\" type=\"n\" direction=\"in\"/>\n"
                                 "      <arg name=\"objectName\" type=\"s\" direction=\"in\"/>\n"
                                 "    </method>\n"
                                 "    <method name=\"ErrorInfo\">\n"
                                 "      <arg name=\"code\" type=\"u\" direction=\"out\"/>\n"
                                 "      <arg name=\"source\" type=\"s\" direction=\"out\"/>\n"
                                 "      <arg name=\"description\" type=\"s\" direction=\"out\"/>\n"
                                 "    </method>\n"
                                 "    <method name=\"Release\"/>\n")
                      .arg(PlugInBus::objectInterface());
    // Announced as writable without exception, because writes to the read-only ones are also
    // accepted and handed to the class.
    for (const PropertyInfo &info : properties())
        xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"readwrite\"/>\n")
                   .arg(info.name, info.type);
    // A virtual object gets no property handling from the bus library, so this interface is
    // described here and served by callProperties.
    xml += QStringLiteral("  </interface>\n"
                          "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
                          "    <method name=\"Get\">\n"
                          "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"Set\">\n"
                          "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n"
                          "    </method>\n"
                          "    <method name=\"GetAll\">\n"
                          "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"values\" type=\"a{sv}\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n");
    return xml;
}

} // namespace

QString PlugInBus::serviceName()
{
    return PlugInNames::kService;
}

// Also the root of the subtree that start registers: the object with id 3 is found at this path
// plus "/3".
QString PlugInBus::factoryPath()
{
    return PlugInNames::kFactoryPath;
}

QString PlugInBus::factoryInterface()
{
    return PlugInNames::kFactoryInterface;
}

QString PlugInBus::objectInterface()
{
    return PlugInNames::kObjectInterface;
}

// Only wires things up; the bus is not touched and no timer runs before start. The class object is
// held by reference and must outlive the server.
PlugInBus::PlugInBus(const QDBusConnection &connection, PlugInClass &plugInClass, QObject *parent)
    : QDBusVirtualObject(parent)
    , m_connection(connection)
    , m_class(plugInClass)
{
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_connection);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    // The signal carries the name that vanished. Owners are stored under the same connection name,
    // so it can be passed straight on.
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &PlugInBus::releaseObjectsOf);
    m_connectionCheck.setInterval(kConnectionCheckMs);
    connect(&m_connectionCheck, &QTimer::timeout, this, &PlugInBus::checkConnection);
    m_idleCheck.setInterval(kIdleGraceMs);
    // Fires once per start; drain starts it again after a served call that leaves no object.
    m_idleCheck.setSingleShot(true);
    connect(&m_idleCheck, &QTimer::timeout, this, &PlugInBus::checkIdle);
}

PlugInBus::~PlugInBus()
{
    m_connectionCheck.stop();
    // Takes the whole subtree off the connection, so that no further message is routed to an
    // object being destroyed.
    m_connection.unregisterObject(factoryPath(), QDBusConnection::UnregisterTree);
}

// On failure nothing stays registered, and the reason is written if the caller passed a place for
// it; error may be null.
bool PlugInBus::start(QString *error)
{
    if (!m_connection.isConnected()) {
        if (error)
            *error = m_connection.lastError().message();
        return false;
    }
    // SubPath brings in the messages for paths below the factory too, so objects need no
    // registration of their own and exist for the bus as soon as they are in m_objects.
    if (!m_connection.registerVirtualObject(factoryPath(), this, QDBusConnection::SubPath)) {
        if (error)
            *error = QStringLiteral("the path %1 is taken").arg(factoryPath());
        return false;
    }
    if (!takeName(error)) {
        // Undoes the first step, leaving the path free for another attempt.
        m_connection.unregisterObject(factoryPath(), QDBusConnection::UnregisterTree);
        return false;
    }
    m_connectionCheck.start();
    m_idleCheck.start();
    return true;
}

// Takes the name at start and takes it back when ending is called off. On failure m_nameReleased
// keeps its value, so a later caller can still see that the name is not held.
bool PlugInBus::takeName(QString *error)
{
    if (!m_connection.registerService(serviceName())) {
        if (error)
            *error = QStringLiteral("the bus name %1 is taken").arg(serviceName());
        return false;
    }
    m_nameReleased = false;
    return true;
}

void PlugInBus::endServing(std::function<void()> end)
{
    if (m_end)
        return;
    // Set before the name is given up: from here on checkIdle stays silent and drain turns to
    // finishEnd instead of the idle timer.
    m_end = std::move(end);
    m_idleCheck.stop();
    // Blocking: every call sent to the name before it was given up has reached this
    // connection by the time the answer comes, and is queued ahead of the check below.
    if (!m_nameReleased && m_connection.isConnected())
        m_connection.unregisterService(serviceName());
    // Set even when the bus is gone and nothing was unregistered; createInstance and finishEnd
    // read it to know that the name must be taken again.
    m_nameReleased = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Until this turn comes, drain may find the queue empty while earlier calls are still
            // on their way into it. The flag keeps finishEnd from ending in that gap.
            m_endCheckDue = true;
            finishEnd();
        },
        Qt::QueuedConnection);
}

// Reached from the posted check in endServing and from drain. If calls are running or waiting when
// the check comes, it returns with m_endCheckDue still set, and the drain that finishes the last
// of them completes the job.
void PlugInBus::finishEnd()
{
    // Calls that came before the name was given up are served first.
    if (!m_end || !m_endCheckDue || m_depth > 0 || !m_pending.empty())
        return;
    m_endCheckDue = false;
    if (!m_objects.empty() || m_class.windows().isDriveWindowShown()) {
        // A director created an object meanwhile (and got the name back with it).
        m_end = nullptr;
        // createInstance has already taken the name back if it made an object; this covers a
        // server that stays because the drive window is shown.
        if (m_nameReleased)
            takeName(nullptr);
        return;
    }
    // Moved into a local first, so that the function being run is not the member, which would
    // change or vanish under it if `end` touched this server.
    const std::function<void()> end = std::move(m_end);
    end();
}

// Tests the state at the moment the timer fires, since a call may have arrived or a window opened
// after it was started.
void PlugInBus::checkIdle()
{
    if (m_end || m_depth > 0 || !m_pending.empty() || !m_objects.empty() ||
        m_class.windows().isDriveWindowShown())
        return;
    Q_EMIT idle();
}

// The factory lists the live objects as child nodes, an object describes its interface, and a path
// that is neither gives an empty text.
QString PlugInBus::introspect(const QString &path) const
{
    if (path == factoryPath()) {
        QString xml = QStringLiteral("  <interface name=\"%1\">\n"
                                     "    <method name=\"CreateInstance\">\n"
                                     "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
                                     "    </method>\n"
                                     "  </interface>\n")
                          .arg(factoryInterface());
        for (const auto &[id, entry] : m_objects)
            xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(id);
        return xml;
    }
    // A path without a usable number gives id 0, which is not in the map because ids start at 1.
    if (m_objects.count(objectId(path)))
        return objectInterfaceXml();
    return {};
}

// False leaves the message to the bus library; true means that this class owes the reply.
// m_pending has no lock, so a message arriving on another thread is first carried over to this
// object's thread, as a copy because the reference ends with this call.
bool PlugInBus::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Introspection and peer pings stay with the bus library.
    if (message.interface().startsWith(u"org.freedesktop.DBus.") &&
        message.interface() != kPropertiesInterface)
        return false;
    // Calls run from the event loop, in the order they came, outside the bus
    // library's own dispatch; replies are sent when each is done.
    if (QThread::currentThread() == thread())
        enqueue(message);
    else
        QMetaObject::invokeMethod(
            this, [this, message] { enqueue(message); }, Qt::QueuedConnection);
    return true;
}

void PlugInBus::enqueue(const QDBusMessage &message)
{
    m_pending.push_back(message);
    // One drain is posted per message. A drain that arrives at the nesting bound is used up
    // without serving anything, which is why drain posts another one at its end.
    QMetaObject::invokeMethod(this, &PlugInBus::drain, Qt::QueuedConnection);
}

void PlugInBus::drain()
{
    // One call per turn, so that a call that lets messages run gets back to its own
    // work. Each level of nesting costs stack: at the bound the call waits, and is
    // served in its turn once the calls in progress have returned.
    if (m_pending.empty() || m_depth >= kMaxNesting)
        return;
    // Taken out of the queue before it is served: the call may let a nested drain run, and that
    // one must find the next message at the front, not this one again.
    const QDBusMessage message = std::move(m_pending.front());
    m_pending.pop_front();
    // With the bound at 8, the eighth nested call raises this to 8 and a ninth message stays in
    // the queue.
    ++m_depth;
    try {
        dispatch(message);
    } catch (const std::exception &error) {
        // Answers what run did not catch, such as a failure outside the object call. Stopping it
        // here also lets m_depth come down again; left too high, it would block idling and ending.
        m_connection.send(message.createErrorReply(kFailed, QString::fromUtf8(error.what())));
    }
    --m_depth;
    // An outer call is still at work and may yet create or release objects, so the outermost level
    // alone decides what comes next.
    if (m_depth > 0)
        return;
    // One post is enough for any number of waiting calls, since the drain it causes comes back
    // here. A surplus drain finds an empty queue and returns.
    if (!m_pending.empty()) {
        // Calls that waited beyond the bound.
        QMetaObject::invokeMethod(this, &PlugInBus::drain, Qt::QueuedConnection);
    } else if (m_end) {
        finishEnd();
    } else if (m_objects.empty()) {
        // Starting a running timer begins its period anew, so the grace time counts from the last
        // call served.
        m_idleCheck.start();
    }
}

// Reads the number after the factory path. "/12" behind it gives 12, while "/12/x", a word or the
// factory path itself gives 0, the value for no object.
quint64 PlugInBus::objectId(const QString &path) const
{
    const QString prefix = factoryPath() + u'/';
    if (!path.startsWith(prefix))
        return 0;
    bool ok = false;
    const quint64 id = QStringView(path).mid(prefix.size()).toULongLong(&ok);
    return ok ? id : 0;
}

void PlugInBus::dispatch(const QDBusMessage &message)
{
    const QString &interface = message.interface();
    if (message.path() == factoryPath()) {
        // D-Bus lets a caller leave the interface out; the method is then looked up on the
        // interface that belongs to the path.
        if ((interface.isEmpty() || interface == factoryInterface()) &&
            message.member() == u"CreateInstance" && message.signature().isEmpty()) {
            createInstance(message);
            return;
        }
        m_connection.send(message.createErrorReply(
            kUnknownMethod, QStringLiteral("No method %1 here").arg(message.member())));
        return;
    }

    const quint64 id = objectId(message.path());
    // From here on callObject, callProperties and release rely on the id being in the map and do
    // not test it again.
    const auto entry = m_objects.find(id);
    if (entry == m_objects.end()) {
        m_connection.send(message.createErrorReply(
            kUnknownObject, QStringLiteral("No object at %1").arg(message.path())));
        return;
    }
    // Only the connection that created an object may use or release it.
    if (entry->second.owner != message.service()) {
        m_connection.send(message.createErrorReply(
            kAccessDenied,
            QStringLiteral("The object at %1 belongs to another connection").arg(message.path())));
        return;
    }
    // Needs the interface to be named: a Get sent without one goes to callObject and is answered
    // as an unknown method.
    if (interface == kPropertiesInterface)
        callProperties(id, message);
    else if (interface.isEmpty() || interface == objectInterface())
        callObject(id, message);
    else
        m_connection.send(message.createErrorReply(
            kUnknownMethod, QStringLiteral("No interface %1 here").arg(interface)));
}

// Refusals come before anything is stored. Otherwise the object is stored, then its path is sent,
// then its owner is watched.
void PlugInBus::createInstance(const QDBusMessage &message)
{
    // The count of live objects is 16 bits wide; one more would wrap it.
    if (m_objects.size() >= size_t(std::numeric_limits<qint16>::max())) {
        // The largest signed 16-bit value is 32767, so with that many objects alive the next
        // request is refused.
        m_connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"),
                                     QStringLiteral("Too many plug-in objects")));
        return;
    }
    // The name was given up for ending: take it back before answering, so that the
    // director's next calls on the name reach the object made here.
    if (m_nameReleased && !takeName(nullptr)) {
        m_connection.send(message.createErrorReply(
            kFailed, QStringLiteral("The plug-in server is ending; call again")));
        return;
    }
    // Ids are not reused, so the path of a released object cannot lead an old caller to a newer
    // one.
    const quint64 id = m_nextId++;
    const QString owner = message.service();
    try {
        // The right side of an assignment is evaluated first, so a constructor that throws leaves
        // no entry behind.
        m_objects[id] = Entry{std::make_shared<TarvosPlugInAPI>(m_class), owner, 0, {}, {}};
    } catch (const std::exception &error) {
        m_connection.send(message.createErrorReply(kFailed, QString::fromUtf8(error.what())));
        return;
    }
    const QDBusObjectPath path(factoryPath() + u'/' + QString::number(id));
    m_connection.send(message.createReply(QVariant::fromValue(path)));

    // A director that leaves the bus without releasing loses its objects.
    if (!owner.isEmpty() && !m_watcher->watchedServices().contains(owner)) {
        // An owner is watched once, however many objects it holds; release ends the watch with the
        // last of them.
        m_watcher->addWatchedService(owner);
        // It may have left before the watch was in place.
        if (m_connection.interface() && !m_connection.interface()->isServiceRegistered(owner))
            releaseObjectsOf(owner);
    }
}

// The call returns the list of reply arguments, empty for a method without a result. It runs to
// its end before this returns, so lambdas may capture the caller's locals by reference.
template <typename Call> void PlugInBus::run(quint64 id, const QDBusMessage &message, Call &&call)
{
    // Held for the call: a release racing with it must not pull the object away.
    std::shared_ptr<TarvosPlugInAPI> object = m_objects.at(id).object;
    QDBusMessage reply;
    try {
        reply = message.createReply(call(*object));
    } catch (const PlatformError &error) {
        const quint32 code = PlugInErrors::failureCode(error.number());
        // Looked up again because the call may have served a Release of this very object, and then
        // there is no entry to keep the error in.
        const auto entry = m_objects.find(id);
        if (entry != m_objects.end()) {
            // Kept until the next failure on this object; a call that succeeds does not clear it.
            entry->second.lastCode = code;
            entry->second.lastSource = error.source();
            entry->second.lastDescription = error.description();
        }
        reply = message.createErrorReply(PlugInErrors::errorName(code), error.description());
    } catch (const std::exception &error) {
        // Other exceptions carry no failure code, so ErrorInfo goes on reporting the earlier
        // error.
        reply = message.createErrorReply(kFailed, QString::fromUtf8(error.what()));
    }
    m_connection.send(reply);
    // Dropping the last reference runs the class terminator, after the reply is out.
    object.reset();
}

void PlugInBus::callObject(quint64 id, const QDBusMessage &message)
{
    const QString &member = message.member();
    const QString signature = message.signature();
    // Matching the whole signature guarantees the number and types of the arguments, so the
    // indexes below need no check. The second one arrives as a 16-bit number and loses nothing in
    // the cast back.
    if (member == u"SendCommand" && signature == u"ins") {
        const QVariantList args = message.arguments();
        run(id, message, [&args](TarvosPlugInAPI &api) {
            api.SendCommand(args.at(0).toInt(), qint16(args.at(1).toInt()), args.at(2).toString());
            return QVariantList();
        });
    } else if (member == u"ErrorInfo" && signature.isEmpty()) {
        // Answered without run, so asking neither enters the object nor alters what is stored.
        // Before any failure it gives code 0 and two empty texts.
        const Entry &entry = m_objects.at(id);
        m_connection.send(message.createReply(QVariantList{
            QVariant::fromValue(entry.lastCode), entry.lastSource, entry.lastDescription}));
    } else if (member == u"Release" && signature.isEmpty()) {
        release(id, message);
    } else {
        // A known method called with other arguments ends here too, which is why the signature is
        // named in the message.
        m_connection.send(message.createErrorReply(
            kUnknownMethod,
            QStringLiteral("No method %1 with signature \"%2\"").arg(member, signature)));
    }
}

void PlugInBus::callProperties(quint64 id, const QDBusMessage &message)
{
    const QString &member = message.member();
    const QString signature = message.signature();
    const QVariantList args = message.arguments();
    // Sends the error itself when it returns true, so the caller must just leave. It reads the
    // first argument and may be used only after the signature has matched. An empty interface name
    // is accepted.
    const auto wrongInterface = [&] {
        const QString interface = args.at(0).toString();
        if (interface.isEmpty() || interface == objectInterface())
            return false;
        m_connection.send(message.createErrorReply(
            kInvalidArgs, QStringLiteral("No interface %1 here").arg(interface)));
        return true;
    };

    if (member == u"GetAll" && signature == u"s") {
        if (wrongInterface())
            return;
        run(id, message, [](TarvosPlugInAPI &api) {
            QVariantMap values;
            // A property that cannot be read now (the control refuses) is left out
            // rather than failing the others.
            for (const PropertyInfo &info : properties()) {
                // Caught inside the call and not by run, so a property left out of GetAll does not
                // overwrite the error that ErrorInfo reports.
                try {
                    values.insert(info.name, info.get(api));
                } catch (const PlatformError &) {
                }
            }
            return QVariantList{QVariant::fromValue(values)};
        });
        return;
    }
    if ((member == u"Get" && signature == u"ss") || (member == u"Set" && signature == u"ssv")) {
        if (wrongInterface())
            return;
        const PropertyInfo *info = findProperty(args.at(1).toString());
        if (!info) {
            m_connection.send(message.createErrorReply(
                kUnknownProperty, QStringLiteral("No property %1").arg(args.at(1).toString())));
            return;
        }
        if (member == u"Get") {
            // The value is wrapped so that it travels as type "v", as the introspection text
            // promises; unwrapped it would go out as a plain "b", "s" or "i".
            run(id, message, [info](TarvosPlugInAPI &api) {
                return QVariantList{QVariant::fromValue(QDBusVariant(info->get(api)))};
            });
            return;
        }
        const QVariant value = args.at(2).value<QDBusVariant>().variant();
        // Tested before the object is reached, so a wrong type leaves the property and the stored
        // error as they were.
        if (!hasType(value, info->type)) {
            m_connection.send(message.createErrorReply(
                kInvalidArgs,
                QStringLiteral("Property %1 takes type \"%2\"").arg(info->name, info->type)));
            return;
        }
        run(id, message, [info, &value](TarvosPlugInAPI &api) {
            info->set(api, value);
            return QVariantList();
        });
        return;
    }
    m_connection.send(message.createErrorReply(
        kUnknownMethod,
        QStringLiteral("No method %1 with signature \"%2\"").arg(member, signature)));
}

// Takes the entry out of the map, replies, and drops the object last, so the director does not
// wait for the terminator.
void PlugInBus::release(quint64 id, const QDBusMessage &message)
{
    auto entry = m_objects.find(id);
    // Copied, because erasing the entry destroys the original and the name is still needed below.
    const QString owner = entry->second.owner;
    // Moved out so that erasing the entry does not destroy the object while the map is being
    // changed.
    std::shared_ptr<TarvosPlugInAPI> object = std::move(entry->second.object);
    m_objects.erase(entry);
    m_connection.send(message.createReply());

    // With two objects, the first release keeps the watch and the second removes it. Dropped
    // earlier, the owner could leave the bus and its remaining object would stay.
    bool ownerHasMore = false;
    for (const auto &[otherId, other] : m_objects)
        ownerHasMore = ownerHasMore || other.owner == owner;
    if (!ownerHasMore)
        m_watcher->removeWatchedService(owner);
    // The class terminator runs here, unless a call on the object is still running.
    object.reset();
}

// Runs when a watched owner leaves the bus, or from createInstance when it had already gone. No
// reply is sent, as nobody is left to receive one.
void PlugInBus::releaseObjectsOf(const QString &owner)
{
    m_watcher->removeWatchedService(owner);
    // Collected first and let go after the loop: destroying an object runs plug-in code, and a
    // change to the map from there could invalidate the iterator. An object whose call is still
    // running lives on through the reference held in run.
    std::vector<std::shared_ptr<TarvosPlugInAPI>> released;
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        if (it->second.owner == owner) {
            released.push_back(std::move(it->second.object));
            it = m_objects.erase(it);
        } else {
            ++it;
        }
    }
    // One terminator per object, as the director's own releases would have run them.
    for (auto &object : released)
        object.reset();
}

void PlugInBus::checkConnection()
{
    if (m_connection.isConnected())
        return;
    // Stopped before the signal, so that the loss is reported once and not again every second.
    m_connectionCheck.stop();
    Q_EMIT busLost();
}
