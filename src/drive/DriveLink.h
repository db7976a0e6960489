#pragma once

#include "DriveContext.h"
#include "Failure.h"
#include "ParameterExchange.h"

#include <QString>
#include <QStringList>

#include <memory>

class ActivityReport;
class ObjectServer;

// A drive reached as a director names it: the network by name, the drive's functional
// block by its object path (only the last three components, subsystem/device/block,
// are looked up, as the plug-in does). Holds the drive's preset variables and runs
// the drive window's parameter exchange on them. Reads and writes nothing else.
class DriveLink
{
public:
    // Opens the object server (locally, when it is not open yet), the network and its
    // first system, and finds the drive. Throws DriveLinkError with a message for the
    // operator when any step fails.
    DriveLink(ObjectServer &server, const QString &networkName, const QString &objectPath,
              ActivityReport &log);
    ~DriveLink();

    bool isQX() const { return m_context.bQXDrive; }
    QString family() const;
    QString programId() const { return m_programId; }
    ParameterExchange &exchange() { return *m_exchange; }
    Ref<AppDevice> device() const { return m_context.oDevice; }
    // What nvoParamResp holds now; throws PlatformError when it cannot be read.
    QString responseText() const { return requireObject(m_context.oNvoParamResp)->value(); }
    // The drive's variable `name`: where the drive window finds its variables by the
    // family rule, else among the block's own (a QX drive keeps some there). Throws
    // PlatformError when neither has it.
    Ref<NetworkVariable> variable(const QString &name) const;
    // The drive's status word nvoDrvStatus; throws PlatformError when it cannot be read.
    QString statusText() const;
    // The block's path as the network names it: network, system, subsystem, device and
    // block, whatever network part the object path was given with.
    QString canonicalPath() const { return m_canonicalPath; }

private:
    DriveContext m_context;
    Ref<Network> m_network;
    Ref<NetSystem> m_system;
    QString m_programId;
    QString m_canonicalPath;
    mutable Ref<NetworkVariable> m_status;
    std::unique_ptr<ParameterExchange> m_exchange;
};

class DriveLinkError : public Failure
{
public:
    using Failure::Failure;
};

// The object paths of the drives of a network, "Network/System/Subsystem/Device/Block"
// (the drive's first functional block), in the order of the network's subsystems and
// devices; only below `subsystem` when it is given. Throws DriveLinkError.
QStringList ListDrivePaths(ObjectServer &server, const QString &networkName,
                           const QString &subsystem = QString());

// The file of a drive in a folder of backups: its path below the network's system,
// each name encoded so that no two paths share a file ("Demo/System/Drives/RZT1/VSD"
// gives "Drives_RZT1_VSD.txt").
QString DriveFileName(const QString &canonicalPath);
