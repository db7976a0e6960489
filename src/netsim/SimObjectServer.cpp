// The control of the simulated server: opens the networks folder, hands out the
// networks and network interfaces, and carries the fault table.

#include "SimObjectServer.h"

#include "DriveHost.h"
#include "Prompt.h"
#include "SimComponentApps.h"
#include "SimNetwork.h"
#include "SimNetworkInterfaces.h"

#include <QDir>
#include <QStandardPaths>

namespace SimObjects {
namespace {

// Presents the simulated network as one ObjectServer and gives callers a way to its faults and
// drives. Its state sits in a shared SimCore, which networks and sessions use as well, so the core
// can outlive the server object. A caller runs Open first, since Networks, NetworkInterfaces and
// componentApps go through requireOpen. Changes in the fault table travel the other way: callbacks
// set in the constructor pass them on to the running drives, and the destructor takes them off
// again.
const QString kVersion = QStringLiteral("3.20.45");

class SimObjectServer final : public ObjectServer
{
public:
    explicit SimObjectServer(const SimServerOptions &options)
        : m_core(std::make_shared<SimCore>())
    {
        m_core->options = options;
        if (m_core->options.networksFolder.isEmpty())
            m_core->options.networksFolder = networksFolder();
        m_core->server = this;
        // The callbacks are stored inside the core they need, so a shared pointer caught here
        // would keep the core alive for good. The weak one lets it go, and a failed lock turns a
        // late call into nothing.
        const std::weak_ptr<SimCore> weak = m_core;
        m_core->faults.driveFaultChanged = [weak](const QString &path,
                                                  SimFaults::DriveFault fault) {
            auto core = weak.lock();
            if (!core)
                return;
            try {
                if (fault == SimFaults::DriveFault::None)
                    core->drives().clearDriveFaults(QString(), path);
                else
                    core->drives().setDriveFault(QString(), path, fault);
            } catch (const PlatformError &) {
                // Drives that cannot be reached take the fault when they start.
            }
        };
        m_core->faults.driveTripped = [weak](const QString &path, int alarmBit) {
            auto core = weak.lock();
            if (!core)
                return;
            // The sessions are weak entries keyed by file, so those that have ended are passed
            // over. The try stands inside the loop, so a failure in one network does not keep the
            // trip from the next.
            for (auto &[file, entry] : core->sessions) {
                if (auto session = entry.lock()) {
                    try {
                        if (session->isDrive(session->store().findDevice(path).value_or(0)))
                            core->drives().trip(file, path, alarmBit);
                    } catch (const PlatformError &) {
                        // A path that names nothing here trips nothing.
                    }
                }
            }
        };
    }
    // Objects handed out earlier may still hold the core, so the raw back pointer and the
    // callbacks are cleared before this server goes.
    ~SimObjectServer() override
    {
        m_core->faults.driveFaultChanged = nullptr;
        m_core->faults.driveTripped = nullptr;
        m_core->server = nullptr;
    }

    SimFaults &faults() { return m_core->faults; }
    DriveHost &drives() { return m_core->drives(); }

    bool remoteFlag() const override { return m_core->remote; }
    void setRemoteFlag(bool remote) override { m_core->remote = remote; }
    bool IsOpen() const override { return m_core->open; }
    void Open() override
    {
        checkServerCall(*m_core, SimFaults::Call::ServerOpen);
        if (!QDir().mkpath(m_core->options.networksFolder))
            throw PlatformError(SimError::DatabaseFailure,
                                QStringLiteral("Cannot reach the networks folder %1.")
                                    .arg(m_core->options.networksFolder));
        m_core->open = true;
    }
    void Close() override { m_core->open = false; }
    bool SingleUserMode() const override { return m_core->singleUser; }
    void setSingleUserMode(bool on) override { m_core->singleUser = on; }
    qint32 Flags() const override { return m_core->flags; }
    void setFlags(qint32 flags) override { m_core->flags = flags; }

    Ref<Collection<NetworkInterface>> NetworkInterfaces() const override
    {
        m_core->requireOpen();
        return makeNetworkInterfaces();
    }
    Ref<NetworkInterface> ActiveRemoteNI() const override
    {
        if (m_core->activeInterface.isEmpty())
            throw PlatformError(SimError::ItemNotFound,
                                QStringLiteral("No remote network interface is active."));
        return std::make_shared<SimNetworkInterface>(m_core->activeInterface);
    }
    void setActiveRemoteNI(const Ref<NetworkInterface> &ni) override
    {
        // The cast refuses null as well as other interface classes. Just the name is kept, and
        // ActiveRemoteNI makes a new object from it.
        if (!std::dynamic_pointer_cast<SimNetworkInterface>(ni))
            throw PlatformError(SimError::InvalidArgument,
                                QStringLiteral("That is no network interface of this server."));
        m_core->activeInterface = ni->name();
    }

    Ref<Collection<Network>> Networks() const override
    {
        m_core->requireOpen();
        return makeNetworks(m_core);
    }
    Ref<ComponentAppCollection> componentApps() const override
    {
        m_core->requireOpen();
        // The store for server-wide applications is opened on first use and kept in the core for
        // later calls. Owner kind 1 with id 0 then stands for the server itself.
        if (!m_core->serverStore)
            m_core->serverStore = NetworkStore::openServerStore(m_core->options.networksFolder);
        const Session session = m_core->session(m_core->serverStore->path());
        return makeComponentApps(session, 1, 0, Ref<PlatformObject>());
    }

    QString Version() const override { return kVersion; }
    void AboutBox() override
    {
        Prompt::Message message;
        message.title = QStringLiteral("About Tarvos Object Server");
        message.text = QStringLiteral("Tarvos Object Server\nVersion ") + kVersion +
                       QStringLiteral("\n\nSimulated control network; networks in ") +
                       QDir::toNativeSeparators(m_core->options.networksFolder);
        message.icon = Prompt::Icon::Information;
        Prompt::current().showMessage(message);
    }

private:
    std::shared_ptr<SimCore> m_core;
};

} // namespace
} // namespace SimObjects

QString networksFolder()
{
    const QByteArray fromEnvironment = qgetenv("TARVOS_NETWORKS_DIR");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    // Without a data location the home folder is the base. A base of /srv/data gives
    // /srv/data/Tarvos/networks.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir(base).filePath(QStringLiteral("Tarvos/networks"));
}

std::unique_ptr<ObjectServer> createSimulatedObjectServer(const SimServerOptions &options)
{
    return std::make_unique<SimObjects::SimObjectServer>(options);
}

// The pointer leads into the server's core, so it must not be used once that core is gone.
SimFaults *simFaultsOf(ObjectServer &server)
{
    if (auto *simulated = dynamic_cast<SimObjects::SimObjectServer *>(&server))
        return &simulated->faults();
    return nullptr;
}

DriveHost *simDrivesOf(ObjectServer &server)
{
    if (auto *simulated = dynamic_cast<SimObjects::SimObjectServer *>(&server))
        return &simulated->drives();
    return nullptr;
}

quint64 driveRestartsOf(ObjectServer &server)
{
    const DriveHost *host = simDrivesOf(server);
    return host ? host->restarts() : 0;
}
