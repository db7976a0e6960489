#pragma once

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>

// What an instructor's tool sees of a drive that runs in the network service.
struct LiveDriveState
{
    // "RZT" or "QX".
    QString family;
    bool online = false;
    bool running = false;
    bool tripped = false;
    bool adapting = false;
    // Percent of the maximum frequency; negative in reverse.
    double output = 0.0;
    // The six bit words in the drive window's order: nvoDrvStatus, nvoStatusword,
    // nvoAlarmword, nvoWarning1 (nvoWarning on QX), nvoWarning2, nvoDigitlInput.
    std::array<quint16, 6> words{};
    struct Difference
    {
        int parameter = 0;
        qint32 working = 0;
        qint32 stored = 0;
    };
    // Working parameters that differ from the stored copy, by parameter number.
    QList<Difference> differences;
    // The receive time-out: parameters 803 (seconds, 0 off) and 804 (what the drive
    // does then), and whether no input arrived for that long.
    qint32 receiveTime = 0;
    qint32 timeoutFunction = 0;
    bool timedOut = false;
};

struct RunningDrive
{
    QString network;
    QString devicePath;
};

// The running drives as tarvos-netdb reaches them. The network library has no bus of
// its own; the program hands the tool the client of the network service. Every call
// throws PlatformError with a reason a person can act on.
class LiveDriveAccess
{
public:
    virtual ~LiveDriveAccess() = default;
    // Starts the drive from its stored copy when it did not run yet.
    virtual LiveDriveState driveState(const QString &network, const QString &devicePath) = 0;
    virtual QList<RunningDrive> runningDrives() = 0;
    // Trips the drive as an outside fault would, with `alarmBit` (0..15) of its
    // alarm word set.
    virtual void trip(const QString &network, const QString &devicePath, int alarmBit) = 0;
    // The device's record changed in the database: a running drive takes its state
    // from it now. False when no service of this folder runs, so no drive runs either.
    virtual bool followDevice(const QString &network, qint64 deviceId) = 0;
};

// Makes the access for the tool's networks folder, when a live command needs it.
using LiveDriveAccessFactory =
    std::function<std::unique_ptr<LiveDriveAccess>(const QString &networksFolder)>;
