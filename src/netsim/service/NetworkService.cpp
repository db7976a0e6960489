#include "NetworkService.h"

#include "NetworkStore.h"
#include "PlatformError.h"
#include "SimErrors.h"
#include "SimulatedDrive.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QFileInfo>
#include <QSet>

using namespace NetworkServiceProtocol;

// One client object of one connection: its tags and the updates not yet sent to it.
struct NetworkService::Client
{
    QString busName;
    QString path;
    QHash<TagKey, qint32> tags;
    QSet<DeviceKey> watched;
    Updates pending;
    // Batches sent, and how many of them the client confirmed it took.
    quint64 sent = 0;
    quint64 confirmed = 0;
    bool confirmationAsked = false;
    // Updates coalesced away since the client was last told.
    quint32 dropped = 0;
    bool gone = false;
};

class NetworkService::Object final : public QDBusVirtualObject
{
public:
    explicit Object(NetworkService &service)
        : m_service(service)
    {
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QDBusMessage reply = m_service.handle(message);
        if (!message.isReplyRequired())
            return true;
        connection.send(reply);
        return true;
    }
    QString introspect(const QString &) const override
    {
        return QStringLiteral(
            "<interface name=\"Tarvos.NetworkService\">"
            "<method name=\"NetworksFolder\"><arg type=\"s\" direction=\"out\"/></method>"
            "<method name=\"Read\"><arg name=\"network\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"device\" type=\"x\" direction=\"in\"/>"
            "<arg name=\"variable\" type=\"s\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"out\"/></method>"
            "<method name=\"Write\"><arg name=\"network\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"device\" type=\"x\" direction=\"in\"/>"
            "<arg name=\"variable\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"text\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"SetTag\"><arg name=\"network\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"device\" type=\"x\" direction=\"in\"/>"
            "<arg name=\"variable\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"tag\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"client\" type=\"o\" direction=\"in\"/></method>"
            "<method name=\"WatchInputs\"><arg name=\"network\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"device\" type=\"x\" direction=\"in\"/>"
            "<arg name=\"on\" type=\"b\" direction=\"in\"/>"
            "<arg name=\"client\" type=\"o\" direction=\"in\"/></method>"
            "<method name=\"Refresh\"><arg name=\"network\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"device\" type=\"x\" direction=\"in\"/></method>"
            "<method name=\"Reset\"><arg name=\"network\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"device\" type=\"x\" direction=\"in\"/></method>"
            "<method name=\"SetDriveFault\"><arg name=\"network\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"path\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"fault\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"Trip\"><arg name=\"network\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"path\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"alarmBit\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"DriveState\"><arg name=\"network\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"path\" type=\"s\" direction=\"in\"/>"
            "<arg type=\"a{sv}\" direction=\"out\"/></method>"
            "<method name=\"RunningDrives\"><arg type=\"av\" direction=\"out\"/></method>"
            "</interface>");
    }

private:
    NetworkService &m_service;
};

NetworkService::NetworkService(const QDBusConnection &connection, const Options &options,
                               QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_options(options)
    , m_engine([](const QString &file) { return NetworkStore::open(file); }, options.answerDelayMs)
    , m_object(std::make_unique<Object>(*this))
{
    registerTypes();
    connect(&m_engine, &DriveEngine::valueChanged, this, &NetworkService::valueChanged);
    connect(&m_engine, &DriveEngine::inputWritten, this, &NetworkService::inputWritten);
    connect(&m_engine, &DriveEngine::storeFailed, this,
            [](const QString &network, qint64 deviceId, const PlatformError &error) {
                qWarning("tarvos-netd: a store of device %lld in %s did not reach the "
                         "database: %s",
                         deviceId, qPrintable(network), qPrintable(error.description()));
            });
    m_callers = new QDBusServiceWatcher(QString(), m_connection,
                                        QDBusServiceWatcher::WatchForUnregistration, this);
    // The constructor watches the name it is given, an empty one too, which would
    // count as a caller for ever and keep the service from ever going idle.
    m_callers->setWatchedServices({});
    connect(m_callers, &QDBusServiceWatcher::serviceUnregistered, this,
            &NetworkService::callerGone);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(qMax(1, m_options.idleSeconds) * 1000);
    connect(&m_idleTimer, &QTimer::timeout, this, &NetworkService::checkIdle);
    // A service whose bus went away serves nobody; it ends like a power cycle.
    auto *busCheck = new QTimer(this);
    busCheck->setInterval(2000);
    connect(busCheck, &QTimer::timeout, this, [this] {
        if (!m_connection.isConnected())
            Q_EMIT idle();
    });
    busCheck->start();
}

NetworkService::~NetworkService()
{
    m_connection.unregisterObject(kPath);
}

bool NetworkService::start(QString *error)
{
    if (!m_connection.isConnected()) {
        *error = QStringLiteral("no session bus: %1").arg(m_connection.lastError().message());
        return false;
    }
    if (!m_connection.registerVirtualObject(kPath, m_object.get())) {
        *error = QStringLiteral("cannot put the service's object on the bus");
        return false;
    }
    if (!m_connection.registerService(kService)) {
        *error = QStringLiteral("the bus name %1 is taken: the network service runs already")
                     .arg(kService);
        return false;
    }
    m_idleTimer.start();
    return true;
}

QString NetworkService::networkFile(const QVariant &name) const
{
    const QString network = name.toString();
    if (network.isEmpty() || network.size() > 256)
        throw PlatformError(SimError::InvalidArgument, QStringLiteral("No such network name."));
    // Names map to files inside the networks folder only (see NetworkStore::fileFor).
    const QString file = NetworkStore::fileFor(m_options.networksFolder, network);
    if (!QFileInfo(file).isFile())
        throw PlatformError(SimError::NetworkMissing,
                            QStringLiteral("There is no network \"%1\" in %2.")
                                .arg(network.left(128), m_options.networksFolder));
    return file;
}

namespace {

// The arguments of a call, checked against the signature it must have.
bool hasSignature(const QDBusMessage &call, const char *signature)
{
    return call.signature() == QLatin1String(signature);
}

QString text(const QVariant &value)
{
    const QString result = value.toString();
    if (result.size() > kMaxText)
        throw PlatformError(SimError::InvalidValue, QStringLiteral("The text is too long."));
    return result;
}

} // namespace

QDBusMessage NetworkService::handle(const QDBusMessage &call)
{
    if (call.interface() == QStringLiteral("org.freedesktop.DBus.Introspectable") &&
        call.member() == QStringLiteral("Introspect"))
        return call.createReply(
            QString(QStringLiteral("<node>") + m_object->introspect(kPath) + u"</node>"));
    if (call.interface() != kInterface && !call.interface().isEmpty())
        return call.createErrorReply(QDBusError::UnknownInterface,
                                     QStringLiteral("No such interface."));
    noteCaller(call.service());
    try {
        return dispatch(call);
    } catch (const PlatformError &error) {
        return errorReply(call, error);
    }
}

QDBusMessage NetworkService::dispatch(const QDBusMessage &call)
{
    const QString member = call.member();
    const QList<QVariant> args = call.arguments();
    const auto wrongArguments = [&call] {
        return call.createErrorReply(QDBusError::InvalidArgs,
                                     QStringLiteral("Wrong arguments for %1.").arg(call.member()));
    };
    if (member == QStringLiteral("NetworksFolder")) {
        return call.createReply(m_options.networksFolder);
    }
    if (member == QStringLiteral("Read")) {
        if (!hasSignature(call, "sxs"))
            return wrongArguments();
        return call.createReply(
            m_engine.read(networkFile(args[0]), args[1].toLongLong(), text(args[2])));
    }
    if (member == QStringLiteral("Write")) {
        if (!hasSignature(call, "sxss"))
            return wrongArguments();
        m_engine.write(networkFile(args[0]), args[1].toLongLong(), text(args[2]), text(args[3]),
                       writerOf(call.service()));
        return call.createReply();
    }
    if (member == QStringLiteral("SetTag")) {
        if (!hasSignature(call, "sxsio"))
            return wrongArguments();
        const QString file = networkFile(args[0]);
        const qint64 deviceId = args[1].toLongLong();
        const QString variable = text(args[2]);
        const qint32 tag = args[3].toInt();
        // Only what a drive has can be tagged, so tags stay bounded by the networks.
        if (tag != 0) {
            SimulatedDrive *running = m_engine.drive(file, deviceId);
            if (!running || !running->hasVariable(variable))
                throw PlatformError(
                    SimError::ItemNotFound,
                    QStringLiteral("The device has no drive variable %1.").arg(variable.left(64)));
        }
        const std::pair<QString, QString> key{call.service(),
                                              args[4].value<QDBusObjectPath>().path()};
        if (tag != 0) {
            setTag(client(key.first, key.second), {file, deviceId, variable}, tag);
            return call.createReply();
        }
        // Taking a tag away makes no client object, and frees one left without tags.
        auto found = m_clients.find(key);
        if (found != m_clients.end()) {
            setTag(*found->second, {file, deviceId, variable}, 0);
            dropIfUnused(key);
        }
        return call.createReply();
    }
    if (member == QStringLiteral("WatchInputs")) {
        if (!hasSignature(call, "sxbo"))
            return wrongArguments();
        const DeviceKey device{networkFile(args[0]), args[1].toLongLong()};
        const bool on = args[2].toBool();
        const std::pair<QString, QString> key{call.service(),
                                              args[3].value<QDBusObjectPath>().path()};
        if (on) {
            // Only drives can be watched, so watches stay bounded by the networks.
            if (!m_engine.drive(device.first, device.second))
                throw PlatformError(SimError::ItemNotFound,
                                    QStringLiteral("The device runs no drive."));
            watchInputs(client(key.first, key.second), device, true);
            return call.createReply();
        }
        auto found = m_clients.find(key);
        if (found != m_clients.end()) {
            watchInputs(*found->second, device, false);
            dropIfUnused(key);
        }
        return call.createReply();
    }
    if (member == QStringLiteral("Refresh") || member == QStringLiteral("Reset")) {
        if (!hasSignature(call, "sx"))
            return wrongArguments();
        if (member == QStringLiteral("Reset"))
            m_engine.reset(networkFile(args[0]), args[1].toLongLong());
        else
            m_engine.refresh(networkFile(args[0]), args[1].toLongLong());
        return call.createReply();
    }
    if (member == QStringLiteral("SetDriveFault")) {
        if (!hasSignature(call, "sss"))
            return wrongArguments();
        SimFaults::DriveFault fault;
        if (!SimFaults::driveFaultFromName(args[2].toString(), fault))
            throw PlatformError(SimError::InvalidArgument, QStringLiteral("No such drive fault."));
        const QString file = args[0].toString().isEmpty() ? QString() : networkFile(args[0]);
        // Faults are kept only for devices there are, so they cannot grow without bound.
        if (!file.isEmpty() && !m_engine.findDevice(file, text(args[1])))
            throw PlatformError(SimError::ItemNotFound,
                                QStringLiteral("No device %1.").arg(args[1].toString().left(200)));
        if (file.isEmpty() && fault != SimFaults::DriveFault::None &&
            m_engine.faultsForEveryNetwork() >= kMaxFaultsForEveryNetwork)
            throw PlatformError(SimError::TooMany,
                                QStringLiteral("At most %1 drive faults may be armed for every "
                                               "network at once.")
                                    .arg(kMaxFaultsForEveryNetwork));
        if (fault == SimFaults::DriveFault::None)
            m_engine.clearDriveFaults(file, text(args[1]));
        else
            m_engine.setDriveFault(file, text(args[1]), fault);
        return call.createReply();
    }
    if (member == QStringLiteral("Trip")) {
        if (!hasSignature(call, "ssi"))
            return wrongArguments();
        const int bit = args[2].toInt();
        if (bit < 0 || bit > 15)
            throw PlatformError(SimError::InvalidArgument,
                                QStringLiteral("An alarm bit is 0 to 15."));
        m_engine.trip(networkFile(args[0]), text(args[1]), bit);
        return call.createReply();
    }
    if (member == QStringLiteral("DriveState")) {
        if (!hasSignature(call, "ss"))
            return wrongArguments();
        return call.createReply(driveState(networkFile(args[0]), text(args[1])));
    }
    if (member == QStringLiteral("RunningDrives")) {
        return call.createReply(QVariant::fromValue(runningDrives()));
    }
    return call.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method."));
}

QVariantMap NetworkService::driveState(const QString &file, const QString &devicePath)
{
    const qint64 deviceId = m_engine.findDevice(file, devicePath);
    if (!deviceId)
        throw PlatformError(SimError::ItemNotFound,
                            QStringLiteral("No device %1.").arg(devicePath.left(200)));
    SimulatedDrive *drive = m_engine.drive(file, deviceId);
    if (!drive)
        throw PlatformError(SimError::ItemNotFound, QStringLiteral("The device runs no drive."));
    QVariantMap state;
    state.insert(QStringLiteral("family"), drive->family() == SimulatedDrive::Family::QX
                                               ? QStringLiteral("QX")
                                               : QStringLiteral("RZT"));
    state.insert(QStringLiteral("online"), drive->isOnline());
    state.insert(QStringLiteral("running"), drive->isRunning());
    state.insert(QStringLiteral("tripped"), drive->isTripped());
    state.insert(QStringLiteral("adapting"), drive->isAdapting());
    state.insert(QStringLiteral("output"), drive->outputPercent());
    state.insert(QStringLiteral("receiveTime"), int(drive->parameter(803)));
    state.insert(QStringLiteral("timeoutFunction"), int(drive->parameter(804)));
    state.insert(QStringLiteral("timedOut"), drive->isTimedOut());
    QList<QVariant> words;
    for (int word = 0; word < 6; ++word)
        words.append(uint(drive->word(SimulatedDrive::Word(word))));
    state.insert(QStringLiteral("words"), words);
    // Working values that differ from the stored copy, as "parameter working stored".
    QStringList differences;
    const QMap<int, qint32> stored = drive->nonVolatileParameters();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (drive->parameter(it.key()) != it.value())
            differences.append(QStringLiteral("%1 %2 %3")
                                   .arg(it.key())
                                   .arg(drive->parameter(it.key()))
                                   .arg(it.value()));
    }
    state.insert(QStringLiteral("differences"), differences);
    return state;
}

QList<QVariant> NetworkService::runningDrives()
{
    QList<QVariant> result;
    for (const DriveEngine::Running &running : m_engine.runningDrives())
        result.append(QStringList{NetworkStore::nameFromFile(QFileInfo(running.network).fileName()),
                                  running.devicePath});
    return result;
}

void NetworkService::noteCaller(const QString &busName)
{
    if (busName.isEmpty() || m_callers->watchedServices().contains(busName))
        return;
    m_callers->addWatchedService(busName);
    m_idleTimer.stop();
    // A caller that left before the watch began would be waited for forever.
    if (!m_connection.interface()->isServiceRegistered(busName).value())
        callerGone(busName);
}

void NetworkService::callerGone(const QString &busName)
{
    m_callers->removeWatchedService(busName);
    m_programs.remove(busName);
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (it->first.first == busName) {
            removeClient(*it->second);
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
    if (m_callers->watchedServices().isEmpty())
        m_idleTimer.start();
}

void NetworkService::checkIdle()
{
    if (!m_callers->watchedServices().isEmpty())
        return;
    // A motor still turning keeps the service (and its drive) alive, and so does a trip
    // that nobody has reset yet (an instructor's, waiting for a trainee); look again later.
    bool tripped = false;
    for (const DriveEngine::Running &running : m_engine.runningDrives())
        tripped = tripped || (running.drive->isTripped() && running.drive->isOnline());
    if (m_engine.anyMotorRunning() || tripped) {
        m_idleTimer.start();
        return;
    }
    Q_EMIT idle();
}

NetworkService::Client &NetworkService::client(const QString &busName, const QString &path)
{
    auto found = m_clients.find({busName, path});
    if (found != m_clients.end())
        return *found->second;
    int objects = 0;
    for (const auto &[key, client] : m_clients)
        objects += key.first == busName ? 1 : 0;
    if (objects >= kMaxClientsPerConnection)
        throw PlatformError(SimError::TooMany,
                            QStringLiteral("One connection may have %1 client objects at most.")
                                .arg(kMaxClientsPerConnection));
    auto made = std::make_unique<Client>();
    made->busName = busName;
    made->path = path;
    return *m_clients.emplace(std::make_pair(busName, path), std::move(made)).first->second;
}

void NetworkService::setTag(Client &client, const TagKey &key, qint32 tag)
{
    auto found = client.tags.find(key);
    if (tag == 0) {
        if (found == client.tags.end())
            return;
        client.tags.erase(found);
        auto subscribers = m_subscribers.find(key);
        if (subscribers != m_subscribers.end()) {
            subscribers->removeAll(&client);
            if (subscribers->isEmpty())
                m_subscribers.erase(subscribers);
        }
        return;
    }
    if (found != client.tags.end()) {
        found.value() = tag;
        return;
    }
    if (client.tags.size() >= kMaxTagsPerClient)
        throw PlatformError(
            SimError::TooMany,
            QStringLiteral("A client may tag %1 variables at most.").arg(kMaxTagsPerClient));
    client.tags.insert(key, tag);
    m_subscribers[key].append(&client);
}

void NetworkService::watchInputs(Client &client, const DeviceKey &device, bool on)
{
    if (on == client.watched.contains(device))
        return;
    QList<Client *> &watchers = m_inputWatchers[device];
    if (on) {
        if (client.watched.size() >= kMaxTagsPerClient)
            throw PlatformError(
                SimError::TooMany,
                QStringLiteral("A client may watch %1 devices at most.").arg(kMaxTagsPerClient));
        client.watched.insert(device);
        watchers.append(&client);
        return;
    }
    client.watched.remove(device);
    watchers.removeAll(&client);
    if (watchers.isEmpty())
        m_inputWatchers.remove(device);
}

void NetworkService::dropIfUnused(const std::pair<QString, QString> &key)
{
    auto found = m_clients.find(key);
    if (found != m_clients.end() && found->second->tags.isEmpty() &&
        found->second->watched.isEmpty())
        m_clients.erase(found);
}

InputWriter NetworkService::writerOf(const QString &busName)
{
    // The bus daemon, not the caller, says which process is behind a connection.
    auto known = m_programs.constFind(busName);
    if (known == m_programs.constEnd()) {
        QString program;
        if (!busName.isEmpty()) {
            const QDBusReply<uint> pid = m_connection.interface()->servicePid(busName);
            if (pid.isValid())
                program = programOfProcess(pid.value());
        }
        known = m_programs.insert(busName, program);
    }
    return {*known, busName};
}

void NetworkService::inputWritten(const DriveInputWrite &write)
{
    auto watchers = m_inputWatchers.constFind({write.network, write.deviceId});
    if (watchers == m_inputWatchers.constEnd())
        return;
    const QString network = NetworkStore::nameFromFile(QFileInfo(write.network).fileName());
    for (const Client *client : *watchers) {
        QDBusMessage message = QDBusMessage::createMethodCall(client->busName, client->path,
                                                              kClientInterface, kInputWritten);
        message.setAutoStartService(false);
        message << network << write.deviceId << write.variable << write.text << write.writer.program
                << write.writer.sender;
        m_connection.send(message);
    }
}

void NetworkService::removeClient(Client &client)
{
    client.gone = true;
    for (const DeviceKey &device : std::as_const(client.watched)) {
        auto watchers = m_inputWatchers.find(device);
        if (watchers != m_inputWatchers.end()) {
            watchers->removeAll(&client);
            if (watchers->isEmpty())
                m_inputWatchers.erase(watchers);
        }
    }
    client.watched.clear();
    for (auto it = client.tags.cbegin(); it != client.tags.cend(); ++it) {
        auto subscribers = m_subscribers.find(it.key());
        if (subscribers != m_subscribers.end()) {
            subscribers->removeAll(&client);
            if (subscribers->isEmpty())
                m_subscribers.erase(subscribers);
        }
    }
    client.tags.clear();
}

void NetworkService::valueChanged(const QString &network, qint64 deviceId, const QString &variable,
                                  const QString &value)
{
    const TagKey key{network, deviceId, variable};
    auto subscribers = m_subscribers.constFind(key);
    if (subscribers == m_subscribers.constEnd())
        return;
    for (Client *client : *subscribers) {
        const qint32 tag = client->tags.value(key, 0);
        if (tag == 0)
            continue;
        client->pending.append({tag, value});
        if (client->pending.size() > m_options.maxPending) {
            // The client does not keep up: only the latest value of each tag stays.
            Updates latest;
            QHash<qint32, qsizetype> at;
            for (const Update &update : std::as_const(client->pending)) {
                auto seen = at.constFind(update.tag);
                if (seen == at.constEnd()) {
                    at.insert(update.tag, latest.size());
                    latest.append(update);
                } else {
                    latest[*seen].value = update.value;
                    ++client->dropped;
                }
            }
            client->pending = std::move(latest);
        }
    }
    scheduleFlush();
}

void NetworkService::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    // Every update of this turn of the event loop goes out in one message per client.
    QMetaObject::invokeMethod(this, &NetworkService::flush, Qt::QueuedConnection);
}

void NetworkService::flush()
{
    m_flushScheduled = false;
    for (auto &[key, client] : m_clients) {
        if (!client->pending.isEmpty() && maySend(*client))
            send(*client);
    }
}

bool NetworkService::maySend(const Client &client) const
{
    // A client that has not confirmed enough batches gets no more; when it has not even
    // been asked (an earlier question timed out), the next batch asks again.
    return client.sent - client.confirmed < quint64(m_options.maxInFlight) ||
           !client.confirmationAsked;
}

void NetworkService::send(Client &client)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(client.busName, client.path, kClientInterface, kUpdates);
    message.setAutoStartService(false);
    // Only every few batches asks the client to confirm: a reply for each would double
    // the messages and the wake-ups on the way of every update.
    const bool ask =
        !client.confirmationAsked && client.sent + 1 - client.confirmed >= quint64(kConfirmEvery);
    message << QVariant::fromValue(client.pending) << client.dropped << ask;
    if (client.dropped)
        qWarning("tarvos-netd: %s did not read its updates in time; %u were coalesced",
                 qPrintable(client.busName), client.dropped);
    client.pending.clear();
    client.dropped = 0;
    const quint64 sequence = ++client.sent;
    if (!ask) {
        m_connection.send(message);
        return;
    }
    client.confirmationAsked = true;
    const std::pair<QString, QString> key{client.busName, client.path};
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, sequence](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                auto found = m_clients.find(key);
                if (found == m_clients.end())
                    return;
                Client &client = *found->second;
                client.confirmationAsked = false;
                if (w->isError() && w->error().type() != QDBusError::NoReply) {
                    // The client object is gone (or never was): it gets nothing more.
                    removeClient(client);
                    m_clients.erase(found);
                    return;
                }
                if (!w->isError())
                    client.confirmed = qMax(client.confirmed, sequence);
                if (!client.pending.isEmpty() && maySend(client))
                    send(client);
            });
}
