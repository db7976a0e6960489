#include "ServiceDriveHost.h"

#include "NetworkStore.h"
#include "PlatformError.h"
#include "SimErrors.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileInfo>

using namespace NetworkServiceProtocol;

namespace {

// A call waits this long for the service (which may have to start first).
constexpr int kCallTimeoutMs = 15000;
int g_clientNumber = 0;

QString canonicalFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

} // namespace

class ServiceDriveHost::Receiver final : public QDBusVirtualObject
{
public:
    explicit Receiver(ServiceDriveHost &host)
        : m_host(host)
    {
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (message.interface() == kClientInterface && message.member() == kInputWritten) {
            m_host.receiveInput(message);
            return true;
        }
        if (message.interface() != kClientInterface || message.member() != kUpdates) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                     QStringLiteral("No such method.")));
            return true;
        }
        m_host.receive(message);
        // The service asks for a confirmation now and then, to hold the updates of a
        // client that does not take them.
        if (message.arguments().value(2).toBool())
            connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"Tarvos.NetworkClient\">"
                              "<method name=\"Updates\"><arg type=\"a(is)\" direction=\"in\"/>"
                              "<arg type=\"u\" direction=\"in\"/>"
                              "<arg type=\"b\" direction=\"in\"/></method>"
                              "<method name=\"InputWritten\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"x\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/></method></interface>");
    }

private:
    ServiceDriveHost &m_host;
};

ServiceDriveHost::ServiceDriveHost(const QDBusConnection &connection, const QString &networksFolder,
                                   QObject *parent)
    : DriveHost(parent)
    , m_connection(connection)
    , m_folder(networksFolder)
    , m_path(QStringLiteral("/Tarvos/NetworkClient/%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(++g_clientNumber))
    , m_receiver(std::make_unique<Receiver>(*this))
{
    registerTypes();
    m_connection.registerVirtualObject(m_path, m_receiver.get());
    m_watcher = new QDBusServiceWatcher(kService, m_connection,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                serviceLost(oldOwner);
                serviceOwnerChanged(newOwner);
            });
}

ServiceDriveHost::~ServiceDriveHost()
{
    m_connection.unregisterObject(m_path);
    // The service notices the object is gone at its next update and forgets its tags.
}

QDBusMessage ServiceDriveHost::call(const QString &member, const QList<QVariant> &arguments)
{
    if (!m_connection.isConnected())
        throw PlatformError(SimError::ServiceFailure,
                            QStringLiteral("There is no session bus, so the network service "
                                           "cannot be reached."));
    if (m_tagsLost && member != QStringLiteral("SetTag"))
        giveTagsAgain();
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, member);
    message.setArguments(arguments);
    const QDBusMessage reply = m_connection.call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Not the service's own error: it may have ended under the call, and the
        // bus's notice of it comes only through the event loop.
        if (!reply.errorName().startsWith(kErrorPrefix) && !m_owner.isEmpty()) {
            const QDBusReply<QString> owner = m_connection.interface()->serviceOwner(kService);
            if (!owner.isValid() || owner.value() != m_owner)
                serviceLost(m_owner);
        }
        throw errorFrom(reply);
    }
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw PlatformError(SimError::ServiceFailure,
                            QStringLiteral("The network service gave no answer."));
    m_answeredBy.insert(reply.service());
    if (m_owner.isEmpty()) {
        m_owner = reply.service();
    } else if (reply.service() != m_owner) {
        // Answered by a new service before the bus told us that the old one ended.
        serviceLost(m_owner);
        m_owner = reply.service();
    }
    return reply;
}

void ServiceDriveHost::checkFolder()
{
    if (m_folderChecked)
        return;
    const QDBusMessage reply = call(QStringLiteral("NetworksFolder"), {});
    const QString theirs = reply.arguments().value(0).toString();
    if (canonicalFolder(theirs) != canonicalFolder(m_folder))
        throw PlatformError(SimError::ServiceFailure,
                            QStringLiteral("The network service of this session keeps the "
                                           "networks of %1; this program uses those of %2. Start "
                                           "both with the same TARVOS_NETWORKS_DIR.")
                                .arg(theirs, m_folder));
    m_folderChecked = true;
}

QString ServiceDriveHost::networkName(const QString &file)
{
    checkFolder();
    return NetworkStore::nameFromFile(QFileInfo(file).fileName());
}

QString ServiceDriveHost::read(const QString &network, qint64 deviceId, const QString &variable)
{
    const QDBusMessage reply = call(
        QStringLiteral("Read"), {networkName(network), QVariant::fromValue(deviceId), variable});
    return reply.arguments().value(0).toString();
}

void ServiceDriveHost::write(const QString &network, qint64 deviceId, const QString &variable,
                             const QString &text)
{
    call(QStringLiteral("Write"),
         {networkName(network), QVariant::fromValue(deviceId), variable, text});
}

void ServiceDriveHost::setUpdateTag(const QString &network, qint64 deviceId,
                                    const QString &variable, qint32 tag)
{
    const TagKey key{network, deviceId, variable};
    const QList<QVariant> arguments = {networkName(network), QVariant::fromValue(deviceId),
                                       variable, tag, QVariant::fromValue(QDBusObjectPath(m_path))};
    if (tag == 0 && m_tags.contains(key)) {
        // Taking a tag away never waits (it also runs while handles go away): the
        // service takes calls in order, and updates for it are dropped here meanwhile.
        QDBusMessage message =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetTag"));
        message.setArguments(arguments);
        message.setAutoStartService(false);
        m_connection.send(message);
    } else if (tag != 0) {
        call(QStringLiteral("SetTag"), arguments);
    }
    const qint32 before = m_tags.value(key, 0);
    if (before != 0 && --m_liveTags[before] <= 0)
        m_liveTags.remove(before);
    if (tag == 0) {
        m_tags.remove(key);
    } else {
        m_tags.insert(key, tag);
        ++m_liveTags[tag];
    }
}

void ServiceDriveHost::watchInputWrites(const QString &network, qint64 deviceId, bool on)
{
    const QString name = networkName(network);
    const QList<QVariant> arguments = {name, QVariant::fromValue(deviceId), on,
                                       QVariant::fromValue(QDBusObjectPath(m_path))};
    if (on) {
        call(QStringLiteral("WatchInputs"), arguments);
        m_watched.insert({name, deviceId}, network);
        return;
    }
    if (!m_watched.remove({name, deviceId}))
        return;
    // Like taking a tag away, this never waits; notices meanwhile are dropped here.
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("WatchInputs"));
    message.setArguments(arguments);
    message.setAutoStartService(false);
    m_connection.send(message);
}

void ServiceDriveHost::refresh(const QString &network, qint64 deviceId)
{
    call(QStringLiteral("Refresh"), {networkName(network), QVariant::fromValue(deviceId)});
}

void ServiceDriveHost::reset(const QString &network, qint64 deviceId)
{
    call(QStringLiteral("Reset"), {networkName(network), QVariant::fromValue(deviceId)});
}

void ServiceDriveHost::setDriveFault(const QString &network, const QString &devicePath,
                                     SimFaults::DriveFault fault)
{
    call(QStringLiteral("SetDriveFault"), {network.isEmpty() ? QString() : networkName(network),
                                           devicePath, SimFaults::driveFaultName(fault)});
}

void ServiceDriveHost::clearDriveFaults(const QString &network, const QString &devicePath)
{
    setDriveFault(network, devicePath, SimFaults::DriveFault::None);
}

void ServiceDriveHost::trip(const QString &network, const QString &devicePath, int alarmBit)
{
    call(QStringLiteral("Trip"), {networkName(network), devicePath, alarmBit});
}

void ServiceDriveHost::receive(const QDBusMessage &message)
{
    // Only the service that holds our tags reports on them.
    if (m_owner.isEmpty() || message.service() != m_owner)
        return;
    if (message.signature() != QStringLiteral("a(is)ub"))
        return;
    const Updates updates = qdbus_cast<Updates>(message.arguments().value(0));
    const uint dropped = message.arguments().value(1).toUInt();
    if (dropped)
        qWarning("The network service coalesced %u updates that this program did not take in "
                 "time; the latest value of each variable is shown.",
                 dropped);
    for (const Update &update : updates) {
        if (m_liveTags.contains(update.tag))
            Q_EMIT variableUpdated(update.tag, update.value);
    }
}

void ServiceDriveHost::receiveInput(const QDBusMessage &message)
{
    if (m_owner.isEmpty() || message.service() != m_owner)
        return;
    if (message.signature() != QStringLiteral("sxssss"))
        return;
    const QList<QVariant> args = message.arguments();
    DriveInputWrite write;
    write.deviceId = args[1].toLongLong();
    const auto watched = m_watched.constFind({args[0].toString(), write.deviceId});
    if (watched == m_watched.constEnd())
        return;
    write.network = *watched;
    write.variable = args[2].toString();
    write.text = args[3].toString();
    write.writer = {args[4].toString(), args[5].toString()};
    Q_EMIT inputWritten(write);
}

void ServiceDriveHost::serviceOwnerChanged(const QString &newOwner)
{
    if (newOwner == m_owner)
        return;
    // A service that went away took our tags and its drives' working memory with it.
    m_owner.clear();
    if (m_tags.isEmpty() && m_watched.isEmpty())
        return;
    m_tagsLost = true;
    if (newOwner.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                try {
                    if (m_tagsLost)
                        giveTagsAgain();
                } catch (const PlatformError &error) {
                    qWarning("The network service cannot take this program's tags again: %s",
                             qPrintable(error.description()));
                }
            },
            Qt::QueuedConnection);
}

void ServiceDriveHost::serviceLost(const QString &owner)
{
    // Each service that answered us and ended is one restart of the drives, however
    // we learn of it (the bus's notice, or an answer from its successor).
    if (owner.isEmpty() || !m_answeredBy.contains(owner) || m_lost.contains(owner))
        return;
    m_lost.insert(owner);
    noteRestart();
}

void ServiceDriveHost::giveTagsAgain()
{
    m_tagsLost = false;
    for (auto it = m_watched.cbegin(); it != m_watched.cend(); ++it) {
        try {
            call(QStringLiteral("WatchInputs"),
                 {it.key().first, QVariant::fromValue(it.key().second), true,
                  QVariant::fromValue(QDBusObjectPath(m_path))});
        } catch (const PlatformError &) {
            m_tagsLost = true;
            throw;
        }
    }
    const QHash<TagKey, qint32> tags = m_tags;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        try {
            call(QStringLiteral("SetTag"),
                 {networkName(it.key().network), QVariant::fromValue(it.key().deviceId),
                  it.key().variable, it.value(), QVariant::fromValue(QDBusObjectPath(m_path))});
            // The restarted drive reports where it is now, as a first poll.
            const QString value = read(it.key().network, it.key().deviceId, it.key().variable);
            const qint32 tag = it.value();
            QMetaObject::invokeMethod(
                this,
                [this, tag, value] {
                    if (m_liveTags.contains(tag))
                        Q_EMIT variableUpdated(tag, value);
                },
                Qt::QueuedConnection);
        } catch (const PlatformError &) {
            m_tagsLost = true;
            throw;
        }
    }
}

std::unique_ptr<ObjectServer> createSharedObjectServer(SimServerOptions options)
{
    options.driveHost = [](const SimServerOptions &effective) -> std::unique_ptr<DriveHost> {
        return std::make_unique<ServiceDriveHost>(QDBusConnection::sessionBus(),
                                                  effective.networksFolder);
    };
    return createSimulatedObjectServer(options);
}
