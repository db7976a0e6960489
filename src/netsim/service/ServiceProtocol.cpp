/*
 * Turns platform errors into D-Bus error replies and back, and teaches Qt D-Bus to carry the
 * Update structure. An error number travels inside the error name, where errorFrom() finds it;
 * errors from the bus itself become a ServiceFailure with a text that tells the causes apart.
 * registerTypes() has to run before an Update is sent or received.
 */
#include "ServiceProtocol.h"

#include "PlatformError.h"
#include "SimErrors.h"

#include <QDBusError>
#include <QDBusMetaType>

namespace NetworkServiceProtocol {

void registerTypes()
{
    static const bool once = [] {
        // Update comes first, since the signature of the list is built from that of its element.
        qDBusRegisterMetaType<Update>();
        qDBusRegisterMetaType<Updates>();
        return true;
    }();
    Q_UNUSED(once);
}

QDBusMessage errorReply(const QDBusMessage &call, const PlatformError &error)
{
    return call.createErrorReply(kErrorPrefix + QString::number(error.number()),
                                 error.description());
}

PlatformError errorFrom(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    if (name.startsWith(kErrorPrefix)) {
        bool ok = false;
        // Tarvos.Error.E42 gives 42. When no number follows the prefix, the reply falls through
        // the cases for the bus and ends in the general one.
        const qint32 number = name.mid(kErrorPrefix.size()).toInt(&ok);
        if (ok)
            return PlatformError(number, reply.errorMessage());
    }
    if (name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"))
        return PlatformError(SimError::ServiceFailure,
                             QStringLiteral("The session bus does not know the network service "
                                            "(tarvos-netd): none of its service folders holds "
                                            "%1.service, which is installed with the programs "
                                            "under share/dbus-1/services.")
                                 .arg(kService));
    if (name.startsWith(QStringLiteral("org.freedesktop.DBus.Error.Spawn.")))
        return PlatformError(SimError::ServiceFailure,
                             QStringLiteral("The session bus could not start the network service "
                                            "(tarvos-netd): %1")
                                 .arg(reply.errorMessage().left(500)));
    // Several error names mean that no answer came; QDBusError maps them to the types tested here.
    const QDBusError::ErrorType type = QDBusError(reply).type();
    if (type == QDBusError::NoReply || type == QDBusError::Disconnected ||
        type == QDBusError::Timeout || type == QDBusError::TimedOut)
        return PlatformError(SimError::ServiceFailure,
                             QStringLiteral("The network service ended or did not answer during "
                                            "the call (%1); the drives restart from their stored "
                                            "copy at the next call.")
                                 .arg(reply.errorMessage()));
    // Both texts go into one arg() call, so a percent sign in the message is not taken for a
    // placeholder.
    return PlatformError(SimError::ServiceFailure,
                         QStringLiteral("The network service cannot be reached: %1 (%2).")
                             .arg(reply.errorMessage(), name));
}

} // namespace NetworkServiceProtocol

QDBusArgument &operator<<(QDBusArgument &argument, const NetworkServiceProtocol::Update &update)
{
    argument.beginStructure();
    argument << update.tag << update.value;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument,
                                NetworkServiceProtocol::Update &update)
{
    argument.beginStructure();
    // Same order as in operator<<: the tag, then the value.
    argument >> update.tag >> update.value;
    argument.endStructure();
    return argument;
}
