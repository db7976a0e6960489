// Networks of the simulated server, one database file each in the networks folder, and
// the collection of them.

#include "SimNetwork.h"

#include "SimSystem.h"

#include <QFileInfo>

namespace SimObjects {
namespace {

// An object is open exactly while it holds a session. One made by the collection starts closed and
// knows just its path and name; one made from an existing session is open from the start.
class SimNetwork final : public Network, public std::enable_shared_from_this<SimNetwork>
{
public:
    SimNetwork(std::shared_ptr<SimCore> core, QString path, QString name, Session session = {})
        : m_core(std::move(core))
        , m_path(std::move(path))
        , m_name(std::move(name))
        , m_session(std::move(session))
    {
    }
    qint16 objectClass() const override { return ObjectClass::Network; }
    // Once open, the name comes from the store; before that it is the name the object was created
    // with, which may differ from it in case.
    QString name() const override { return m_session ? m_session->store().networkName() : m_name; }
    Ref<PlatformObject> Parent() const override { noParent(m_session, ObjectClass::Network); }

    // The server and fault checks run even when the network is open already, so a repeated call
    // can still throw; the session it holds is then kept. Otherwise a repeated call changes
    // nothing.
    void Open() override
    {
        m_core->requireOpen();
        checkServerCall(*m_core, SimFaults::Call::NetworkOpen);
        if (!m_session)
            m_session = m_core->session(m_path);
    }
    // Drops this object's hold on the session. Systems and collections obtained earlier carry
    // their own copy and are not closed by this.
    void Close() override { m_session.reset(); }
    bool IsOpen() const override { return bool(m_session); }

    Ref<Collection<NetSystem>> Systems() const override
    {
        requireOpen();
        const Session session = m_session;
        // The condition is true for any row, as a database file holds a single network and its
        // systems need no filter. The lambda holds its own copy of the session, so the collection
        // does not depend on this object staying open.
        return std::make_shared<SqlCollection<NetSystem>>(
            m_session, ListSpec{"systems", "1 = 1", 0}, ObjectClass::Systems, self(),
            [session](qint64 id) { return makeSystem(session, id); });
    }
    Ref<Collection<Channel>> Channels() const override
    {
        requireOpen();
        return namedCollection<Channel>(m_session, ObjectClass::Channel, ObjectClass::Channels, 0,
                                        self());
    }
    Ref<Collection<NetworkServiceDevice>> NetworkServiceDevices() const override
    {
        requireOpen();
        return namedCollection<NetworkServiceDevice>(m_session, ObjectClass::NetworkServiceDevice,
                                                     ObjectClass::NetworkServiceDevices, 0, self());
    }

private:
    // Throws directly instead of going through the session, because there is none in the case it
    // reports.
    void requireOpen() const
    {
        if (!m_session)
            throw PlatformError(SimError::NotOpen,
                                QStringLiteral("The network %1 is not open.").arg(m_name));
    }
    Ref<PlatformObject> self() const
    {
        return std::const_pointer_cast<SimNetwork>(shared_from_this());
    }

    std::shared_ptr<SimCore> m_core;
    QString m_path;
    QString m_name;
    Session m_session;
};

// Keeps no list of its own: the names are requested from the store on each use. A position can
// therefore mean another network after files were added or removed between Count() and Item().
class SimNetworks final : public Collection<Network>
{
public:
    explicit SimNetworks(std::shared_ptr<SimCore> core)
        : m_core(std::move(core))
    {
    }
    qint16 objectClass() const override { return ObjectClass::Networks; }
    QString name() const override { return className(ObjectClass::Networks); }
    Ref<PlatformObject> Parent() const override { noParent({}, ObjectClass::Networks); }
    int Count() const override { return int(names().size()); }
    Ref<Network> Item(int position) const override
    {
        checkServerCall(*m_core, SimFaults::Call::NetworkLookup);
        const QStringList all = names();
        // Positions start at 1: with three networks, 1 to 3 are valid and 3 maps to index 2, while
        // 0 and 4 raise ItemNotFound.
        if (position < 1 || position > all.size())
            throw PlatformError(SimError::ItemNotFound,
                                QStringLiteral("There is no network %1.").arg(position));
        return make(all[position - 1]);
    }
    Ref<Network> Item(const QString &key) const override
    {
        checkServerCall(*m_core, SimFaults::Call::NetworkLookup);
        const QString folder = m_core->options.networksFolder;
        // An exact file is tried first, so of two names that differ just in case the one spelled
        // like the key wins. On a file system that ignores case this test also accepts another
        // spelling, and the network then bears the key's spelling until it is opened. An empty key
        // skips the test and ends in NetworkMissing.
        if (!key.isEmpty() && QFileInfo(NetworkStore::fileFor(folder, key)).isFile())
            return make(key);
        // Names are matched without regard to case when no exact one exists.
        for (const QString &name : names()) {
            if (name.compare(key, Qt::CaseInsensitive) == 0)
                return make(name);
        }
        throw PlatformError(SimError::NetworkMissing,
                            QStringLiteral("The network \"%1\" does not exist in %2.")
                                .arg(key.left(kMaxName), folder));
    }

private:
    QStringList names() const { return NetworkStore::networkNames(m_core->options.networksFolder); }
    // Returns a new, closed object each time, so opening the network got from one Item() call does
    // not open the one got from another.
    Ref<Network> make(const QString &name) const
    {
        return std::make_shared<SimNetwork>(
            m_core, NetworkStore::fileFor(m_core->options.networksFolder, name), name);
    }

    std::shared_ptr<SimCore> m_core;
};

} // namespace

// Builds the parent for objects that have just a session: it shares that session and its core, and
// therefore reports itself as open without a call to Open().
Ref<Network> makeNetwork(const Session &session)
{
    return std::make_shared<SimNetwork>(session->core().shared_from_this(), session->store().path(),
                                        session->store().networkName(), session);
}

Ref<Collection<Network>> makeNetworks(std::shared_ptr<SimCore> core)
{
    return std::make_shared<SimNetworks>(std::move(core));
}

} // namespace SimObjects
