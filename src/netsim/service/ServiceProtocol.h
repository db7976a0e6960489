#pragma once

#include <QDBusArgument>
#include <QDBusMessage>
#include <QList>
#include <QString>

class PlatformError;

// What the network service and its clients say to each other on the session bus.
namespace NetworkServiceProtocol {

inline const QString kService = QStringLiteral("Tarvos.NetworkService");
inline const QString kPath = QStringLiteral("/Tarvos/NetworkService");
inline const QString kInterface = QStringLiteral("Tarvos.NetworkService");
// Each client object receives its updates here.
inline const QString kClientInterface = QStringLiteral("Tarvos.NetworkClient");
inline const QString kUpdates = QStringLiteral("Updates");
// A watched device's input was written: network, device, variable, text, the writer's
// program name and unique bus name.
inline const QString kInputWritten = QStringLiteral("InputWritten");
// A platform error travels as "Tarvos.Error.E<number>" with its description.
inline const QString kErrorPrefix = QStringLiteral("Tarvos.Error.E");

// Limits that keep one client from growing the service without bound.
constexpr int kMaxTagsPerClient = 20000;
constexpr int kMaxClientsPerConnection = 64;
constexpr int kMaxText = 4096;
constexpr int kMaxFaultsForEveryNetwork = 1000;
// Every so many update batches the service asks the client to confirm that it took them.
constexpr int kConfirmEvery = 4;

// One update of a tagged variable.
struct Update
{
    qint32 tag = 0;
    QString value;
};
using Updates = QList<Update>;

void registerTypes();

QDBusMessage errorReply(const QDBusMessage &call, const PlatformError &error);
// The platform error that a failed reply carries: the service's own, or one that
// says why the bus could not bring the service up, or that it ended during the call.
PlatformError errorFrom(const QDBusMessage &reply);

} // namespace NetworkServiceProtocol

QDBusArgument &operator<<(QDBusArgument &argument, const NetworkServiceProtocol::Update &update);
const QDBusArgument &operator>>(const QDBusArgument &argument,
                                NetworkServiceProtocol::Update &update);
Q_DECLARE_METATYPE(NetworkServiceProtocol::Update)
