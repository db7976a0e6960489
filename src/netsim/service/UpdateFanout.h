#pragma once

#include "DriveHost.h"
#include "ServiceProtocol.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <memory>

// Who hears of which drive variable, and when: the client objects of the network
// service with their tags and watched devices, and the updates each has not taken yet.
// A client that leaves too many batches unconfirmed gets none until it confirms; its
// updates wait, coalesced to the latest of each tag when too many wait. No bus here:
// the service hands the batches on.
class UpdateFanout
{
public:
    // A client object: its connection's unique name and its object path.
    using ClientKey = std::pair<QString, QString>;
    using DeviceKey = QPair<QString, qint64>;

    struct Batch
    {
        NetworkServiceProtocol::Updates updates;
        // Updates coalesced away since the client's last batch.
        quint32 dropped = 0;
        // The client is to confirm this batch; confirmed() gets its answer.
        bool askConfirmation = false;
        quint64 sequence = 0;
    };
    using Sender = std::function<void(const ClientKey &, const Batch &)>;

    struct Limits
    {
        // Batches a client may leave unconfirmed before its updates are held.
        int maxInFlight = 16;
        // Updates held for a client before only the latest of each tag is kept.
        int maxPending = 4096;
    };

    UpdateFanout(const Limits &limits, Sender send);
    ~UpdateFanout();

    // A client's tag of a variable; 0 takes it away (and forgets a client left with
    // nothing). Throws PlatformError when the client would pass its limits.
    void setTag(const ClientKey &client, const DriveVariable &variable, qint32 tag);
    void watchInputs(const ClientKey &client, const DeviceKey &device, bool on);
    QList<ClientKey> inputWatchers(const DeviceKey &device) const;
    // Every client object of a connection that left the bus.
    void removeConnection(const QString &busName);
    void removeClient(const ClientKey &client);
    bool hasClient(const ClientKey &client) const;

    // Holds the update for each client that tagged the variable; false when none did.
    bool valueChanged(const DriveVariable &variable, const QString &value);
    // Hands on every held batch that may go now.
    void flush();
    // The client's answer to a batch that asked for one: taken, or (answered false)
    // not known, when the question timed out. The next batch asks again.
    void confirmed(const ClientKey &client, quint64 sequence, bool answered);

private:
    struct Client;

    Client &clientFor(const ClientKey &key);
    void forget(Client &client);
    void dropIfUnused(const ClientKey &key);
    bool maySend(const Client &client) const;
    void send(Client &client);

    Limits m_limits;
    Sender m_send;
    std::map<ClientKey, std::unique_ptr<Client>> m_clients;
    QHash<DriveVariable, QList<Client *>> m_subscribers;
    QHash<DeviceKey, QList<Client *>> m_inputWatchers;
};
