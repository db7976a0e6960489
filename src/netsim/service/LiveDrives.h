#pragma once

#include "LiveDriveAccess.h"
#include "NetworkServiceClient.h"

// The running drives of the network service, for tarvos-netdb: plain calls on the
// session bus, which starts the service on the first one. No object of its own is
// put on the bus, so a tool that ends leaves nothing behind in the service.
class LiveDrives final : public LiveDriveAccess
{
public:
    // `networksFolder` is the tool's: the service must keep the networks of the same
    // folder, or the names would mean other networks.
    LiveDrives(const QDBusConnection &connection, const QString &networksFolder);

    LiveDriveState driveState(const QString &network, const QString &devicePath) override;
    QList<RunningDrive> runningDrives() override;
    void trip(const QString &network, const QString &devicePath, int alarmBit) override;
    bool followDevice(const QString &network, qint64 deviceId) override;

    // The factory that tarvos-netdb is given: the session bus, reached only when a live
    // command runs.
    static LiveDriveAccessFactory sessionFactory();

private:
    void checkFolder();
    bool sameFolder();

    NetworkServiceClient m_client;
    QString m_folder;
    QString m_serviceFolder;
    bool m_folderChecked = false;
};
