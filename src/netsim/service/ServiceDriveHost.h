#pragma once

#include "DriveHost.h"
#include "NetworkServiceClient.h"
#include "ObjectServer.h"
#include "ServiceProtocol.h"
#include "SimObjectServer.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QSet>

#include <memory>

class QDBusServiceWatcher;

// The drives of the network service, as one client object of this program sees them:
// calls go to the service (which the bus starts on the first one), updates come back
// to this object alone. When the service ends, the calls in flight fail with a clear
// error and the tags are given again to the service that the next call starts.
class ServiceDriveHost final : public DriveHost, protected QDBusContext
{
    Q_OBJECT

public:
    // `networksFolder` must be the service's: a client of another folder would see
    // other drives under the same names.
    ServiceDriveHost(const QDBusConnection &connection, const QString &networksFolder,
                     QObject *parent = nullptr);
    ~ServiceDriveHost() override;

    QString read(const QString &network, qint64 deviceId, const QString &variable) override;
    void write(const QString &network, qint64 deviceId, const QString &variable,
               const QString &text) override;
    void setUpdateTag(const QString &network, qint64 deviceId, const QString &variable,
                      qint32 tag) override;
    void watchInputWrites(const QString &network, qint64 deviceId, bool on) override;
    QString clientName() const override { return m_client.connection().baseService(); }
    void refresh(const QString &network, qint64 deviceId) override;
    void reset(const QString &network, qint64 deviceId) override;
    void setDriveFault(const QString &network, const QString &devicePath,
                       SimFaults::DriveFault fault) override;
    void clearDriveFaults(const QString &network, const QString &devicePath) override;
    void trip(const QString &network, const QString &devicePath, int alarmBit) override;

    // The network name of a database file of the service's folder.
    QString networkName(const QString &file);

    // The client interface (NetworkClient.xml), called by its generated adaptor.
    void Updates(const NetworkServiceProtocol::Updates &updates, uint dropped, bool confirm);
    void InputWritten(const QString &network, qlonglong device, const QString &variable,
                      const QString &text, const QString &program, const QString &sender);

private:
    using TagKey = DriveVariable;

    // The service's answer to the call that `make` makes on the proxy; throws
    // PlatformError when it fails. Tags lost with an ended service are given again
    // first, unless `giveTagsFirst` is false.
    template <typename Make> auto call(Make make, bool giveTagsFirst = true);
    void answered(const QDBusMessage &reply);
    void serviceOwnerChanged(const QString &newOwner);
    void serviceLost(const QString &owner);
    void giveTagsAgain();
    void checkFolder();

    NetworkServiceClient m_client;
    QString m_folder;
    QString m_path;
    QDBusServiceWatcher *m_watcher = nullptr;
    // The unique name of the service that our tags are with; updates from any other
    // sender are not believed.
    QString m_owner;
    // The services that answered this client, and those of them that ended.
    QSet<QString> m_answeredBy;
    QSet<QString> m_lost;
    bool m_folderChecked = false;
    bool m_tagsLost = false;
    QHash<TagKey, qint32> m_tags;
    QHash<qint32, int> m_liveTags;
    // Watched devices by network name and device, with the network file we know them by.
    QHash<QPair<QString, qint64>, QString> m_watched;
};

// The simulated object server of the programs: its drives are those of the network
// service on the session bus, shared with every other program.
std::unique_ptr<ObjectServer> createSharedObjectServer(SimServerOptions options = {});
