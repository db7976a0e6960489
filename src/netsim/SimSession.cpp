/*
 * Keeps the state that the handles of a simulated server share and does their work on a network
 * database. SimCore finds stores and sessions by path through weak pointers and makes the drive
 * host on first use, while a NetworkSession holds its core and store strongly. Failures that go
 * through raise, remember or viaHost are kept as the session's last error before they reach the
 * caller. Reports from the drives arrive as signals of the host and leave as signals of the
 * ObjectServer, provided it still exists. The two functions at the end convert elapsed times
 * between text and milliseconds and use none of this state.
 */
#include "SimSession.h"

#include "Clock.h"
#include "LocalDriveHost.h"
#include "PlatformError.h"
#include "SimErrors.h"
#include "SimulatedDrive.h"

#include <QDir>
#include <QRegularExpression>

// Throws directly, because last errors are kept per session and the core has none of its own.
void SimCore::requireOpen() const
{
    if (!open)
        throw PlatformError(SimError::NotOpen, QStringLiteral("The object server is not open."));
}

SimCore::~SimCore()
{
    // The drives go first: their stores are among the connections below.
    driveHost.reset();
}

// The host is made by the first call and kept for the life of the core. If making it throws,
// driveHost stays empty and the next call tries again. The core must be owned by a shared_ptr, or
// the weak pointers taken here can never be locked.
DriveHost &SimCore::drives()
{
    if (!driveHost) {
        if (options.driveHost) {
            driveHost = options.driveHost(options);
        } else {
            // In-process drives share this server's connection to each network, so a
            // store during the client's own transaction cannot wait for itself.
            const std::weak_ptr<SimCore> weak = weak_from_this();
            // The callback holds the core weakly: the core owns the host, so a strong pointer in
            // here would form a cycle and neither would be freed.
            driveHost = std::make_unique<LocalDriveHost>(
                [weak](const QString &path) -> std::shared_ptr<NetworkStore> {
                    if (auto core = weak.lock())
                        return core->store(path);
                    return NetworkStore::open(path);
                },
                options.driveAnswerDelayMs);
        }
        const std::weak_ptr<SimCore> weak = weak_from_this();
        // The host is also the context object, so these connections end with it. The server is
        // tested at each signal because sessions can keep the core alive after the server has
        // gone.
        QObject::connect(driveHost.get(), &DriveHost::variableUpdated, driveHost.get(),
                         [weak](qint32 tag, const QString &value) {
                             if (auto core = weak.lock(); core && core->server)
                                 Q_EMIT core->server->variableUpdated(tag, value);
                         });
        QObject::connect(driveHost.get(), &DriveHost::inputWritten, driveHost.get(),
                         [weak](const DriveInputWrite &write) {
                             auto core = weak.lock();
                             if (!core || !core->server)
                                 return;
                             // An ended session stays in the map as an expired entry until
                             // session() replaces it, so finding the path is not enough and the
                             // lock below can still fail.
                             auto found = core->sessions.find(write.network);
                             if (found == core->sessions.end())
                                 return;
                             if (auto session = found->second.lock())
                                 session->inputWritten(write, write.writer.sender ==
                                                                  core->driveHost->clientName());
                         });
    }
    return *driveHost;
}

// Reuses the connection for the path while something still holds it, else opens one and overwrites
// the expired entry. If opening throws, the map is left as it was. Paths are compared as text, so
// callers must spell a path the same way each time.
std::shared_ptr<NetworkStore> SimCore::store(const QString &path)
{
    auto found = stores.find(path);
    if (found != stores.end()) {
        if (auto existing = found->second.lock())
            return existing;
    }
    auto opened = NetworkStore::open(path);
    stores[path] = opened;
    return opened;
}

std::shared_ptr<NetworkSession> SimCore::session(const QString &path)
{
    auto found = sessions.find(path);
    if (found != sessions.end()) {
        if (auto existing = found->second.lock())
            return existing;
    }
    // A new session starts with no settings, tags or transaction from an earlier one for the path.
    // It has to be made by make_shared, since variableChanged uses weak_from_this.
    auto session = std::make_shared<NetworkSession>(shared_from_this(), store(path));
    sessions[path] = session;
    return session;
}

NetworkSession::NetworkSession(std::shared_ptr<SimCore> core, std::shared_ptr<NetworkStore> store)
    : m_core(std::move(core))
    , m_store(std::move(store))
{
}

// Looks at driveHost itself instead of calling drives(), which would make a host just to clear
// tags in it.
NetworkSession::~NetworkSession()
{
    // Tags die with the session: the drive host stops reporting them.
    if (!m_core->driveHost)
        return;
    for (auto it = m_tags.constBegin(); it != m_tags.constEnd(); ++it) {
        // Each tag has its own try, so one failure does not skip the tags after it. An exception
        // that left the destructor would end the program.
        try {
            // m_tags also holds tags of variables that no drive has. setUpdateTag never told the
            // host about those, so there is nothing to withdraw.
            if (isDriveVariable(it.key().first, it.key().second))
                m_core->driveHost->setUpdateTag(m_store->path(), it.key().first, it.key().second,
                                                0);
        } catch (const PlatformError &) {
            // A host that is gone reports nothing anyway.
        }
    }
    for (auto it = m_inputTags.constBegin(); it != m_inputTags.constEnd(); ++it) {
        try {
            m_core->driveHost->watchInputWrites(m_store->path(), it.key(), false);
        } catch (const PlatformError &) {
        }
    }
}

// All handles of a network share its session, so they also share this one transaction. If
// beginning it throws, m_transaction stays empty and a later start can try again.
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
    // Moved out first, so that m_transaction is empty even if the commit fails and a new
    // transaction can then be started. The local object rolls back on its way out when the commit
    // did not succeed.
    const std::unique_ptr<Transaction> transaction = std::move(m_transaction);
    try {
        transaction->commit();
    } catch (const PlatformError &error) {
        remember(error);
        throw;
    }
}

// Does nothing when no transaction is open, whereas commitTransaction raises an error then.
void NetworkSession::cancelTransaction()
{
    // Rolls back as it goes.
    m_transaction.reset();
}

// Replaces the previous error, so a pointer taken from lastError() is valid only until the next
// failure. A later success does not clear it.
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

// A path that was found stays cached for the life of the session. A missing device is not cached,
// so each call for it asks the store again and raises.
QString NetworkSession::devicePath(qint64 deviceId)
{
    auto found = m_devicePaths.constFind(deviceId);
    if (found != m_devicePaths.constEnd())
        return found.value();
    const std::optional<QString> path = m_store->devicePath(deviceId);
    if (!path)
        raise(SimError::ItemNotFound, QStringLiteral("The device no longer exists."));
    m_devicePaths.insert(deviceId, *path);
    return *path;
}

SimFaultsImpl &NetworkSession::storedFaults()
{
    // Another connection's commit changes the data version: a fault armed or cleared
    // with the network tool meanwhile takes effect at the next call that comes a moment
    // later (one look per moment keeps the lookups of a resolution as fast as before).
    const quint32 now = Clock::current().tick();
    // Unsigned subtraction keeps the age right when the 32-bit tick wraps: checked at 4294967290
    // and asked at 20, the age is 26 and the cached faults still serve. The version starts at -1,
    // so the first call goes on to read.
    if (m_faultsVersion >= 0 && now - m_faultsCheckedAt < kFaultsRecheckMs)
        return m_storedFaults;
    m_faultsCheckedAt = now;
    qint64 version = 0;
    {
        // SQLite moves this number only for commits of other connections; a commit on this
        // session's own connection leaves it unchanged.
        Query query(db(), "PRAGMA data_version");
        if (query.next())
            version = query.integer(0);
    }
    if (version != m_faultsVersion) {
        m_faultsVersion = version;
        QList<NetworkStore::StoredFault> list = m_store->faults();
        // Unchanged faults keep their counts.
        if (list != m_storedFaultList) {
            // Reached only when the list itself differs, since a commit to unrelated tables moves
            // the version too. One changed entry rebuilds the whole table, so all its counts start
            // again.
            m_storedFaultList = list;
            m_storedFaults.clear();
            for (const NetworkStore::StoredFault &fault : std::as_const(list)) {
                SimFaults::Call call;
                // A call name that is not recognized is skipped, and the remaining faults still
                // load.
                if (SimFaults::callFromName(fault.call, call))
                    m_storedFaults.failCall(fault.devicePath, call, fault.number, fault.description,
                                            fault.times);
            }
        }
    }
    return m_storedFaults;
}

// A device id of 0 means no device and passes. The path is looked up only after the test for empty
// tables, so without faults a call costs no device query; with a fault armed anywhere, a missing
// device raises ItemNotFound here.
void NetworkSession::checkFault(qint64 deviceId, SimFaults::Call call)
{
    if (deviceId == 0)
        return;
    SimFaultsImpl &stored = storedFaults();
    if (m_core->faults.isEmpty() && stored.isEmpty())
        return;
    try {
        const QString path = devicePath(deviceId);
        // The core's faults are asked first. When one of them throws, the stored table is not
        // asked for this call.
        m_core->faults.check(path, call);
        stored.check(path, call);
    } catch (const PlatformError &error) {
        remember(error);
        throw;
    }
}

void NetworkSession::checkServerFault(SimFaults::Call call)
{
    SimFaultsImpl &stored = storedFaults();
    if (m_core->faults.isEmpty() && stored.isEmpty())
        return;
    try {
        m_core->faults.check(QString(), call);
        stored.check(QString(), call);
    } catch (const PlatformError &error) {
        remember(error);
        throw;
    }
}

// The family comes from the device's template and is read once, then cached for the life of the
// session.
bool NetworkSession::isDrive(qint64 deviceId)
{
    if (deviceId <= 0)
        return false;
    auto found = m_families.constFind(deviceId);
    if (found == m_families.constEnd()) {
        Query query(db(), "SELECT t.family FROM devices d JOIN templates t ON t.id = d.template_id "
                          "WHERE d.id = ?1");
        query.bind(1, deviceId);
        // A missing device gives an empty family, which is cached as 0 just like a family without
        // a drive.
        const QString family = query.next() ? query.text(0) : QString();
        found = m_families.insert(deviceId, family == QStringLiteral("RZT")  ? 1
                                            : family == QStringLiteral("QX") ? 2
                                                                             : 0);
    }
    return found.value() != 0;
}

bool NetworkSession::isDriveVariable(qint64 deviceId, const QString &variable)
{
    // This call also fills m_families, so the lookup below finds 1 or 2 and never falls back to a
    // default.
    if (!isDrive(deviceId))
        return false;
    return SimulatedDrive::familyHasVariable(
        m_families.value(deviceId) == 2 ? SimulatedDrive::Family::QX : SimulatedDrive::Family::RZT,
        variable);
}

// The result type follows the lambda: QString for a read, void for the others. drives() is called
// inside the try, so a failure to make the host is remembered as well.
template <typename Call>
auto NetworkSession::viaHost(Call &&call) -> decltype(call(std::declval<DriveHost &>()))
{
    try {
        return call(m_core->drives());
    } catch (const PlatformError &error) {
        remember(error);
        throw;
    }
}

QString NetworkSession::readDrive(qint64 deviceId, const QString &variable)
{
    // The path goes along with the id because device ids are rows of one database and say nothing
    // without it.
    return viaHost([&](DriveHost &host) { return host.read(m_store->path(), deviceId, variable); });
}

void NetworkSession::writeDrive(qint64 deviceId, const QString &variable, const QString &text)
{
    viaHost([&](DriveHost &host) { host.write(m_store->path(), deviceId, variable, text); });
}

// Does nothing for a device without a drive. readDrive and writeDrive make no such test and hand
// the request to the host as it is.
void NetworkSession::refreshDrive(qint64 deviceId)
{
    if (isDrive(deviceId))
        viaHost([&](DriveHost &host) { host.refresh(m_store->path(), deviceId); });
}

void NetworkSession::resetDrive(qint64 deviceId)
{
    if (isDrive(deviceId))
        viaHost([&](DriveHost &host) { host.reset(m_store->path(), deviceId); });
}

qint32 NetworkSession::updateTag(qint64 deviceId, const QString &variable) const
{
    return m_tags.value(qMakePair(deviceId, variable), 0);
}

// The host is told first, so if it throws, m_tags keeps its old entry. A tag of 0 means none and
// is removed instead of stored, which matches the 0 that updateTag gives for an unknown variable.
void NetworkSession::setUpdateTag(qint64 deviceId, const QString &variable, qint32 tag)
{
    if (isDriveVariable(deviceId, variable))
        viaHost(
            [&](DriveHost &host) { host.setUpdateTag(m_store->path(), deviceId, variable, tag); });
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
    // The server is the context object, so Qt drops the queued call if the server is destroyed
    // first. The weak pointer lets the session end meanwhile.
    QMetaObject::invokeMethod(
        m_core->server.data(),
        [weak, deviceId, variable, value] {
            auto session = weak.lock();
            if (!session || !session->core().server)
                return;
            // Read again at delivery: if the tag went from 5 to 7 while the call was queued, the
            // update goes out with 7.
            const qint32 tag = session->updateTag(deviceId, variable);
            if (tag != 0)
                Q_EMIT session->core().server->variableUpdated(tag, value);
        },
        Qt::QueuedConnection);
}

// The host learns only whether to watch, not the tag. inputWritten looks the tag up for each
// report, so after a change from 3 to 4 the next report carries 4.
void NetworkSession::setInputWriteTag(qint64 deviceId, qint32 tag)
{
    if (isDrive(deviceId))
        viaHost(
            [&](DriveHost &host) { host.watchInputWrites(m_store->path(), deviceId, tag != 0); });
    if (tag == 0)
        m_inputTags.remove(deviceId);
    else
        m_inputTags.insert(deviceId, tag);
}

// Emits at once, where variableChanged queues. A write reported after the tag was removed finds 0
// and is dropped.
void NetworkSession::inputWritten(const DriveInputWrite &write, bool own)
{
    const qint32 tag = inputWriteTag(write.deviceId);
    if (tag != 0 && m_core->server)
        Q_EMIT m_core->server->inputWritten(
            {tag, write.variable, write.text, write.writer.program, own});
}

void NetworkSession::systemChanged()
{
    if (!m_core->server)
        return;
    // The lambda holds the server and not the session, so the notification still arrives if the
    // session ends before the event loop runs.
    const QPointer<ObjectServer> server = m_core->server;
    QMetaObject::invokeMethod(
        server.data(),
        [server] {
            if (server)
                Q_EMIT server->systemChanged();
        },
        Qt::QueuedConnection);
}

// All five fields are required, and milliseconds is written only on success. "1 2:3:4:5" gives 26
// hours, 1563 minutes, 93784 seconds and so 93784005. The last field is a plain count, so ":5" is
// 5 ms and not half a second.
bool parseElapsedTime(const QString &text, qint64 &milliseconds)
{
    // The digit counts keep every field small enough for toLongLong, so the conversions need no
    // check; the ranges are tested afterwards.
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

// Writes without zero padding: 93784005 gives "1 2:3:4:5", which parseElapsedTime reads back. The
// value must not be negative, since % would keep the sign in each part. Days are not limited here,
// so more than 65535 of them give text that parseElapsedTime rejects.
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
