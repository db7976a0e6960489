#pragma once

#include "SimFaults.h"

#include <QHashFunctions>
#include <QObject>
#include <QString>

// A variable of a device of a network: what a tag is kept for.
struct DriveVariable
{
    QString network;
    qint64 deviceId = 0;
    QString variable;
    bool operator==(const DriveVariable &) const = default;
    friend size_t qHash(const DriveVariable &key, size_t seed = 0)
    {
        return qHashMulti(seed, key.network, key.deviceId, key.variable);
    }
};

// Who wrote an input: the program name the system gives the writer's process (never
// one the writer sends) and its connection's unique name; both empty when unknown.
struct InputWriter
{
    QString program;
    QString sender;
};

// One write of a drive's input, as every client that watches the device hears of it.
struct DriveInputWrite
{
    QString network;
    qint64 deviceId = 0;
    QString variable;
    QString text;
    InputWriter writer;
};

// The name of the program file a process runs (its own name only where that cannot be
// read); empty when neither can be read.
QString programOfProcess(qint64 pid);

// Where the running drives of the simulated network live, as one client sees them:
// in this process (tests, on the virtual clock) or in the network service that every
// program of the session shares. Networks are named by their database file, devices
// by their id in it. Every call may throw PlatformError.
class DriveHost : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~DriveHost() override = default;

    virtual QString read(const QString &network, qint64 deviceId, const QString &variable) = 0;
    virtual void write(const QString &network, qint64 deviceId, const QString &variable,
                       const QString &text) = 0;
    // This client's tag of a drive variable; 0 takes it away. Updates arrive as
    // variableUpdated() through the event loop, never for a tag taken away.
    virtual void setUpdateTag(const QString &network, qint64 deviceId, const QString &variable,
                              qint32 tag) = 0;
    // While on, every write of an input of the device, by any client, arrives as
    // inputWritten() through the event loop; this client's own writes too.
    virtual void watchInputWrites(const QString &network, qint64 deviceId, bool on) = 0;
    // The sender name that this client's own writes carry.
    virtual QString clientName() const = 0;
    // The device's record changed (state, heartbeat): a running drive follows it.
    virtual void refresh(const QString &network, qint64 deviceId) = 0;
    virtual void reset(const QString &network, qint64 deviceId) = 0;

    // Drive faults for a device path, of one network or (network empty) of all.
    virtual void setDriveFault(const QString &network, const QString &devicePath,
                               SimFaults::DriveFault fault) = 0;
    virtual void clearDriveFaults(const QString &network, const QString &devicePath) = 0;
    virtual void trip(const QString &network, const QString &devicePath, int alarmBit) = 0;

    // How often the drives lost their working memory since this host was made: the
    // network service ended and another one started, as in a power cycle.
    quint64 restarts() const { return m_restarts; }

Q_SIGNALS:
    void variableUpdated(qint32 tag, const QString &value);
    void inputWritten(const DriveInputWrite &write);

protected:
    void noteRestart() { ++m_restarts; }

private:
    quint64 m_restarts = 0;
};
