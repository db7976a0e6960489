/*
 * Carries bus calls to the drive engine and the engine's changes back to the client objects. The
 * methods of the bus interface run inside serve(), which notes the caller and answers a
 * PlatformError with an error reply. In the other direction a changed value enters the fan-out, is
 * flushed from the event loop and leaves through send() as a method call on the client object.
 * Both directions share the set of watched bus names: a caller enters it with its first call, its
 * departure clears what is kept for it, and an empty set starts the idle timer.
 */
#include "NetworkService.h"

#include "networkserviceadaptor.h"

#include "NetworkStore.h"
#include "PlatformError.h"
#include "SimErrors.h"
#include "SimulatedDrive.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QSet>

using namespace NetworkServiceProtocol;

// Only wires the parts together: nothing can be called from the bus until start() has registered
// the object and the name.
NetworkService::NetworkService(const QDBusConnection &connection, const Options &options,
                               QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_options(options)
    , m_engine([](const QString &file) { return NetworkStore::open(file); }, options.answerDelayMs)
    , m_fanout({options.maxInFlight, options.maxPending},
               [this](const UpdateFanout::ClientKey &client, const UpdateFanout::Batch &batch) {
                   send(client, batch);
               })
{
    registerTypes();
    // The adaptor belongs to this object as its child, which is how registerObject() finds it
    // under ExportAdaptors and why nobody deletes it here.
    new NetworkServiceAdaptor(this);
    // The fan-out says whether the change leaves something to send; a value without a waiting
    // client causes no flush.
    connect(&m_engine, &DriveEngine::valueChanged, this,
            [this](const QString &network, qint64 deviceId, const QString &variable,
                   const QString &value) {
                if (m_fanout.valueChanged({network, deviceId, variable}, value))
                    scheduleFlush();
            });
    connect(&m_engine, &DriveEngine::inputWritten, this, &NetworkService::inputWritten);
    connect(&m_engine, &DriveEngine::storeFailed, this,
            [](const QString &network, qint64 deviceId, const PlatformError &error) {
                qWarning("tarvos-netd: a store of device %lld in %s did not reach the "
                         "database: %s",
                         deviceId, qPrintable(network), qPrintable(error.description()));
            });
    m_callers = new QDBusServiceWatcher(QString(), m_connection,
                                        QDBusServiceWatcher::WatchForUnregistration, this);
    // The constructor watches the name it is given, an empty one too, which would
    // count as a caller for ever and keep the service from ever going idle.
    m_callers->setWatchedServices({});
    connect(m_callers, &QDBusServiceWatcher::serviceUnregistered, this,
            &NetworkService::callerGone);
    m_idleTimer.setSingleShot(true);
    // Zero or a negative number of seconds counts as one second, so the service cannot end in the
    // very turn in which the timer starts.
    m_idleTimer.setInterval(qMax(1, m_options.idleSeconds) * 1000);
    connect(&m_idleTimer, &QTimer::timeout, this, &NetworkService::checkIdle);
    // A service whose bus went away serves nobody; it ends like a power cycle.
    auto *busCheck = new QTimer(this);
    // A lost connection is noticed within about two seconds and ends the service whether or not
    // motors run, unlike checkIdle(). The signal comes again at each tick while the connection
    // stays down.
    busCheck->setInterval(2000);
    connect(busCheck, &QTimer::timeout, this, [this] {
        if (!m_connection.isConnected())
            Q_EMIT idle();
    });
    busCheck->start();
}

NetworkService::~NetworkService()
{
    m_connection.unregisterObject(kPath);
}

// `error` must not be null; it is written only on failure. The name is what admits a single
// service: a second one can register its object on its own connection but fails to get the name.
bool NetworkService::start(QString *error)
{
    if (!m_connection.isConnected()) {
        *error = QStringLiteral("no session bus: %1").arg(m_connection.lastError().message());
        return false;
    }
    // The object goes first, so that a program that sees the name on the bus also finds the object
    // behind it.
    if (!m_connection.registerObject(kPath, this, QDBusConnection::ExportAdaptors)) {
        *error = QStringLiteral("cannot put the service's object on the bus");
        return false;
    }
    if (!m_connection.registerService(kService)) {
        *error = QStringLiteral("the bus name %1 is taken: the network service runs already")
                     .arg(kService);
        return false;
    }
    // Started before anybody has called, so a service that is never used ends as well.
    m_idleTimer.start();
    return true;
}

// Turns a network name into the path under which the engine and the fan-out know the network. The
// file is looked up at each call, so a network that is removed while the service runs is refused
// from the next call on. A name of 256 characters passes, one of 257 does not.
QString NetworkService::networkFile(const QString &network) const
{
    if (network.isEmpty() || network.size() > 256)
        throw PlatformError(SimError::InvalidArgument, QStringLiteral("No such network name."));
    // Names map to files inside the networks folder only (see NetworkStore::fileFor).
    const QString file = NetworkStore::fileFor(m_options.networksFolder, network);
    if (!QFileInfo(file).isFile())
        throw PlatformError(SimError::NetworkMissing,
                            QStringLiteral("There is no network \"%1\" in %2.")
                                .arg(network.left(128), m_options.networksFolder));
    return file;
}

namespace {

// Hands back the same reference, so the length check can stand inside an argument list. A text of
// exactly kMaxText characters passes.
const QString &text(const QString &value)
{
    if (value.size() > kMaxText)
        throw PlatformError(SimError::InvalidValue, QStringLiteral("The text is too long."));
    return value;
}

} // namespace

template <typename Body> auto NetworkService::serve(Body body) -> decltype(body())
{
    // Noted before the body runs, so a caller whose call fails still keeps the service from going
    // idle.
    noteCaller(message().service());
    try {
        return body();
    } catch (const PlatformError &error) {
        // Tells QtDBus not to send a reply of its own when the method returns; otherwise the call
        // would be answered twice, with the error and with the empty value.
        setDelayedReply(true);
        connection().send(errorReply(message(), error));
        // An empty value of the body's type, or plain void() for a body that returns nothing, so
        // one template does for both kinds.
        return decltype(body())();
    }
}

// The bus name keeps apart two programs that use the same object path, and the path keeps apart
// several client objects of one program.
UpdateFanout::ClientKey NetworkService::caller(const QDBusObjectPath &client) const
{
    return {message().service(), client.path()};
}

QString NetworkService::NetworksFolder()
{
    // Even this question passes through serve(), so a program that only compares folders counts as
    // a caller until it leaves the bus.
    return serve([this] { return m_options.networksFolder; });
}

QString NetworkService::Read(const QString &network, qlonglong device, const QString &variable)
{
    return serve([&] { return m_engine.read(networkFile(network), device, text(variable)); });
}

// The writer goes along with the value, so that inputWritten() can tell the watchers which program
// wrote.
void NetworkService::Write(const QString &network, qlonglong device, const QString &variable,
                           const QString &value)
{
    serve([&] {
        m_engine.write(networkFile(network), device, text(variable), text(value),
                       writerOf(message().service()));
    });
}

// Tag 0 skips the drive and variable check, so it gets through even when the device no longer runs
// a drive; the network must still exist.
void NetworkService::SetTag(const QString &network, qlonglong device, const QString &variable,
                            int tag, const QDBusObjectPath &client)
{
    serve([&] {
        const QString file = networkFile(network);
        // Called for its length check alone.
        text(variable);
        // Only what a drive has can be tagged, so tags stay bounded by the networks.
        if (tag != 0) {
            SimulatedDrive *running = m_engine.drive(file, device);
            if (!running || !running->hasVariable(variable))
                throw PlatformError(
                    SimError::ItemNotFound,
                    QStringLiteral("The device has no drive variable %1.").arg(variable.left(64)));
        }
        m_fanout.setTag(caller(client), {file, device, variable}, tag);
    });
}

// Switching off needs no running drive, so a client can still end its watch after the drive has
// gone.
void NetworkService::WatchInputs(const QString &network, qlonglong device, bool on,
                                 const QDBusObjectPath &client)
{
    serve([&] {
        const QString file = networkFile(network);
        // Only drives can be watched, so watches stay bounded by the networks.
        if (on && !m_engine.drive(file, device))
            throw PlatformError(SimError::ItemNotFound,
                                QStringLiteral("The device runs no drive."));
        // Filed under the database file, not the network name, because inputWritten() looks the
        // watchers up by the path that the write carries.
        m_fanout.watchInputs(caller(client), {file, device}, on);
    });
}

void NetworkService::Refresh(const QString &network, qlonglong device)
{
    serve([&] { m_engine.refresh(networkFile(network), device); });
}

void NetworkService::Reset(const QString &network, qlonglong device)
{
    serve([&] { m_engine.reset(networkFile(network), device); });
}

// An empty network name means every network. In that case no device is looked up, and the limit on
// such faults takes the place of that check; for a named network the device must exist, also when
// a fault is being cleared.
void NetworkService::SetDriveFault(const QString &network, const QString &path,
                                   const QString &faultName)
{
    serve([&] {
        SimFaults::DriveFault fault;
        if (!SimFaults::driveFaultFromName(faultName, fault))
            throw PlatformError(SimError::InvalidArgument, QStringLiteral("No such drive fault."));
        const QString file = network.isEmpty() ? QString() : networkFile(network);
        // Faults are kept only for devices there are, so they cannot grow without bound.
        if (!file.isEmpty() && !m_engine.findDevice(file, text(path)))
            throw PlatformError(SimError::ItemNotFound,
                                QStringLiteral("No device %1.").arg(path.left(200)));
        // Clearing is exempt from the limit, so a full set can still be emptied.
        if (file.isEmpty() && fault != SimFaults::DriveFault::None &&
            m_engine.faultsForEveryNetwork() >= kMaxFaultsForEveryNetwork)
            throw PlatformError(SimError::TooMany,
                                QStringLiteral("At most %1 drive faults may be armed for every "
                                               "network at once.")
                                    .arg(kMaxFaultsForEveryNetwork));
        // The text check is repeated here because the device lookup, which also makes it, is
        // skipped for an empty network name.
        if (fault == SimFaults::DriveFault::None)
            m_engine.clearDriveFaults(file, text(path));
        else
            m_engine.setDriveFault(file, text(path), fault);
    });
}

void NetworkService::Trip(const QString &network, const QString &path, int alarmBit)
{
    serve([&] {
        // Bits 0 and 15 pass, -1 and 16 are refused, and this is settled before the network is
        // looked up.
        if (alarmBit < 0 || alarmBit > 15)
            throw PlatformError(SimError::InvalidArgument,
                                QStringLiteral("An alarm bit is 0 to 15."));
        m_engine.trip(networkFile(network), text(path), alarmBit);
    });
}

QVariantMap NetworkService::DriveState(const QString &network, const QString &devicePath)
{
    return serve([&] {
        const QString file = networkFile(network);
        const qint64 deviceId = m_engine.findDevice(file, text(devicePath));
        // findDevice() gives 0 for an unknown path. A device that exists but runs no drive gets an
        // error of its own below.
        if (!deviceId)
            throw PlatformError(SimError::ItemNotFound,
                                QStringLiteral("No device %1.").arg(devicePath.left(200)));
        SimulatedDrive *drive = m_engine.drive(file, deviceId);
        if (!drive)
            throw PlatformError(SimError::ItemNotFound,
                                QStringLiteral("The device runs no drive."));
        // The keys and the exact value types are a contract with readState() in LiveDrives.cpp,
        // which converts nothing: a bool sent as an int, or a word sent as an int, would make it
        // refuse the whole answer. Change both sides together.
        QVariantMap state;
        state.insert(QStringLiteral("family"), drive->family() == SimulatedDrive::Family::QX
                                                   ? QStringLiteral("QX")
                                                   : QStringLiteral("RZT"));
        state.insert(QStringLiteral("online"), drive->isOnline());
        state.insert(QStringLiteral("running"), drive->isRunning());
        state.insert(QStringLiteral("tripped"), drive->isTripped());
        state.insert(QStringLiteral("adapting"), drive->isAdapting());
        state.insert(QStringLiteral("output"), drive->outputPercent());
        state.insert(QStringLiteral("receiveTime"), int(drive->parameter(803)));
        state.insert(QStringLiteral("timeoutFunction"), int(drive->parameter(804)));
        state.insert(QStringLiteral("timedOut"), drive->isTimedOut());
        QList<QVariant> words;
        // The enum values 0 to 5 are walked in order, and a reader tells the words apart by their
        // place alone. The cast to uint gives the type that the reader asks for.
        for (int word = 0; word < 6; ++word)
            words.append(uint(drive->word(SimulatedDrive::Word(word))));
        state.insert(QStringLiteral("words"), words);
        // Working values that differ from the stored copy, as "parameter working stored".
        QStringList differences;
        const QMap<int, qint32> stored = drive->nonVolatileParameters();
        // A stored 20 with a working value of 10 for parameter 803 gives "803 10 20"; equal values
        // give no line. The walk goes over the stored parameters, in rising order of number, so
        // one without a stored copy is not reported.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (drive->parameter(it.key()) != it.value())
                differences.append(QStringLiteral("%1 %2 %3")
                                       .arg(it.key())
                                       .arg(drive->parameter(it.key()))
                                       .arg(it.value()));
        }
        state.insert(QStringLiteral("differences"), differences);
        return state;
    });
}

// The engine knows networks by file path, so the path is turned back into the name that clients
// use. Each entry is a list of exactly two texts, name and device path in this order, as
// LiveDrives::runningDrives() expects.
QVariantList NetworkService::RunningDrives()
{
    return serve([this] {
        QVariantList result;
        for (const DriveEngine::Running &running : m_engine.runningDrives())
            result.append(
                QStringList{NetworkStore::nameFromFile(QFileInfo(running.network).fileName()),
                            running.devicePath});
        return result;
    });
}

// Does its work once per bus name: later calls of a known caller return at the first test, as does
// a call without a bus name.
void NetworkService::noteCaller(const QString &busName)
{
    if (busName.isEmpty() || m_callers->watchedServices().contains(busName))
        return;
    // The watch begins before the bus is asked whether the name is still there. The other way
    // round, a caller that left between the two steps would be missed by both.
    m_callers->addWatchedService(busName);
    m_idleTimer.stop();
    // A caller that left before the watch began would be waited for forever.
    if (!m_connection.interface()->isServiceRegistered(busName).value())
        callerGone(busName);
}

// Forgets whatever is kept under the bus name. When the last caller goes, the idle time starts
// from its full length, however long the service has run.
void NetworkService::callerGone(const QString &busName)
{
    m_callers->removeWatchedService(busName);
    m_programs.remove(busName);
    m_fanout.removeConnection(busName);
    if (m_callers->watchedServices().isEmpty())
        m_idleTimer.start();
}

void NetworkService::checkIdle()
{
    // Returning without a restart is enough here: callerGone() starts the timer again when the
    // last caller leaves.
    if (!m_callers->watchedServices().isEmpty())
        return;
    // A motor still turning keeps the service (and its drive) alive, and so does a trip
    // that nobody has reset yet (an instructor's, waiting for a trainee); look again later.
    bool tripped = false;
    // A trip counts only while its drive is online; a tripped drive that is offline does not hold
    // the service.
    for (const DriveEngine::Running &running : m_engine.runningDrives())
        tripped = tripped || (running.drive->isTripped() && running.drive->isOnline());
    if (m_engine.anyMotorRunning() || tripped) {
        // The timer is single-shot, so without this restart the service would not look again once
        // the motor has stopped.
        m_idleTimer.start();
        return;
    }
    Q_EMIT idle();
}

// Asks the bus daemon for the process once per bus name and answers from m_programs after that, so
// frequent writes do not each cost a blocking question.
InputWriter NetworkService::writerOf(const QString &busName)
{
    // The bus daemon, not the caller, says which process is behind a connection.
    auto known = m_programs.constFind(busName);
    if (known == m_programs.constEnd()) {
        QString program;
        if (!busName.isEmpty()) {
            const QDBusReply<uint> pid = m_connection.interface()->servicePid(busName);
            if (pid.isValid())
                program = programOfProcess(pid.value());
        }
        // An empty program name is kept too, when the process could not be found out, so the
        // question is not repeated until callerGone() drops the entry.
        known = m_programs.insert(busName, program);
    }
    return {*known, busName};
}

// Tells the watchers of the drive about a write, without waiting for replies. The writer is not
// left out if it watches too; the bus name sent last lets a client recognise its own writes.
void NetworkService::inputWritten(const DriveInputWrite &write)
{
    const QList<UpdateFanout::ClientKey> watchers =
        m_fanout.inputWatchers({write.network, write.deviceId});
    if (watchers.isEmpty())
        return;
    const QString network = NetworkStore::nameFromFile(QFileInfo(write.network).fileName());
    for (const auto &[busName, path] : watchers) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(busName, path, kClientInterface, kInputWritten);
        // A client that has left must not be started again by a message meant for it.
        message.setAutoStartService(false);
        message << network << write.deviceId << write.variable << write.text << write.writer.program
                << write.writer.sender;
        m_connection.send(message);
    }
}

void NetworkService::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    // Ten changes in one turn queue one flush: the first sets the flag and the other nine return
    // above.
    m_flushScheduled = true;
    // Every update of this turn of the event loop goes out in one message per client.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the flush, so that a change that comes in while flush() runs queues
            // another one and does not get stuck.
            m_flushScheduled = false;
            m_fanout.flush();
        },
        Qt::QueuedConnection);
}

// Sends one batch in one of two ways: without waiting for an answer, or, when the fan-out asks for
// confirmation, as a call whose outcome is reported back to it. That outcome is how the fan-out
// learns whether a client keeps up.
void NetworkService::send(const UpdateFanout::ClientKey &client, const UpdateFanout::Batch &batch)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(client.first, client.second, kClientInterface, kUpdates);
    message.setAutoStartService(false);
    message << QVariant::fromValue(batch.updates) << batch.dropped << batch.askConfirmation;
    if (batch.dropped)
        qWarning("tarvos-netd: %s did not read its updates in time; %u were coalesced",
                 qPrintable(client.first), batch.dropped);
    if (!batch.askConfirmation) {
        m_connection.send(message);
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    // The client and the sequence number are captured by value, since the answer comes long after
    // the arguments of send() are gone. A normal reply confirms the batch with true. NoReply, such
    // as a time-out, reports false and keeps the client, which may just be slow; other errors
    // remove it.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, client, sequence = batch.sequence](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                // The client object is gone (or never was): it gets nothing more.
                if (w->isError() && w->error().type() != QDBusError::NoReply)
                    m_fanout.removeClient(client);
                else
                    m_fanout.confirmed(client, sequence, !w->isError());
            });
}
