/*
 * Carries a program's drive calls over D-Bus to the network service and brings the service's
 * updates back as signals. A request goes through call(), which waits for the reply and lets
 * answered() record which service process sent it, or throw. That recorded owner decides which
 * incoming Updates and InputWritten are let through. Tags and watches are also kept here, because
 * they vanish with the service process: once m_tagsLost is set, the next ordinary call hands them
 * over again before doing its own work.
 */
#include "ServiceDriveHost.h"

#include "networkclientadaptor.h"

#include "NetworkStore.h"
#include "PlatformError.h"
#include "SimErrors.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>

using namespace NetworkServiceProtocol;

namespace {

// A call waits this long for the service (which may have to start first).
constexpr int kCallTimeoutMs = 15000;
// Raised before use, so that several hosts in one process get different object paths: in process
// 4321 the second host is /Tarvos/NetworkClient/4321_2.
int g_clientNumber = 0;

} // namespace

ServiceDriveHost::ServiceDriveHost(const QDBusConnection &connection, const QString &networksFolder,
                                   QObject *parent)
    : DriveHost(parent)
    , m_client(connection, kCallTimeoutMs)
    , m_folder(networksFolder)
    , m_path(QStringLiteral("/Tarvos/NetworkClient/%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(++g_clientNumber))
{
    // The adaptor becomes a child of this object, which owns it. It has to exist before
    // registerObject(), since ExportAdaptors exposes the adaptors attached to the object.
    new NetworkClientAdaptor(this);
    m_client.connection().registerObject(m_path, this, QDBusConnection::ExportAdaptors);
    m_watcher = new QDBusServiceWatcher(kService, m_client.connection(),
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                serviceLost(oldOwner);
                serviceOwnerChanged(newOwner);
            });
}

ServiceDriveHost::~ServiceDriveHost()
{
    m_client.connection().unregisterObject(m_path);
    // The service notices the object is gone at its next update and forgets its tags.
}

// Takes a function rather than a pending reply, so that lost tags can go out before the call
// itself is made. The return type is deduced, which is why this definition stands before its uses.
template <typename Make> auto ServiceDriveHost::call(Make make, bool giveTagsFirst)
{
    m_client.requireBus();
    // giveTagsAgain() clears m_tagsLost before it comes back through here with its own calls,
    // which ends the recursion. If it throws, the requested call is not made.
    if (m_tagsLost && giveTagsFirst)
        giveTagsAgain();
    auto pending = make(m_client.service());
    pending.waitForFinished();
    answered(pending.reply());
    return pending;
}

void ServiceDriveHost::answered(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage && !reply.errorName().startsWith(kErrorPrefix) &&
        !m_owner.isEmpty()) {
        // Not the service's own error: it may have ended under the call, and the
        // bus's notice of it comes only through the event loop.
        const QDBusReply<QString> owner = m_client.connection().interface()->serviceOwner(kService);
        if (!owner.isValid() || owner.value() != m_owner)
            serviceLost(m_owner);
    }
    // Throws for an error reply, so the lines below see successful answers alone: the sender of an
    // error, which may be the bus itself, does not become the owner.
    m_client.check(reply);
    m_answeredBy.insert(reply.service());
    if (m_owner.isEmpty()) {
        m_owner = reply.service();
    } else if (reply.service() != m_owner) {
        // Answered by a new service before the bus told us that the old one ended.
        serviceLost(m_owner);
        m_owner = reply.service();
    }
}

void ServiceDriveHost::checkFolder()
{
    if (m_folderChecked)
        return;
    const QString theirs =
        call([](NetworkServiceProxy &service) { return service.NetworksFolder(); }).value();
    if (!NetworkServiceClient::sameFolder(theirs, m_folder))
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
    // The directory part is dropped: checkFolder() has already shown that the service's folder is
    // the same, so the file name is enough to find the network.
    return NetworkStore::nameFromFile(QFileInfo(file).fileName());
}

QString ServiceDriveHost::read(const QString &network, qint64 deviceId, const QString &variable)
{
    const QString name = networkName(network);
    return call(
               [&](NetworkServiceProxy &service) { return service.Read(name, deviceId, variable); })
        .value();
}

void ServiceDriveHost::write(const QString &network, qint64 deviceId, const QString &variable,
                             const QString &text)
{
    const QString name = networkName(network);
    call([&](NetworkServiceProxy &service) {
        return service.Write(name, deviceId, variable, text);
    });
}

void ServiceDriveHost::setUpdateTag(const QString &network, qint64 deviceId,
                                    const QString &variable, qint32 tag)
{
    const TagKey key{network, deviceId, variable};
    const QString name = networkName(network);
    const QDBusObjectPath self(m_path);
    if (tag == 0 && m_tags.contains(key)) {
        // Taking a tag away never waits (it also runs while handles go away): the
        // service takes calls in order, and updates for it are dropped here meanwhile.
        m_client.post(QStringLiteral("SetTag"), {name, QVariant::fromValue(deviceId), variable, 0,
                                                 QVariant::fromValue(self)});
    } else if (tag != 0) {
        call(
            [&](NetworkServiceProxy &service) {
                return service.SetTag(name, deviceId, variable, tag, self);
            },
            false);
    }
    // For a new tag this is reached once the service accepted it, as call() throws otherwise, so a
    // failed call leaves the old tag in force here. m_liveTags counts the variables that carry a
    // tag: moving the one variable with tag 7 to tag 9 takes 7 from 1 to 0 and removes it, then
    // sets 9 to 1.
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
    const QDBusObjectPath self(m_path);
    if (on) {
        call([&](NetworkServiceProxy &service) {
            return service.WatchInputs(name, deviceId, true, self);
        });
        // Recorded after the service agreed, so a call that throws leaves no watch behind. The
        // value keeps the caller's file, which InputWritten() needs for its signal.
        m_watched.insert({name, deviceId}, network);
        return;
    }
    if (!m_watched.remove({name, deviceId}))
        return;
    // Like taking a tag away, this never waits; notices meanwhile are dropped here.
    m_client.post(QStringLiteral("WatchInputs"),
                  {name, QVariant::fromValue(deviceId), false, QVariant::fromValue(self)});
}

void ServiceDriveHost::refresh(const QString &network, qint64 deviceId)
{
    const QString name = networkName(network);
    call([&](NetworkServiceProxy &service) { return service.Refresh(name, deviceId); });
}

void ServiceDriveHost::reset(const QString &network, qint64 deviceId)
{
    const QString name = networkName(network);
    call([&](NetworkServiceProxy &service) { return service.Reset(name, deviceId); });
}

void ServiceDriveHost::setDriveFault(const QString &network, const QString &devicePath,
                                     SimFaults::DriveFault fault)
{
    const QString name = network.isEmpty() ? QString() : networkName(network);
    call([&](NetworkServiceProxy &service) {
        return service.SetDriveFault(name, devicePath, SimFaults::driveFaultName(fault));
    });
}

void ServiceDriveHost::clearDriveFaults(const QString &network, const QString &devicePath)
{
    setDriveFault(network, devicePath, SimFaults::DriveFault::None);
}

void ServiceDriveHost::trip(const QString &network, const QString &devicePath, int alarmBit)
{
    const QString name = networkName(network);
    call([&](NetworkServiceProxy &service) { return service.Trip(name, devicePath, alarmBit); });
}

void ServiceDriveHost::Updates(const NetworkServiceProtocol::Updates &updates, uint dropped,
                               bool confirm)
{
    // The service asks for a confirmation now and then, to hold the updates of a
    // client that does not take them; the adaptor answers the calls that want one.
    Q_UNUSED(confirm);
    // Only the service that holds our tags reports on them.
    if (m_owner.isEmpty() || message().service() != m_owner)
        return;
    if (dropped)
        qWarning("The network service coalesced %u updates that this program did not take in "
                 "time; the latest value of each variable is shown.",
                 dropped);
    for (const Update &update : updates) {
        // An update may still be on its way when its tag is taken away; without this test it would
        // be emitted for a tag no longer in use.
        if (m_liveTags.contains(update.tag))
            Q_EMIT variableUpdated(update.tag, update.value);
    }
}

void ServiceDriveHost::InputWritten(const QString &network, qlonglong device,
                                    const QString &variable, const QString &text,
                                    const QString &program, const QString &sender)
{
    if (m_owner.isEmpty() || message().service() != m_owner)
        return;
    // The service speaks of network names; the watch leads back to the file the caller used. A
    // notice that arrives after the watch was removed ends here.
    const auto watched = m_watched.constFind({network, device});
    if (watched == m_watched.constEnd())
        return;
    DriveInputWrite write;
    write.network = *watched;
    write.deviceId = device;
    write.variable = variable;
    write.text = text;
    write.writer = {program, sender};
    Q_EMIT inputWritten(write);
}

// Clearing m_owner makes Updates() and InputWritten() turn down everything until a successful
// answer names an owner again. The tables of tags and watches stay, as they are what
// giveTagsAgain() sends.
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
                // Runs from the event loop, so no caller can take the exception and it must not
                // pass into Qt. The flag is tested again because a call made meanwhile may already
                // have given the tags.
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
    // Say :1.7 ended and :1.9 answers first: answered() gets here with :1.7, and when the bus's
    // notice for :1.7 follows, m_lost already holds it and the restart is not counted twice.
    m_lost.insert(owner);
    noteRestart();
}

void ServiceDriveHost::giveTagsAgain()
{
    m_tagsLost = false;
    const QDBusObjectPath self(m_path);
    try {
        for (auto it = m_watched.cbegin(); it != m_watched.cend(); ++it) {
            call([&](NetworkServiceProxy &service) {
                return service.WatchInputs(it.key().first, it.key().second, true, self);
            });
        }
        const QHash<TagKey, qint32> tags = m_tags;
        for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
            const QString name = networkName(it.key().network);
            call([&](NetworkServiceProxy &service) {
                return service.SetTag(name, it.key().deviceId, it.key().variable, it.value(), self);
            });
            // The restarted drive reports where it is now, as a first poll.
            const QString value = read(it.key().network, it.key().deviceId, it.key().variable);
            const qint32 tag = it.value();
            // Emitted later from the event loop, because this code can run inside another call
            // that has not returned to its caller yet. The tag may be taken away before then,
            // hence the look at m_liveTags.
            QMetaObject::invokeMethod(
                this,
                [this, tag, value] {
                    if (m_liveTags.contains(tag))
                        Q_EMIT variableUpdated(tag, value);
                },
                Qt::QueuedConnection);
        }
    } catch (const PlatformError &) {
        // One failure puts the whole set back to lost. The next round starts from the beginning,
        // and entries the service already took are sent once more.
        m_tagsLost = true;
        throw;
    }
}

std::unique_ptr<ObjectServer> createSharedObjectServer(SimServerOptions options)
{
    // Replaces a driveHost the caller may have set. The folder comes from the options passed in
    // when the function runs, not from those given here.
    options.driveHost = [](const SimServerOptions &effective) -> std::unique_ptr<DriveHost> {
        return std::make_unique<ServiceDriveHost>(QDBusConnection::sessionBus(),
                                                  effective.networksFolder);
    };
    return createSimulatedObjectServer(options);
}
