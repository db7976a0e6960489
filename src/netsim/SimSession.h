#pragma once

#include "NetworkStore.h"
#include "ObjectServer.h"
#include "PlatformError.h"
#include "SimFaultsImpl.h"
#include "SimObjectServer.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <map>
#include <memory>

class DriveHost;
struct DriveInputWrite;

// What the simulated server shares with every object it hands out: its settings, its
// fault table and the open network sessions. Objects keep it alive, so a handle that
// outlives the server fails cleanly instead of dangling.
struct SimCore : std::enable_shared_from_this<SimCore>
{
    SimServerOptions options;
    QPointer<ObjectServer> server;
    SimFaultsImpl faults;

    bool open = false;
    bool remote = false;
    bool singleUser = true;
    qint32 flags = 0;
    QString activeInterface;

    // Sessions by database path: every handle of one network shares one connection.
    std::map<QString, std::weak_ptr<class NetworkSession>> sessions;
    // Connections by database path, kept while the drives still use one.
    std::map<QString, std::weak_ptr<NetworkStore>> stores;
    std::shared_ptr<NetworkStore> serverStore;
    // Where the running drives are; made on first use.
    std::unique_ptr<DriveHost> driveHost;

    ~SimCore();
    DriveHost &drives();
    std::shared_ptr<NetworkStore> store(const QString &path);

    void requireOpen() const;
    std::shared_ptr<NetworkSession> session(const QString &path);
};

// One open network database in this server, with the running drives of its devices
// and the update tags that the client gave its variables.
class NetworkSession : public std::enable_shared_from_this<NetworkSession>
{
public:
    NetworkSession(std::shared_ptr<SimCore> core, std::shared_ptr<NetworkStore> store);
    ~NetworkSession();

    SimCore &core() { return *m_core; }
    NetworkStore &store() { return *m_store; }
    SqliteDb &db() { return m_store->db(); }

    // Keeps the failure as the system's last error, then throws it.
    [[noreturn]] void raise(qint32 number, const QString &description);
    const PlatformError *lastError() const { return m_lastError.get(); }
    void remember(const PlatformError &error);

    // System settings kept for the session.
    QSet<qint64> openSystems;
    bool groupingFlag = false;
    qint32 secondSetting = 0;
    qint32 numericSetting = 0;

    // The client's transaction, from StartTransaction to its commit or cancel.
    void startTransaction();
    void commitTransaction();
    void cancelTransaction();

    // "Subsystem/Device" of a device, as fault injection names it.
    QString devicePath(qint64 deviceId);
    // Throws the injected failure for the call on the device, if any.
    void checkFault(qint64 deviceId, SimFaults::Call call);
    // Throws the injected failure for a call that belongs to no device, if any.
    void checkServerFault(SimFaults::Call call);

    // Whether the device runs a drive that has the variable; the database says so,
    // without asking the drive.
    bool isDrive(qint64 deviceId);
    bool isDriveVariable(qint64 deviceId, const QString &variable);
    // The running drive's variables, its record and its reset, through the drive host.
    QString readDrive(qint64 deviceId, const QString &variable);
    void writeDrive(qint64 deviceId, const QString &variable, const QString &text);
    void refreshDrive(qint64 deviceId);
    void resetDrive(qint64 deviceId);

    qint32 updateTag(qint64 deviceId, const QString &variable) const;
    void setUpdateTag(qint64 deviceId, const QString &variable, qint32 tag);
    // Reports a variable's new value through the event loop when it has a tag.
    void variableChanged(qint64 deviceId, const QString &variable, const QString &value);
    qint32 inputWriteTag(qint64 deviceId) const { return m_inputTags.value(deviceId, 0); }
    void setInputWriteTag(qint64 deviceId, qint32 tag);
    // Reports a write of the device's input when the device has an input-write tag.
    void inputWritten(const DriveInputWrite &write, bool own);
    // Queues the parameterless notification.
    void systemChanged();

private:
    // Runs a drive-host call; a failure becomes the last error too.
    template <typename Call>
    auto viaHost(Call &&call) -> decltype(call(std::declval<DriveHost &>()));
    // The call faults this network's database keeps, read again when it changed.
    SimFaultsImpl &storedFaults();

    std::shared_ptr<SimCore> m_core;
    std::shared_ptr<NetworkStore> m_store;
    // After the store: goes first, rolling back what was not committed.
    std::unique_ptr<Transaction> m_transaction;
    std::unique_ptr<PlatformError> m_lastError;
    QHash<qint64, QString> m_devicePaths;
    // Drive family of each device asked about: 0 none, 1 RZT, 2 QX.
    QHash<qint64, int> m_families;
    QHash<QPair<qint64, QString>, qint32> m_tags;
    QHash<qint64, qint32> m_inputTags;
    SimFaultsImpl m_storedFaults;
    QList<NetworkStore::StoredFault> m_storedFaultList;
    qint64 m_faultsVersion = -1;
    quint32 m_faultsCheckedAt = 0;
    static constexpr quint32 kFaultsRecheckMs = 100;
};

// Maximum send time text "D H:M:S:MS" in milliseconds; false for another text.
bool parseElapsedTime(const QString &text, qint64 &milliseconds);
QString formatElapsedTime(qint64 milliseconds);
