#pragma once

#include "PlatformError.h"
#include "ServiceProtocol.h"
#include "networkserviceproxy.h"

#include <QDBusConnection>
#include <QDBusPendingReply>

// The one way a program reaches the network service: the generated proxy with the
// time-out its owner chose, failures as PlatformError, and the service's networks
// folder compared with the program's.
class NetworkServiceClient
{
public:
    // `timeoutMs` covers the service's start by the bus on the first call.
    NetworkServiceClient(const QDBusConnection &connection, int timeoutMs);

    NetworkServiceProxy &service() { return m_proxy; }
    QDBusConnection connection() const { return m_connection; }
    // Throws when there is no bus to reach the service on.
    void requireBus() const;
    // The answer of a call made on service(); throws PlatformError when it failed.
    template <typename... Types>
    QDBusPendingReply<Types...> answer(QDBusPendingReply<Types...> pending) const
    {
        pending.waitForFinished();
        check(pending.reply());
        return pending;
    }
    // A call that is not waited for and does not start the service, for what must
    // never block (taking a tag away while handles go).
    void post(const QString &member, const QList<QVariant> &arguments) const;
    // Throws the PlatformError of a reply that is no answer.
    void check(const QDBusMessage &reply) const;
    QString serviceFolder();
    // Whether two names lead to one folder.
    static bool sameFolder(const QString &one, const QString &other);

private:
    QDBusConnection m_connection;
    NetworkServiceProxy m_proxy;
};
