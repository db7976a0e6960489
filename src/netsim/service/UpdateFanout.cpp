/*
 * Keeps, for each client object, the variables it tagged and the devices it watches, and queues
 * value changes until they can go out as batches. valueChanged() looks up the subscribers and
 * appends to their pending lists; flush(), or an answer arriving at confirmed(), passes a list to
 * the sender if maySend() allows it. The clients live in m_clients, while m_subscribers and
 * m_inputWatchers hold plain pointers to them, so both must lose a client's pointers before it is
 * erased.
 */
#include "UpdateFanout.h"

#include "PlatformError.h"
#include "SimErrors.h"

using namespace NetworkServiceProtocol;

struct UpdateFanout::Client
{
    ClientKey key;
    QHash<DriveVariable, qint32> tags;
    QSet<DeviceKey> watched;
    Updates pending;
    // Batches sent, and how many of them the client confirmed it took.
    quint64 sent = 0;
    // The highest batch number confirmed, which stands for the earlier ones too.
    quint64 confirmed = 0;
    bool confirmationAsked = false;
    quint32 dropped = 0;
    // Once more than the limit waited: where each tag's held update is, so a later one
    // replaces it in place (one look-up, not a pass over everything held).
    QHash<qint32, qsizetype> heldAt;
    // While set, pending holds one entry per tag and heldAt gives its index.
    bool coalescing = false;
};

UpdateFanout::UpdateFanout(const Limits &limits, Sender send)
    : m_limits(limits)
    , m_send(std::move(send))
{
}

UpdateFanout::~UpdateFanout() = default;

namespace {

template <typename Key, typename Value>
void removeFrom(QHash<Key, QList<Value *>> &lists, const Key &key, Value *value)
{
    auto found = lists.find(key);
    if (found == lists.end())
        return;
    found->removeAll(value);
    // An empty list is erased with its key, so finding a key means that somebody subscribed;
    // valueChanged() relies on this for its result.
    if (found->isEmpty())
        lists.erase(found);
}

} // namespace

UpdateFanout::Client &UpdateFanout::clientFor(const ClientKey &key)
{
    auto found = m_clients.find(key);
    if (found != m_clients.end())
        return *found->second;
    // The limit is per connection: its objects are counted by the first half of the key, and with
    // 64 present a 65th is refused.
    int objects = 0;
    for (const auto &[other, client] : m_clients)
        objects += other.first == key.first ? 1 : 0;
    if (objects >= kMaxClientsPerConnection)
        throw PlatformError(SimError::TooMany,
                            QStringLiteral("One connection may have %1 client objects at most.")
                                .arg(kMaxClientsPerConnection));
    auto made = std::make_unique<Client>();
    made->key = key;
    return *m_clients.emplace(key, std::move(made)).first->second;
}

bool UpdateFanout::hasClient(const ClientKey &client) const
{
    return m_clients.find(client) != m_clients.end();
}

void UpdateFanout::setTag(const ClientKey &key, const DriveVariable &variable, qint32 tag)
{
    if (tag == 0) {
        // Taking a tag away makes no client object.
        auto found = m_clients.find(key);
        if (found == m_clients.end())
            return;
        Client &client = *found->second;
        if (client.tags.remove(variable))
            removeFrom(m_subscribers, variable, &client);
        dropIfUnused(key);
        return;
    }
    Client &client = clientFor(key);
    auto found = client.tags.find(variable);
    // A new tag for a known variable just replaces the number. The client is already in
    // m_subscribers, and a second entry would queue each change twice.
    if (found != client.tags.end()) {
        found.value() = tag;
        return;
    }
    if (client.tags.size() >= kMaxTagsPerClient) {
        dropIfUnused(key);
        throw PlatformError(
            SimError::TooMany,
            QStringLiteral("A client may tag %1 variables at most.").arg(kMaxTagsPerClient));
    }
    client.tags.insert(variable, tag);
    m_subscribers[variable].append(&client);
}

void UpdateFanout::watchInputs(const ClientKey &key, const DeviceKey &device, bool on)
{
    if (!on) {
        auto found = m_clients.find(key);
        if (found == m_clients.end())
            return;
        if (found->second->watched.remove(device))
            removeFrom(m_inputWatchers, device, found->second.get());
        dropIfUnused(key);
        return;
    }
    Client &client = clientFor(key);
    if (client.watched.contains(device))
        return;
    if (client.watched.size() >= kMaxTagsPerClient) {
        dropIfUnused(key);
        throw PlatformError(
            SimError::TooMany,
            QStringLiteral("A client may watch %1 devices at most.").arg(kMaxTagsPerClient));
    }
    client.watched.insert(device);
    m_inputWatchers[device].append(&client);
}

QList<UpdateFanout::ClientKey> UpdateFanout::inputWatchers(const DeviceKey &device) const
{
    QList<ClientKey> keys;
    for (const Client *client : m_inputWatchers.value(device))
        keys.append(client->key);
    return keys;
}

// Removes the client's pointers from both look-up tables but leaves the client itself; the callers
// erase it right afterwards.
void UpdateFanout::forget(Client &client)
{
    for (const DeviceKey &device : std::as_const(client.watched))
        removeFrom(m_inputWatchers, device, &client);
    for (auto it = client.tags.cbegin(); it != client.tags.cend(); ++it)
        removeFrom(m_subscribers, it.key(), &client);
}

void UpdateFanout::dropIfUnused(const ClientKey &key)
{
    auto found = m_clients.find(key);
    // With no tags and no watches left, neither table points to the client, so it can be erased
    // without forget(). Its pending updates go with it.
    if (found != m_clients.end() && found->second->tags.isEmpty() &&
        found->second->watched.isEmpty())
        m_clients.erase(found);
}

void UpdateFanout::removeClient(const ClientKey &key)
{
    auto found = m_clients.find(key);
    if (found == m_clients.end())
        return;
    forget(*found->second);
    m_clients.erase(found);
}

void UpdateFanout::removeConnection(const QString &busName)
{
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (it->first.first == busName) {
            forget(*it->second);
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
}

bool UpdateFanout::valueChanged(const DriveVariable &variable, const QString &value)
{
    auto subscribers = m_subscribers.constFind(variable);
    if (subscribers == m_subscribers.constEnd())
        return false;
    for (Client *client : *subscribers) {
        const qint32 tag = client->tags.value(variable);
        if (client->coalescing) {
            auto held = client->heldAt.constFind(tag);
            if (held != client->heldAt.constEnd()) {
                client->pending[*held].value = value;
                ++client->dropped;
            } else {
                client->heldAt.insert(tag, client->pending.size());
                client->pending.append({tag, value});
            }
            continue;
        }
        client->pending.append({tag, value});
        if (client->pending.size() <= m_limits.maxPending)
            continue;
        // The client does not keep up: only the latest value of each tag stays, until
        // its next batch goes out.
        Updates latest;
        // With a limit of 3 and tags 5, 6, 5, 5 waiting, the result is 5 with its last value, then
        // 6, and dropped grows by 2. From then on a change to a held tag overwrites its entry in
        // place, so the list grows by new tags alone.
        for (const Update &update : std::as_const(client->pending)) {
            auto seen = client->heldAt.constFind(update.tag);
            if (seen == client->heldAt.constEnd()) {
                client->heldAt.insert(update.tag, latest.size());
                latest.append(update);
            } else {
                latest[*seen].value = update.value;
                ++client->dropped;
            }
        }
        client->pending = std::move(latest);
        client->coalescing = true;
    }
    return true;
}

void UpdateFanout::flush()
{
    // The sender runs inside this loop, so it must not remove the client being visited.
    for (auto &[key, client] : m_clients) {
        if (!client->pending.isEmpty() && maySend(*client))
            send(*client);
    }
}

// With nothing confirmed, batch 4 is the first to ask (3 + 1 - 0 = 4). Further batches still go
// out while the question is open, up to number 16 by default; then updates wait for confirmed().
bool UpdateFanout::maySend(const Client &client) const
{
    // A client that has not confirmed enough batches gets no more; when it has not even
    // been asked (an earlier question timed out), the next batch asks again.
    return client.sent - client.confirmed < quint64(m_limits.maxInFlight) ||
           !client.confirmationAsked;
}

void UpdateFanout::send(Client &client)
{
    Batch batch;
    // Only every few batches asks the client to confirm: a reply for each would double
    // the messages and the wake-ups on the way of every update.
    batch.askConfirmation =
        !client.confirmationAsked && client.sent + 1 - client.confirmed >= quint64(kConfirmEvery);
    batch.updates = std::exchange(client.pending, {});
    batch.dropped = std::exchange(client.dropped, 0);
    // The indexes point into the list just handed off, so they go before the next update is
    // queued.
    client.heldAt.clear();
    client.coalescing = false;
    batch.sequence = ++client.sent;
    client.confirmationAsked = client.confirmationAsked || batch.askConfirmation;
    m_send(client.key, batch);
}

void UpdateFanout::confirmed(const ClientKey &key, quint64 sequence, bool answered)
{
    auto found = m_clients.find(key);
    if (found == m_clients.end())
        return;
    Client &client = *found->second;
    // An answer and a time-out both close the open question. After a time-out the confirmed count
    // stays put, but the next batch may go and, with 4 or more unconfirmed, asks again.
    client.confirmationAsked = false;
    // Confirming batch 4 covers 1 to 4: with 16 sent, 12 remain open and sending resumes.
    if (answered)
        client.confirmed = qMax(client.confirmed, sequence);
    if (!client.pending.isEmpty() && maySend(client))
        send(client);
}
