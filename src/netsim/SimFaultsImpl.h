#pragma once

#include "SimFaults.h"

#include <QHash>
#include <QList>

#include <functional>

// The fault table of one simulated server: checked by every device call, consulted
// when a drive starts.
class SimFaultsImpl final : public SimFaults
{
public:
    void failCall(const QString &devicePath, Call call, qint32 number, const QString &description,
                  int times = -1) override;
    void failCallAfter(const QString &devicePath, Call call, int skip, qint32 number,
                       const QString &description, int times = -1) override;
    void setDriveFault(const QString &devicePath, DriveFault fault) override;
    void tripDrive(const QString &devicePath, int alarmBit = 8) override;
    void clear(const QString &devicePath = QString()) override;

    bool isEmpty() const { return m_calls.isEmpty() && m_drives.isEmpty(); }
    // Throws the injected failure when one is armed for the call on the device.
    void check(const QString &devicePath, Call call);
    DriveFault driveFault(const QString &devicePath) const
    {
        return m_drives.value(devicePath, DriveFault::None);
    }

    // Told when a drive fault changes, so that running drives follow it.
    std::function<void(const QString &devicePath, DriveFault fault)> driveFaultChanged;
    std::function<void(const QString &devicePath, int alarmBit)> driveTripped;

private:
    struct CallFault
    {
        Call call;
        qint32 number;
        QString description;
        int remaining;
        int skip = 0;
    };
    QHash<QString, QList<CallFault>> m_calls;
    QHash<QString, DriveFault> m_drives;
};
