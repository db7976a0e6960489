/*
 * Runs simulated drives for the devices of network database files. A call that names a file mostly
 * goes through network(), which opens the file at first use, reopens it when it was replaced, and
 * takes up what other programs changed in it. drive() starts a device's drive when it is first
 * asked for, from the stored parameters, the armed fault and the device's record. From then on the
 * drive's signals carry its values out and its stored parameters back into the database through
 * persist(). Failures are thrown as PlatformError, except in persist(), which reports them with
 * storeFailed().
 */
#include "DriveEngine.h"

#include "NetworkStore.h"
#include "PlatformError.h"
#include "PlatformObjects.h"
#include "SimErrors.h"
#include "SimSession.h"
#include "SimulatedDrive.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <sys/stat.h>

// What is kept for one open database file. Members are destroyed in reverse order, so the anchor,
// declared last, deletes the drives while the store and the maps still exist; keep it last.
struct DriveEngine::Network
{
    QString file;
    std::shared_ptr<NetworkStore> store;
    // Plain pointers that own nothing: the drives go with the anchor.
    std::map<qint64, SimulatedDrive *> drives;
    // Devices whose template is of no drive family, remembered so that drive() need not query the
    // database for them again.
    QSet<qint64> noDrive;
    // Filled by devicePath(). drive() calls that before it starts a drive, so the path of a
    // running drive is found here.
    QHash<qint64, QString> paths;
    // Faults armed for this network only, and those its database keeps.
    QHash<QString, SimFaults::DriveFault> faults;
    QHash<QString, SimFaults::DriveFault> storedFaults;
    // The database's data version when its faults were last read; -1: never.
    qint64 faultsVersion = -1;
    // The file's device and inode when it was opened.
    QByteArray identity;
    // Drives are children of this anchor.
    std::unique_ptr<QObject> anchor = std::make_unique<QObject>();
};

namespace {

// Device and inode joined as "2049:131", or empty when the file cannot be examined. A file put in
// the place of another under the same name normally gets another inode, which network() notices.
QByteArray fileIdentity(const QString &file)
{
    struct stat status;
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return {};
    return QByteArray::number(quint64(status.st_dev)) + ':' +
           QByteArray::number(quint64(status.st_ino));
}

struct DeviceRow
{
    qint16 state = 0;
    bool commissioned = false;
    qint64 templateId = 0;
};

// Throws when the device has no row, so a caller that goes on has a device that existed at the
// time of the query.
DeviceRow readDevice(SqliteDb &db, qint64 deviceId)
{
    Query query(db, "SELECT state, commissioned, template_id FROM devices WHERE id = ?1");
    query.bind(1, deviceId);
    if (!query.next())
        throw PlatformError(SimError::ItemNotFound, QStringLiteral("The device no longer exists."));
    return {qint16(query.integer(0)), query.integer(1) != 0, query.integer(2)};
}

// Stricter than isReachable(): a commissioned device in another configured state can be reachable
// without being online.
bool isOnline(const DeviceRow &device)
{
    return device.commissioned && device.state == DeviceState::ConfiguredOnline;
}

// Whether the device takes part in the network at all, as the object server decides it.
bool isReachable(const DeviceRow &device)
{
    return device.commissioned && device.state != DeviceState::Unconfigured &&
           device.state != DeviceState::Applicationless;
}

// The heartbeat is the device's maximum send time property (type 0:49); 0 when unset.
int maxSendTime(SqliteDb &db, qint64 deviceId, qint64 templateId)
{
    // The LEFT JOIN keeps the property when the device has no value of its own; v.value is then
    // null and the template's default is used.
    Query query(db, "SELECT p.id, p.default_value, v.value FROM properties p "
                    "LEFT JOIN property_values v ON v.property_id = p.id AND v.device_id = ?2 "
                    "WHERE p.template_id = ?1 AND p.scope = 0 AND p.type_index = 49 "
                    "ORDER BY p.id LIMIT 1");
    query.bind(1, templateId).bind(2, deviceId);
    qint64 milliseconds = 0;
    // Text that does not parse counts as unset. The result is capped, not wrapped: 3000000000 ms
    // becomes 2147483647.
    if (query.next() &&
        parseElapsedTime(query.isNull(2) ? query.text(1) : query.text(2), milliseconds))
        return int(qMin<qint64>(milliseconds, INT_MAX));
    return 0;
}

// Puts the drive fault on a running drive; a new fault replaces the one before.
void applyFault(SimulatedDrive &drive, SimFaults::DriveFault fault)
{
    using Answer = SimulatedDrive::AnswerFault;
    using Write = SimulatedDrive::WriteFault;
    // Clearing first is what makes None work as "no fault", and it keeps an earlier answer fault
    // from staying on beside a new write fault.
    drive.clearFaults();
    switch (fault) {
    case SimFaults::DriveFault::NoAnswer:
        drive.injectAnswerFault(Answer::NoAnswer);
        break;
    case SimFaults::DriveFault::WrongIndex:
        drive.injectAnswerFault(Answer::WrongIndex);
        break;
    case SimFaults::DriveFault::Garbage:
        drive.injectAnswerFault(Answer::Garbage);
        break;
    case SimFaults::DriveFault::IgnoreWrite:
        drive.injectWriteFault(Write::Ignore);
        break;
    case SimFaults::DriveFault::Clamp:
        drive.injectWriteFault(Write::Clamp);
        break;
    case SimFaults::DriveFault::IgnoreStore:
        drive.injectWriteFault(Write::IgnoreStore);
        break;
    case SimFaults::DriveFault::None:
        break;
    }
}

// Gives an empty map for a device that has stored nothing, which drive() takes as a reason not to
// restore.
QMap<int, qint32> readStored(SqliteDb &db, qint64 deviceId)
{
    QMap<int, qint32> stored;
    Query query(db, "SELECT parameter, value FROM drive_memory WHERE device_id = ?1");
    query.bind(1, deviceId);
    while (query.next())
        stored.insert(int(query.integer(0)), qint32(query.integer(1)));
    return stored;
}

} // namespace

// Opens nothing yet: the opener is kept and runs when a file is first named.
DriveEngine::DriveEngine(StoreOpener opener, int answerDelayMs, QObject *parent)
    : QObject(parent)
    , m_opener(std::move(opener))
    , m_answerDelayMs(answerDelayMs)
{
}

// Defined here because deleting a Network needs its complete type, which this file gives.
DriveEngine::~DriveEngine() = default;

// The reference, and the drives reached through it, last until a later call finds the file
// replaced and drops the network. Fetch them anew for each request rather than keeping them.
DriveEngine::Network &DriveEngine::network(const QString &file)
{
    auto found = m_networks.find(file);
    // A network deleted and made again under its name is another network: device ids
    // name other devices there, so the old one's drives must not answer for them.
    const QByteArray identity = fileIdentity(file);
    // A file that is gone gives an empty identity, which also differs from the one noted, so the
    // network is dropped then too.
    if (found != m_networks.end() && found->second->identity != identity) {
        m_networks.erase(found);
        found = m_networks.end();
    }
    if (found == m_networks.end()) {
        auto net = std::make_unique<Network>();
        net->file = file;
        // The network enters the map only after this has succeeded; an opener that throws leaves
        // no half-made entry behind.
        net->store = m_opener(file);
        // Taken before the file was opened: if it was replaced in between, the next call sees
        // another identity and opens it again.
        net->identity = identity;
        found = m_networks.emplace(file, std::move(net)).first;
    }
    Network &net = *found->second;
    followDatabase(net);
    return net;
}

NetworkStore &DriveEngine::store(const QString &file)
{
    return *network(file).store;
}

void DriveEngine::followDatabase(Network &net)
{
    // Another connection's commit changes the data version: a fault armed or cleared
    // with the network tool meanwhile takes effect now.
    qint64 version = 0;
    {
        // SQLite changes this number for commits of other connections, not for those of this one.
        // What this connection writes to a device's record is therefore taken up through
        // refresh(). The inner block ends the query before the next ones run.
        Query query(net.store->db(), "PRAGMA data_version");
        if (query.next())
            version = query.integer(0);
    }
    // The usual way out, which keeps the check cheap enough to run at each network() call.
    if (version == net.faultsVersion)
        return;
    net.faultsVersion = version;
    // A device set offline or decommissioned by another program (tarvos-netdb) stops
    // its drive here, as the window's device management does.
    for (const auto &[deviceId, drive] : net.drives) {
        // Caught drive by drive, so that one deleted device does not keep the others from being
        // brought up to date.
        try {
            applyDeviceRecord(net, deviceId, *drive);
        } catch (const PlatformError &) {
            // A device deleted meanwhile: its drive answers nothing more.
            drive->setCommissioned(false);
            drive->setOnline(false);
        }
    }
    QHash<QString, SimFaults::DriveFault> stored;
    for (const NetworkStore::StoredFault &fault : net.store->faults()) {
        SimFaults::DriveFault driveFault;
        // "drive:" is six characters long, so mid(6) is the fault's name. Stored faults for other
        // calls, and names that are not known, are passed over.
        if (fault.call.startsWith(QStringLiteral("drive:")) &&
            SimFaults::driveFaultFromName(fault.call.mid(6), driveFault))
            stored.insert(fault.devicePath, driveFault);
    }
    // The data version also moves for commits that have nothing to do with faults; the drives then
    // keep the faults they have.
    if (stored == net.storedFaults)
        return;
    net.storedFaults = stored;
    applyFaults(net);
}

// An entry of None counts as found, so it hides a fault further down the order: None set for this
// network keeps a stored NoAnswer from taking effect until clearDriveFaults() removes the entry.
SimFaults::DriveFault DriveEngine::driveFault(Network &net, const QString &path) const
{
    // The most particular one wins: this network's, every network's, the stored one.
    if (auto found = net.faults.constFind(path); found != net.faults.constEnd())
        return found.value();
    if (auto found = m_faults.constFind(path); found != m_faults.constEnd())
        return found.value();
    return net.storedFaults.value(path, SimFaults::DriveFault::None);
}

void DriveEngine::applyFaults(Network &net)
{
    // Goes over the running drives only; one started later gets its fault in drive().
    for (auto &[deviceId, drive] : net.drives)
        applyFault(*drive, driveFault(net, devicePath(net, deviceId)));
}

// Asks the store once per device and then answers from net.paths. A device that cannot be found is
// not remembered, so the next call asks again.
QString DriveEngine::devicePath(Network &net, qint64 deviceId)
{
    auto found = net.paths.constFind(deviceId);
    if (found != net.paths.constEnd())
        return found.value();
    const std::optional<QString> path = net.store->devicePath(deviceId);
    if (!path)
        throw PlatformError(SimError::ItemNotFound, QStringLiteral("The device no longer exists."));
    net.paths.insert(deviceId, *path);
    return *path;
}

// Just looks: unlike drive() it opens no network, starts no drive and does not check the database
// for changes.
SimulatedDrive *DriveEngine::runningDrive(const QString &file, qint64 deviceId) const
{
    auto net = m_networks.find(file);
    if (net == m_networks.end())
        return nullptr;
    auto found = net->second->drives.find(deviceId);
    return found == net->second->drives.end() ? nullptr : found->second;
}

// Gives the running drive or starts one. Null means that the device runs no drive; a device
// missing from the database throws instead. The engine keeps ownership.
SimulatedDrive *DriveEngine::drive(const QString &file, qint64 deviceId)
{
    Network &net = network(file);
    // findDevice() gives 0 for an unknown path, which ends here as "no drive".
    if (deviceId <= 0 || net.noDrive.contains(deviceId))
        return nullptr;
    auto found = net.drives.find(deviceId);
    if (found != net.drives.end())
        return found->second;

    SqliteDb &db = net.store->db();
    const DeviceRow device = readDevice(db, deviceId);
    QString family;
    {
        Query query(db, "SELECT family FROM templates WHERE id = ?1");
        query.bind(1, device.templateId);
        if (query.next())
            family = query.text(0);
    }
    // A template that is not found leaves the family empty and is treated like one without a
    // drive.
    if (family != QStringLiteral("RZT") && family != QStringLiteral("QX")) {
        net.noDrive.insert(deviceId);
        return nullptr;
    }
    // Before the drive is made, so that a failure here leaves nothing behind.
    const QString path = devicePath(net, deviceId);

    auto *drive = new SimulatedDrive(family == QStringLiteral("QX") ? SimulatedDrive::Family::QX
                                                                    : SimulatedDrive::Family::RZT,
                                     net.anchor.get());
    drive->setAnswerDelay(m_answerDelayMs);
    const QMap<int, qint32> stored = readStored(db, deviceId);
    // Without a stored copy the drive keeps the values it was made with.
    if (!stored.isEmpty())
        drive->restoreNonVolatile(stored);
    net.drives.emplace(deviceId, drive);

    // Connected after the restore, so that loading the stored copy cannot set off persist() and
    // write it straight back.
    QObject::connect(drive, &SimulatedDrive::valueChanged, this,
                     [this, file, deviceId](const QString &name, const QString &value) {
                         Q_EMIT valueChanged(file, deviceId, name, value);
                     });
    // Captures the file name, not the Network, and looks it up when the signal comes: the entry
    // may have been replaced by then.
    QObject::connect(drive, &SimulatedDrive::nonVolatileChanged, this, [this, file, deviceId] {
        auto found = m_networks.find(file);
        if (found != m_networks.end())
            persist(*found->second, deviceId);
    });

    applyFault(*drive, driveFault(net, path));
    // After the fault, so the drive already has it when the record puts it online.
    applyDeviceRecord(net, deviceId, *drive);
    return drive;
}

namespace {

// Turns drive()'s null into an error for calls that make no sense without a drive; reset() accepts
// the null instead.
SimulatedDrive &requireDrive(SimulatedDrive *drive)
{
    if (!drive)
        throw PlatformError(SimError::ItemNotFound, QStringLiteral("The device runs no drive."));
    return *drive;
}

void requireReachable(const SimulatedDrive &drive)
{
    if (!drive.isCommissioned())
        throw PlatformError(SimError::DeviceUnreachable,
                            QStringLiteral("The device does not respond: it is not commissioned, "
                                           "or its state leaves it without its application."));
}

} // namespace

QString DriveEngine::read(const QString &file, qint64 deviceId, const QString &variable)
{
    SimulatedDrive &running = requireDrive(drive(file, deviceId));
    // A soft-offline drive still shows its last outputs; one that is not commissioned
    // answers nothing.
    requireReachable(running);
    // The name comes from the caller and may be long, so the error message quotes at most 64
    // characters of it.
    if (!running.hasVariable(variable))
        throw PlatformError(SimError::ItemNotFound,
                            QStringLiteral("The drive has no variable %1.").arg(variable.left(64)));
    return running.value(variable);
}

void DriveEngine::write(const QString &file, qint64 deviceId, const QString &variable,
                        const QString &text, const InputWriter &writer)
{
    // A device without a drive throws here, so inputWritten() announces only writes that were
    // handed to a drive, and does so after them.
    requireDrive(drive(file, deviceId)).writeInput(variable, text);
    Q_EMIT inputWritten({file, deviceId, variable, text, writer});
}

QString programOfProcess(qint64 pid)
{
    if (pid <= 0)
        return {};
    // The file the process runs: a process can rename itself (its "comm"), but not the
    // program it was started from.
    QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // Linux adds this to the link's target when the program's file was removed or replaced while
    // the process runs, as an update does.
    executable.remove(QStringLiteral(" (deleted)"));
    if (!executable.isEmpty())
        return QFileInfo(executable).fileName();
    // The link cannot be read for some processes, such as those of another user; the process's own
    // name is the second choice.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    // The kernel keeps at most 15 bytes of the name; read no more than a line's worth.
    return QString::fromUtf8(comm.readLine(64)).trimmed();
}

// Takes the device's record up into a running drive. A device whose drive is not running needs
// nothing more than the check that it exists, since drive() reads the record when it starts one.
void DriveEngine::refresh(const QString &file, qint64 deviceId)
{
    Network &net = network(file);
    auto found = net.drives.find(deviceId);
    if (found != net.drives.end())
        applyDeviceRecord(net, deviceId, *found->second);
    else
        readDevice(net.store->db(), deviceId); // a device that is not there is no success
}

// Both queries are done before the drive is touched, so a deleted device throws and leaves it
// unchanged; followDatabase() relies on the exception to stop that drive.
void DriveEngine::applyDeviceRecord(Network &net, qint64 deviceId, SimulatedDrive &drive)
{
    SqliteDb &db = net.store->db();
    const DeviceRow device = readDevice(db, deviceId);
    drive.setMaxSendTime(maxSendTime(db, deviceId, device.templateId));
    drive.setCommissioned(isReachable(device));
    drive.setOnline(isOnline(device));
}

void DriveEngine::reset(const QString &file, qint64 deviceId)
{
    // A device that runs no drive is passed over without an error.
    if (SimulatedDrive *running = drive(file, deviceId)) {
        refresh(file, deviceId); // the device's record as it is now
        requireReachable(*running);
        running->reset();
        // Applied once more, so that the send time and the online state follow the record after
        // the reset as well.
        refresh(file, deviceId);
    }
}

void DriveEngine::setDriveFault(const QString &file, const QString &path,
                                SimFaults::DriveFault fault)
{
    // An empty file name arms the fault for all networks. Those open now are updated here; one
    // opened later finds it in m_faults when its drives start.
    if (file.isEmpty()) {
        m_faults.insert(path, fault);
        for (auto &[name, net] : m_networks)
            applyFaults(*net);
        return;
    }
    Network &net = network(file);
    net.faults.insert(path, fault);
    applyFaults(net);
}

// An empty path clears the faults of every device, an empty file those of every network. Faults
// kept in a database are not removed; applyFaults() puts them back into effect once nothing hides
// them.
void DriveEngine::clearDriveFaults(const QString &file, const QString &path)
{
    const auto clearIn = [&path](QHash<QString, SimFaults::DriveFault> &faults) {
        if (path.isEmpty())
            faults.clear();
        else
            faults.remove(path);
    };
    if (file.isEmpty()) {
        clearIn(m_faults);
        // Faults armed for single networks go too, or they would outlive a request to clear them
        // everywhere.
        for (auto &[name, net] : m_networks) {
            clearIn(net->faults);
            applyFaults(*net);
        }
        return;
    }
    Network &net = network(file);
    // Faults armed for all networks stay in m_faults, so a drive may still have one after this.
    clearIn(net.faults);
    applyFaults(net);
}

qint64 DriveEngine::findDevice(const QString &file, const QString &path)
{
    return network(file).store->findDevice(path).value_or(0);
}

// Starts the drive if it is not running yet, so a device can be tripped before anything has read
// it.
void DriveEngine::trip(const QString &file, const QString &path, int alarmBit)
{
    const qint64 deviceId = findDevice(file, path);
    if (!deviceId)
        throw PlatformError(SimError::ItemNotFound,
                            QStringLiteral("No device %1.").arg(path.left(200)));
    SimulatedDrive &running = requireDrive(drive(file, deviceId));
    requireReachable(running);
    running.injectTrip(alarmBit);
}

// Reads the database, not the drive: changes the drive has not stored are missing, and no drive is
// started for it.
QMap<int, qint32> DriveEngine::storedParameters(const QString &file, qint64 deviceId)
{
    return readStored(network(file).store->db(), deviceId);
}

QList<DriveEngine::Running> DriveEngine::runningDrives() const
{
    QList<Running> result;
    for (const auto &[file, net] : m_networks) {
        // value() gives an empty path rather than querying, which keeps this list free of database
        // access.
        for (const auto &[deviceId, drive] : net->drives)
            result.append({file, deviceId, net->paths.value(deviceId), drive});
    }
    return result;
}

bool DriveEngine::anyMotorRunning() const
{
    for (const auto &[file, net] : m_networks) {
        for (const auto &[deviceId, drive] : net->drives) {
            // A drive that is no longer running but whose output has not reached zero still counts
            // as turning.
            if (drive->isRunning() || drive->outputPercent() != 0.0)
                return true;
        }
    }
    return false;
}

void DriveEngine::persist(Network &net, qint64 deviceId)
{
    auto found = net.drives.find(deviceId);
    // The signal may come for a drive that is not in the map, for instance when its network was
    // replaced by another.
    if (found == net.drives.end())
        return;
    SimulatedDrive &drive = *found->second;
    SqliteDb &db = net.store->db();
    try {
        const QMap<int, qint32> parameters = drive.nonVolatileParameters();
        // One transaction: a process killed meanwhile leaves the copy before the store.
        Transaction transaction(db);
        // Removes the old copy whole, so that a parameter missing from the new one does not linger
        // in the database.
        Query(db, "DELETE FROM drive_memory WHERE device_id = ?1").bind(1, deviceId).run();
        for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
            Query(db, "INSERT INTO drive_memory(device_id, parameter, value) VALUES(?1, ?2, ?3)")
                .bind(1, deviceId)
                .bind(2, it.key())
                .bind(3, it.value())
                .run();
        }
        transaction.commit();
    } catch (const PlatformError &error) {
        // A store that cannot be written did not happen: after a reset the drive has
        // what the database holds.
        try {
            // The transaction has gone out of scope by now, so this reads the database outside it.
            drive.takeBackStore(readStored(db, deviceId));
        } catch (const PlatformError &) {
            // Not even readable: the drive keeps the copy it has.
        }
        // Sent after the drive was set right, so a listener that looks at it finds the state that
        // remains.
        Q_EMIT storeFailed(net.file, deviceId, error);
    }
}
