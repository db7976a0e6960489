#pragma once

#include "DriveHost.h"
#include "SimFaults.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class NetworkStore;
class PlatformError;
class SimulatedDrive;

// The running simulated drives of every network opened through it, keyed by network
// file and device. A drive starts from the stored copy in the network's database on
// first use, keeps its working state while clients come and go, and writes its
// stored copy back on a store command. The same engine runs in-process on the
// virtual clock (tests) and behind the network service that every program shares.
class DriveEngine : public QObject
{
    Q_OBJECT

public:
    // Opens the database of a network file. An in-process engine is handed the
    // client's own connection, so that a store inside its transaction cannot wait
    // for itself.
    using StoreOpener = std::function<std::shared_ptr<NetworkStore>(const QString &file)>;

    DriveEngine(StoreOpener opener, int answerDelayMs, QObject *parent = nullptr);
    ~DriveEngine() override;

    // The device's drive, started on first use; null for a device that is no drive.
    // Throws PlatformError for a device that does not exist.
    SimulatedDrive *drive(const QString &network, qint64 deviceId);
    // The device's drive only when it runs already.
    SimulatedDrive *runningDrive(const QString &network, qint64 deviceId) const;

    // What a client does with a drive's variables; throw PlatformError (4001 for a
    // device without a drive or a variable it does not have).
    QString read(const QString &network, qint64 deviceId, const QString &variable);
    // A write that the drive took is reported as inputWritten() with its writer.
    void write(const QString &network, qint64 deviceId, const QString &variable,
               const QString &text, const InputWriter &writer = {});
    // The device's record changed: a running drive takes its online state and
    // heartbeat from the database again.
    void refresh(const QString &network, qint64 deviceId);
    // Device reset: starts the drive when needed, resets it, then refreshes it.
    void reset(const QString &network, qint64 deviceId);

    // Drive faults for a device path ("Subsystem/Device") of one network, or of
    // every network when `network` is empty; a fault kept in a network's database
    // applies too, and takes effect as soon as the database changes.
    void setDriveFault(const QString &network, const QString &devicePath,
                       SimFaults::DriveFault fault);
    void clearDriveFaults(const QString &network, const QString &devicePath);
    qsizetype faultsForEveryNetwork() const { return m_faults.size(); }
    // Trips the drive of a device path; throws ItemNotFound when the network has no
    // drive there.
    void trip(const QString &network, const QString &devicePath, int alarmBit);

    struct Running
    {
        QString network;
        qint64 deviceId = 0;
        QString devicePath;
        SimulatedDrive *drive = nullptr;
    };
    QList<Running> runningDrives() const;
    bool anyMotorRunning() const;
    // The device of a path in a network, or 0.
    qint64 findDevice(const QString &network, const QString &devicePath);
    NetworkStore &store(const QString &network);
    // A drive's stored copy as the database holds it.
    QMap<int, qint32> storedParameters(const QString &network, qint64 deviceId);

Q_SIGNALS:
    // An output of a running drive changed (or was resent by its heartbeat).
    void valueChanged(const QString &network, qint64 deviceId, const QString &variable,
                      const QString &value);
    void inputWritten(const DriveInputWrite &write);
    // A store command did not reach the database; the drive took its copy back.
    void storeFailed(const QString &network, qint64 deviceId, const PlatformError &error);

private:
    struct Network;
    Network &network(const QString &file);
    QString devicePath(Network &net, qint64 deviceId);
    // Another connection committed to the network's database (the data version
    // changed): its stored faults and its running drives' device records apply now.
    void followDatabase(Network &net);
    void applyDeviceRecord(Network &net, qint64 deviceId, SimulatedDrive &drive);
    SimFaults::DriveFault driveFault(Network &net, const QString &devicePath) const;
    void applyFaults(Network &net);
    void persist(Network &net, qint64 deviceId);

    StoreOpener m_opener;
    int m_answerDelayMs;
    // Faults armed for every network, by device path.
    QHash<QString, SimFaults::DriveFault> m_faults;
    std::map<QString, std::unique_ptr<Network>> m_networks;
};
