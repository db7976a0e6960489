/*
 * Asks the network service about its running drives over D-Bus and turns the replies into plain
 * structures, refusing an answer that does not have the expected shape. Reading a state, listing
 * the drives and tripping one first go through checkFolder(), which throws when the service keeps
 * another folder and remembers a match. followDevice() makes the same comparison itself and treats
 * a mismatch as "nothing to do". Replies are checked by their D-Bus signature first and by the
 * type of the single values after that, so bad data ends in a PlatformError, not in silent
 * defaults.
 */
#include "LiveDrives.h"

#include "PlatformError.h"
#include "SimErrors.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>

namespace {

// The bus may have to start the service first (a sanitizer build takes its time).
constexpr int kCallTimeoutMs = 25000;

PlatformError unreadable(const QString &member, const QString &what)
{
    // Both texts go into one arg() call, which fills the places in a single pass: a "%2" inside
    // text from the service stays as it is. `what` has no final stop, since the template adds it.
    return PlatformError(
        SimError::ServiceFailure,
        QStringLiteral("The network service's answer to %1 cannot be read: %2.").arg(member, what));
}

// A container inside a variant arrives either as the Qt type or still marshalled.
bool isContainer(const QVariant &value, QMetaType plain, const char *signature)
{
    if (value.metaType() == plain)
        return true;
    // currentSignature() only looks at the marshalled value and reads nothing from it, so the
    // caller can still unpack it with qdbus_cast.
    return value.metaType() == QMetaType::fromType<QDBusArgument>() &&
           value.value<QDBusArgument>().currentSignature() == QLatin1String(signature);
}

LiveDriveState readState(const QDBusMessage &reply)
{
    const QString member = QStringLiteral("DriveState");
    // This signature stands for exactly one argument, so taking argument 0 below needs no further
    // check.
    if (reply.signature() != QStringLiteral("a{sv}"))
        throw unreadable(member, QStringLiteral("it is no map of values"));
    const QVariantMap map = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    // Types are compared, not converted: an int 1 for "online" is refused although toBool() would
    // take it. A missing key gives an invalid QVariant, which fails the same comparison.
    const auto typed = [&](const QString &key, QMetaType type) {
        const QVariant value = map.value(key);
        if (value.metaType() != type)
            throw unreadable(member,
                             QStringLiteral("\"%1\" is missing or of another type").arg(key));
        return value;
    };
    LiveDriveState state;
    state.family = typed(QStringLiteral("family"), QMetaType::fromType<QString>()).toString();
    if (state.family != QStringLiteral("RZT") && state.family != QStringLiteral("QX"))
        throw unreadable(member,
                         QStringLiteral("no drive family \"%1\"").arg(state.family.left(32)));
    const QMetaType boolean = QMetaType::fromType<bool>();
    state.online = typed(QStringLiteral("online"), boolean).toBool();
    state.running = typed(QStringLiteral("running"), boolean).toBool();
    state.tripped = typed(QStringLiteral("tripped"), boolean).toBool();
    state.adapting = typed(QStringLiteral("adapting"), boolean).toBool();
    state.output = typed(QStringLiteral("output"), QMetaType::fromType<double>()).toDouble();
    // A service of an earlier build does not report the receive time-out.
    const QMetaType number = QMetaType::fromType<int>();
    // "receiveTime" decides for all three values: when it is there, the other two must be there as
    // well; when it is not, they keep the defaults of LiveDriveState.
    if (map.contains(QStringLiteral("receiveTime"))) {
        state.receiveTime = typed(QStringLiteral("receiveTime"), number).toInt();
        state.timeoutFunction = typed(QStringLiteral("timeoutFunction"), number).toInt();
        state.timedOut = typed(QStringLiteral("timedOut"), boolean).toBool();
    }

    const QVariant words = map.value(QStringLiteral("words"));
    if (!isContainer(words, QMetaType::fromType<QVariantList>(), "av"))
        throw unreadable(member, QStringLiteral("\"words\" is missing or of another type"));
    const QVariantList list = qdbus_cast<QVariantList>(words);
    // The loop below runs over the size of the array and indexes the list with it, so the two
    // sizes must agree first.
    if (list.size() != qsizetype(state.words.size()))
        throw unreadable(member, QStringLiteral("%1 status words, not 6").arg(list.size()));
    for (size_t i = 0; i < state.words.size(); ++i) {
        const QVariant &word = list[qsizetype(i)];
        // Words travel as uint. 0xFFFF passes and 0x10000 is refused, so the cast to quint16 cuts
        // nothing off.
        if (word.metaType() != QMetaType::fromType<uint>() || word.toUInt() > 0xFFFF)
            throw unreadable(member, QStringLiteral("status word %1 is no 16-bit word").arg(i));
        state.words[i] = quint16(word.toUInt());
    }

    const QVariant differences = map.value(QStringLiteral("differences"));
    if (!isContainer(differences, QMetaType::fromType<QStringList>(), "as"))
        throw unreadable(member, QStringLiteral("\"differences\" is missing or of another type"));
    for (const QString &line : qdbus_cast<QStringList>(differences)) {
        // "803 10 20" gives parameter 803, working value 10 and stored value 20. split() keeps
        // empty parts, so a doubled space makes four parts and the line is refused.
        const QStringList parts = line.split(u' ');
        // All start as false, so a line with the wrong number of parts fails in the same test as
        // one with a bad number.
        bool ok[3] = {false, false, false};
        LiveDriveState::Difference difference;
        if (parts.size() == 3) {
            difference.parameter = parts[0].toInt(&ok[0]);
            difference.working = parts[1].toInt(&ok[1]);
            difference.stored = parts[2].toInt(&ok[2]);
        }
        if (!ok[0] || !ok[1] || !ok[2])
            throw unreadable(member,
                             QStringLiteral("the difference \"%1\" is no \"parameter working "
                                            "stored\"")
                                 .arg(line.left(64)));
        state.differences.append(difference);
    }
    return state;
}

} // namespace

LiveDrives::LiveDrives(const QDBusConnection &connection, const QString &networksFolder)
    : m_client(connection, kCallTimeoutMs)
    , m_folder(networksFolder)
{
}

LiveDriveAccessFactory LiveDrives::sessionFactory()
{
    return [](const QString &networksFolder) -> std::unique_ptr<LiveDriveAccess> {
        return std::make_unique<LiveDrives>(QDBusConnection::sessionBus(), networksFolder);
    };
}

// Throws without a bus. The service's folder is kept in a member because checkFolder() names it in
// its error message.
bool LiveDrives::sameFolder()
{
    m_client.requireBus();
    m_serviceFolder = m_client.serviceFolder();
    return NetworkServiceClient::sameFolder(m_serviceFolder, m_folder);
}

// A match is remembered and spares later calls the extra question to the service; a mismatch is
// not, so the next call asks again.
void LiveDrives::checkFolder()
{
    if (m_folderChecked)
        return;
    if (!sameFolder())
        throw PlatformError(SimError::ServiceFailure,
                            QStringLiteral("The network service of this session keeps the "
                                           "networks of %1, not those of %2: its drives are "
                                           "other networks' drives. Start the session bus (and "
                                           "so the service) with the same TARVOS_NETWORKS_DIR.")
                                .arg(m_serviceFolder.left(500), m_folder));
    m_folderChecked = true;
}

LiveDriveState LiveDrives::driveState(const QString &network, const QString &devicePath)
{
    checkFolder();
    // The raw message is handed on, not a converted map, because readState() needs its signature.
    return readState(m_client.answer(m_client.service().DriveState(network, devicePath)).reply());
}

QList<RunningDrive> LiveDrives::runningDrives()
{
    checkFolder();
    const QString member = QStringLiteral("RunningDrives");
    const QDBusMessage reply = m_client.answer(m_client.service().RunningDrives()).reply();
    if (reply.signature() != QStringLiteral("av"))
        throw unreadable(member, QStringLiteral("it is no list"));
    QList<RunningDrive> drives;
    // Each entry is a variant of its own that holds a list of texts, hence the second check and
    // the second cast inside the loop.
    for (const QVariant &entry : qdbus_cast<QVariantList>(reply.arguments().value(0))) {
        if (!isContainer(entry, QMetaType::fromType<QStringList>(), "as"))
            throw unreadable(member, QStringLiteral("an entry is no list of texts"));
        const QStringList names = qdbus_cast<QStringList>(entry);
        if (names.size() != 2)
            throw unreadable(member, QStringLiteral("an entry is no network and device path"));
        drives.append({names[0], names[1]});
    }
    return drives;
}

// The range of `alarmBit` is left to the service, whose Trip() takes 0 to 15.
void LiveDrives::trip(const QString &network, const QString &devicePath, int alarmBit)
{
    checkFolder();
    m_client.answer(m_client.service().Trip(network, devicePath, alarmBit));
}

// Returns true once the service has been told to refresh the device, and false when there is
// nobody to tell. A refresh that the service refuses is not covered by false.
bool LiveDrives::followDevice(const QString &network, qint64 deviceId)
{
    // Nothing runs without a bus, without the service, or in a service of other
    // networks; the service is not started just to be told.
    const QDBusConnection bus = m_client.connection();
    // The order matters: interface() is tested before it is used, and the name is looked up before
    // sameFolder(), whose call could start the service.
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(NetworkServiceProtocol::kService).value())
        return false;
    if (!sameFolder())
        return false;
    m_client.answer(m_client.service().Refresh(network, deviceId));
    return true;
}
