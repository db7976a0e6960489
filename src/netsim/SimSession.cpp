#include "SimSession.h"

#include "PlatformError.h"
#include "SimErrors.h"
#include "SimulatedDrive.h"

#include <QDir>
#include <QRegularExpression>

void SimCore::requireOpen() const
{
    if (!open)
        throw PlatformError(SimError::NotOpen, QStringLiteral("The object server is not open."));
}

std::shared_ptr<NetworkSession> SimCore::session(const QString &path)
{
    auto found = sessions.find(path);
    if (found != sessions.end()) {
        if (auto existing = found->second.lock())
            return existing;
    }
    auto session = std::make_shared<NetworkSession>(shared_from_this(), NetworkStore::open(path));
    sessions[path] = session;
    if (!faultsLoaded.contains(path)) {
        faultsLoaded.insert(path);
        for (const NetworkStore::StoredFault &fault : session->store().faults()) {
            SimFaults::DriveFault driveFault;
            SimFaults::Call call;
            if (fault.call.startsWith(QStringLiteral("drive:")) &&
                SimFaults::driveFaultFromName(fault.call.mid(6), driveFault))
                faults.setDriveFault(fault.devicePath, driveFault);
            else if (SimFaults::callFromName(fault.call, call))
                faults.failCall(fault.devicePath, call, fault.number, fault.description,
                                fault.times);
        }
    }
    return session;
}

NetworkSession::NetworkSession(std::shared_ptr<SimCore> core, std::shared_ptr<NetworkStore> store)
    : m_core(std::move(core))
    , m_store(std::move(store))
    , m_anchor(std::make_unique<QObject>())
{
}

NetworkSession::~NetworkSession()
{
    // The drives go with the anchor; their scheduled steps are dropped with them.
    m_anchor.reset();
}

void NetworkSession::startTransaction()
{
    if (m_transaction)
        raise(SimError::InvalidArgument, QStringLiteral("A transaction is open already."));
    try {
        m_transaction = std::make_unique<Transaction>(db());
    } catch (const PlatformError &error) {
        remember(error);
        throw;
    }
}

void NetworkSession::commitTransaction()
{
    if (!m_transaction)
        raise(SimError::InvalidArgument, QStringLiteral("No transaction is open."));
    const std::unique_ptr<Transaction> transaction = std::move(m_transaction);
    try {
        transaction->commit();
    } catch (const PlatformError &error) {
        remember(error);
        throw;
    }
}

void NetworkSession::cancelTransaction()
{
    // Rolls back as it goes.
    m_transaction.reset();
}

void NetworkSession::remember(const PlatformError &error)
{
    m_lastError = std::make_unique<PlatformError>(error);
}

void NetworkSession::raise(qint32 number, const QString &description)
{
    PlatformError error(number, description);
    remember(error);
    throw error;
}

QString NetworkSession::devicePath(qint64 deviceId)
{
    auto found = m_devicePaths.constFind(deviceId);
    if (found != m_devicePaths.constEnd())
        return found.value();
    QString path;
    qint64 subsystem = 0;
    {
        Query query(db(), "SELECT name, subsystem_id FROM devices WHERE id = ?1");
        query.bind(1, deviceId);
        if (!query.next())
            raise(SimError::ItemNotFound, QStringLiteral("The device no longer exists."));
        path = query.text(0);
        subsystem = query.integer(1);
    }
    while (subsystem != 0) {
        Query query(db(), "SELECT name, parent_id FROM subsystems WHERE id = ?1");
        query.bind(1, subsystem);
        if (!query.next())
            break;
        path = query.text(0) + u'/' + path;
        subsystem = query.integer(1);
    }
    m_devicePaths.insert(deviceId, path);
    return path;
}

void NetworkSession::checkFault(qint64 deviceId, SimFaults::Call call)
{
    if (m_core->faults.isEmpty() || deviceId == 0)
        return;
    try {
        m_core->faults.check(devicePath(deviceId), call);
    } catch (const PlatformError &error) {
        remember(error);
        throw;
    }
}

void NetworkSession::checkServerFault(SimFaults::Call call)
{
    if (m_core->faults.isEmpty())
        return;
    try {
        m_core->faults.check(QString(), call);
    } catch (const PlatformError &error) {
        remember(error);
        throw;
    }
}

namespace {

struct DeviceRow
{
    qint16 state = 0;
    bool commissioned = false;
    qint64 templateId = 0;
};

DeviceRow readDevice(SqliteDb &db, qint64 deviceId)
{
    Query query(db, "SELECT state, commissioned, template_id FROM devices WHERE id = ?1");
    query.bind(1, deviceId);
    if (!query.next())
        throw PlatformError(SimError::ItemNotFound, QStringLiteral("The device no longer exists."));
    return {qint16(query.integer(0)), query.integer(1) != 0, query.integer(2)};
}

// Puts the drive fault on a running drive; a new fault replaces the one before.
void applyFault(SimulatedDrive &drive, SimFaults::DriveFault fault)
{
    using Answer = SimulatedDrive::AnswerFault;
    using Write = SimulatedDrive::WriteFault;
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

} // namespace

SimulatedDrive *NetworkSession::drive(qint64 deviceId)
{
    if (deviceId == 0 || m_noDrive.contains(deviceId))
        return nullptr;
    auto found = m_drives.find(deviceId);
    if (found != m_drives.end())
        return found->second;

    const DeviceRow device = readDevice(db(), deviceId);
    QString family;
    {
        Query query(db(), "SELECT family FROM templates WHERE id = ?1");
        query.bind(1, device.templateId);
        if (query.next())
            family = query.text(0);
    }
    if (family != QStringLiteral("RZT") && family != QStringLiteral("QX")) {
        m_noDrive.insert(deviceId);
        return nullptr;
    }

    auto *drive = new SimulatedDrive(family == QStringLiteral("QX") ? SimulatedDrive::Family::QX
                                                                    : SimulatedDrive::Family::RZT,
                                     m_anchor.get());
    drive->setAnswerDelay(m_core->options.driveAnswerDelayMs);
    QMap<int, qint32> stored;
    {
        Query query(db(), "SELECT parameter, value FROM drive_memory WHERE device_id = ?1");
        query.bind(1, deviceId);
        while (query.next())
            stored.insert(int(query.integer(0)), qint32(query.integer(1)));
    }
    if (!stored.isEmpty())
        drive->restoreNonVolatile(stored);
    {
        // The heartbeat is the device's maximum send time property (type 0:49).
        Query query(db(),
                    "SELECT p.id, p.default_value, v.value FROM properties p "
                    "LEFT JOIN property_values v ON v.property_id = p.id AND v.device_id = ?2 "
                    "WHERE p.template_id = ?1 AND p.scope = 0 AND p.type_index = 49 "
                    "ORDER BY p.id LIMIT 1");
        query.bind(1, device.templateId).bind(2, deviceId);
        qint64 milliseconds = 0;
        if (query.next() &&
            parseElapsedTime(query.isNull(2) ? query.text(1) : query.text(2), milliseconds))
            drive->setMaxSendTime(int(qMin<qint64>(milliseconds, INT_MAX)));
    }
    m_drives.emplace(deviceId, drive);

    const std::weak_ptr<NetworkSession> weak = weak_from_this();
    QObject::connect(drive, &SimulatedDrive::valueChanged, drive,
                     [weak, deviceId](const QString &name, const QString &value) {
                         if (auto session = weak.lock())
                             session->variableChanged(deviceId, name, value);
                     });
    QObject::connect(drive, &SimulatedDrive::nonVolatileChanged, drive, [weak, deviceId] {
        if (auto session = weak.lock()) {
            try {
                session->persistDriveMemory(deviceId);
            } catch (const PlatformError &error) {
                // A store that cannot be written did not happen: after a reset the
                // drive has what the database holds.
                session->remember(error);
                session->takeBackDriveMemory(deviceId);
            }
        }
    });

    const QString path = devicePath(deviceId);
    applyFault(*drive, m_core->faults.driveFault(path));
    drive->setOnline(device.commissioned && device.state == DeviceState::ConfiguredOnline);
    return drive;
}

void NetworkSession::refreshDriveOnline(qint64 deviceId)
{
    auto found = m_drives.find(deviceId);
    if (found == m_drives.end())
        return;
    const DeviceRow device = readDevice(db(), deviceId);
    found->second->setOnline(device.commissioned && device.state == DeviceState::ConfiguredOnline);
}

void NetworkSession::applyDriveFault(const QString &path, SimFaults::DriveFault fault)
{
    for (auto &[deviceId, drive] : m_drives) {
        if (devicePath(deviceId) == path)
            applyFault(*drive, fault);
    }
}

void NetworkSession::tripDrive(const QString &path, int alarmBit)
{
    const auto deviceId = store().findDevice(path);
    if (!deviceId)
        return;
    if (SimulatedDrive *running = drive(*deviceId))
        running->injectTrip(alarmBit);
}

void NetworkSession::setMaxSendTime(qint64 deviceId, int milliseconds)
{
    if (SimulatedDrive *running = drive(deviceId))
        running->setMaxSendTime(milliseconds);
}

void NetworkSession::persistDriveMemory(qint64 deviceId)
{
    auto found = m_drives.find(deviceId);
    if (found == m_drives.end())
        return;
    const QMap<int, qint32> parameters = found->second->nonVolatileParameters();
    Transaction transaction(db());
    Query(db(), "DELETE FROM drive_memory WHERE device_id = ?1").bind(1, deviceId).run();
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        Query(db(), "INSERT INTO drive_memory(device_id, parameter, value) VALUES(?1, ?2, ?3)")
            .bind(1, deviceId)
            .bind(2, it.key())
            .bind(3, it.value())
            .run();
    }
    transaction.commit();
}

void NetworkSession::takeBackDriveMemory(qint64 deviceId)
{
    auto found = m_drives.find(deviceId);
    if (found == m_drives.end())
        return;
    QMap<int, qint32> stored;
    try {
        Query query(db(), "SELECT parameter, value FROM drive_memory WHERE device_id = ?1");
        query.bind(1, deviceId);
        while (query.next())
            stored.insert(int(query.integer(0)), qint32(query.integer(1)));
    } catch (const PlatformError &) {
        // Not even readable: the drive keeps the copy it has.
        return;
    }
    found->second->takeBackStore(stored);
}

qint32 NetworkSession::updateTag(qint64 deviceId, const QString &variable) const
{
    return m_tags.value(qMakePair(deviceId, variable), 0);
}

void NetworkSession::setUpdateTag(qint64 deviceId, const QString &variable, qint32 tag)
{
    if (tag == 0)
        m_tags.remove(qMakePair(deviceId, variable));
    else
        m_tags.insert(qMakePair(deviceId, variable), tag);
}

void NetworkSession::variableChanged(qint64 deviceId, const QString &variable, const QString &value)
{
    if (updateTag(deviceId, variable) == 0 || !m_core->server)
        return;
    // Delivered from the event loop, as the platform's notifications are; a tag taken
    // away meanwhile drops the update.
    const std::weak_ptr<NetworkSession> weak = weak_from_this();
    QMetaObject::invokeMethod(
        m_core->server.data(),
        [weak, deviceId, variable, value] {
            auto session = weak.lock();
            if (!session || !session->core().server)
                return;
            const qint32 tag = session->updateTag(deviceId, variable);
            if (tag != 0)
                Q_EMIT session->core().server->variableUpdated(tag, value);
        },
        Qt::QueuedConnection);
}

void NetworkSession::systemChanged()
{
    if (!m_core->server)
        return;
    const QPointer<ObjectServer> server = m_core->server;
    QMetaObject::invokeMethod(
        server.data(),
        [server] {
            if (server)
                Q_EMIT server->systemChanged();
        },
        Qt::QueuedConnection);
}

bool parseElapsedTime(const QString &text, qint64 &milliseconds)
{
    static const QRegularExpression form(
        QStringLiteral("^ *([0-9]{1,5}) ([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,3}) *$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    const qint64 days = match.captured(1).toLongLong();
    const qint64 hours = match.captured(2).toLongLong();
    const qint64 minutes = match.captured(3).toLongLong();
    const qint64 seconds = match.captured(4).toLongLong();
    const qint64 millis = match.captured(5).toLongLong();
    if (days > 65535 || hours > 23 || minutes > 59 || seconds > 59)
        return false;
    milliseconds = (((days * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000 + millis;
    return true;
}

QString formatElapsedTime(qint64 milliseconds)
{
    const qint64 millis = milliseconds % 1000;
    qint64 rest = milliseconds / 1000;
    const qint64 seconds = rest % 60;
    rest /= 60;
    const qint64 minutes = rest % 60;
    rest /= 60;
    const qint64 hours = rest % 24;
    const qint64 days = rest / 24;
    return QStringLiteral("%1 %2:%3:%4:%5")
        .arg(days)
        .arg(hours)
        .arg(minutes)
        .arg(seconds)
        .arg(millis);
}
