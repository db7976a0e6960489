/*
 * Holds the client's end of the bus calls to the network service: it makes sure that there is a
 * bus, turns error replies into exceptions and compares networks folders. Calls through the proxy
 * are answered, while post() sends and forgets.
 */
#include "NetworkServiceClient.h"

#include "SimErrors.h"

#include <QDir>
#include <QFileInfo>

using namespace NetworkServiceProtocol;

NetworkServiceClient::NetworkServiceClient(const QDBusConnection &connection, int timeoutMs)
    : m_connection(connection)
    , m_proxy(kService, kPath, connection)
{
    registerTypes();
    m_proxy.setTimeout(timeoutMs);
}

void NetworkServiceClient::requireBus() const
{
    if (!m_connection.isConnected())
        throw PlatformError(SimError::ServiceFailure,
                            QStringLiteral("There is no session bus (%1), so the network service "
                                           "that runs the drives cannot be reached. Run this in "
                                           "the desktop session, or under dbus-run-session "
                                           "with the programs that use the drives.")
                                .arg(m_connection.lastError().message().left(300)));
}

// An error reply becomes the exception that errorFrom() builds from it; any other message that is
// not a reply counts as no answer.
void NetworkServiceClient::check(const QDBusMessage &reply) const
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw errorFrom(reply);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw PlatformError(SimError::ServiceFailure,
                            QStringLiteral("The network service gave no answer."));
}

// The caller does not learn of a failure, and a service that is not running stays so.
void NetworkServiceClient::post(const QString &member, const QList<QVariant> &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, member);
    message.setArguments(arguments);
    message.setAutoStartService(false);
    m_connection.send(message);
}

QString NetworkServiceClient::serviceFolder()
{
    return answer(m_proxy.NetworksFolder()).value();
}

bool NetworkServiceClient::sameFolder(const QString &one, const QString &other)
{
    const auto canonical = [](const QString &folder) {
        const QString path = QFileInfo(folder).canonicalFilePath();
        // canonicalFilePath() resolves symbolic links but is empty for a folder that does not
        // exist; then the cleaned absolute path is compared, so "/a/x/../b" still equals "/a/b".
        return path.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : path;
    };
    return canonical(one) == canonical(other);
}
