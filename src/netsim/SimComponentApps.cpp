// Component applications of the simulated server, each a row of component_apps.

#include "SimComponentApps.h"

namespace SimObjects {
namespace {

// Presents rows of component_apps as objects. A SimComponentApp keeps only the session, its row id
// and its parent; getters for stored values query the row each time, so two objects of one row
// show the same data. SimComponentApps lists the rows of one owner, and its Add inserts a row and
// wraps the new id through m_make. Setters and Add both call checkServerFault before they open a
// transaction. Code outside gets a collection through makeComponentApps.
class SimComponentApp final : public ComponentApp
{
public:
    SimComponentApp(Session session, qint64 id, Ref<PlatformObject> parent)
        : m_session(std::move(session))
        , m_id(id)
        , m_parent(std::move(parent))
    {
    }
    qint16 objectClass() const override { return ObjectClass::ComponentApp; }
    QString name() const override { return text("SELECT name FROM component_apps WHERE id = ?1"); }
    Ref<PlatformObject> Parent() const override { return m_parent; }

    QString programIdentifier() const override
    {
        return text("SELECT program_identifier FROM component_apps WHERE id = ?1");
    }
    qint32 commandId() const override
    {
        return qint32(number("SELECT command_id FROM component_apps WHERE id = ?1"));
    }
    // The parameter is the new command id, bound as ?2; the row is still chosen by m_id.
    void setCommandId(qint32 id) override
    {
        write("UPDATE component_apps SET command_id = ?2 WHERE id = ?1", id);
    }
    // The class id that was given to Add, whereas objectClass() is the fixed class of this
    // wrapper.
    qint16 objectClassId() const override
    {
        return qint16(number("SELECT object_class FROM component_apps WHERE id = ?1"));
    }
    QString description() const override
    {
        return text("SELECT description FROM component_apps WHERE id = ?1");
    }
    void setDescription(const QString &value) override
    {
        write("UPDATE component_apps SET description = ?2 WHERE id = ?1", value);
    }
    QString versionText() const override
    {
        return text("SELECT version_text FROM component_apps WHERE id = ?1");
    }
    void setVersionText(const QString &value) override
    {
        write("UPDATE component_apps SET version_text = ?2 WHERE id = ?1", value);
    }
    QString secondText() const override
    {
        return text("SELECT second_text FROM component_apps WHERE id = ?1");
    }
    void setSecondText(const QString &value) override
    {
        write("UPDATE component_apps SET second_text = ?2 WHERE id = ?1", value);
    }
    bool defaultFlag() const override
    {
        // Any nonzero number reads as true, while the setter stores just 1 or 0.
        return number("SELECT default_flag FROM component_apps WHERE id = ?1") != 0;
    }
    void setDefaultFlag(bool on) override
    {
        write("UPDATE component_apps SET default_flag = ?2 WHERE id = ?1", qint64(on ? 1 : 0));
    }

private:
    // Binds the row id as ?1 and steps to the row, so each statement given to text() or number()
    // needs that placeholder and its result in column 0. Both read the column straight afterwards,
    // which relies on raise() not returning when the row is gone.
    void requireRow(Query &query) const
    {
        query.bind(1, m_id);
        if (!query.next())
            m_session->raise(SimError::ItemNotFound,
                             QStringLiteral("The component application no longer exists."));
    }
    QString text(const char *sql) const
    {
        Query query(m_session->db(), sql);
        requireRow(query);
        return query.text(0);
    }
    qint64 number(const char *sql) const
    {
        Query query(m_session->db(), sql);
        requireRow(query);
        return query.integer(0);
    }
    // The statement must take the row id as ?1 and the new value as ?2.
    template <typename V> void write(const char *sql, const V &value)
    {
        m_session->checkServerFault(SimFaults::Call::ComponentApps);
        // Decided at compile time: the integer types have no size(), so the length check may exist
        // only for QString. A text of exactly kMaxValueText characters is accepted.
        if constexpr (std::is_same_v<V, QString>) {
            if (value.size() > kMaxValueText)
                m_session->raise(SimError::InvalidValue, QStringLiteral("The text is too long."));
        }
        Transaction transaction(m_session->db());
        Query(m_session->db(), sql).bind(1, m_id).bind(2, value).run();
        transaction.commit();
    }

    Session m_session;
    qint64 m_id;
    Ref<PlatformObject> m_parent;
};

// The owner kind and id select the rows through the ListSpec condition, so ids need to be unique
// only within one kind: system 7 and block 7 have separate lists.
class SimComponentApps final : public SqlCollection<ComponentApp, ComponentAppCollection>
{
public:
    // ownerKind: 1 the server, 2 a system, 3 a device template, 4 a template's block.
    SimComponentApps(const Session &session, int ownerKind, qint64 ownerId,
                     const Ref<PlatformObject> &parent)
        : SqlCollection(session,
                        ListSpec{"component_apps", "owner_kind = ?1 AND owner_id = ?2", 2,
                                 ownerKind, ownerId},
                        ObjectClass::ComponentApps, parent, Make())
        , m_ownerKind(ownerKind)
        , m_ownerId(ownerId)
    {
        // The base was constructed with an empty Make(), so the factory has to be set here before
        // an object can be made. It captures copies of session and parent, not this, and gives
        // each application the same parent as the collection.
        m_make = [session, parent](qint64 id) -> Ref<ComponentApp> {
            return std::make_shared<SimComponentApp>(session, id, parent);
        };
    }

    Ref<ComponentApp> Add(const QString &name, const QString &programIdentifier,
                          qint16 objectClassId) override
    {
        m_session->checkServerFault(SimFaults::Call::ComponentApps);
        checkName(m_session, name, QStringLiteral("component application"));
        // Only the length is limited here; an empty identifier passes.
        if (programIdentifier.size() > kMaxName)
            m_session->raise(SimError::InvalidArgument,
                             QStringLiteral("The program identifier is too long."));
        SqliteDb &db = m_session->db();
        Transaction transaction(db);
        {
            // Names are unique per owner. "Clock" under owner kind 2, id 7 does not prevent
            // "Clock" under kind 4, id 7, but a second one under kind 2, id 7 raises
            // AlreadyExists. The lookup shares the transaction with the insert.
            Query exists(db, "SELECT 1 FROM component_apps WHERE owner_kind = ?1 AND "
                             "owner_id = ?2 AND name = ?3");
            exists.bind(1, m_ownerKind).bind(2, m_ownerId).bind(3, name);
            if (exists.next())
                m_session->raise(SimError::AlreadyExists,
                                 QStringLiteral("A component application named \"%1\" exists "
                                                "already.")
                                     .arg(name));
        }
        // Columns not named here, such as command_id, description and default_flag, take the
        // defaults of the schema until a setter writes them.
        Query(db, "INSERT INTO component_apps(owner_kind, owner_id, name, program_identifier, "
                  "object_class) VALUES(?1, ?2, ?3, ?4, ?5)")
            .bind(1, m_ownerKind)
            .bind(2, m_ownerId)
            .bind(3, name)
            .bind(4, programIdentifier)
            .bind(5, objectClassId)
            .run();
        const qint64 id = db.lastInsertId();
        transaction.commit();
        return m_make(id);
    }

private:
    // The same values as in the ListSpec, kept for Add to bind; if they differed, an added row
    // would not appear in its own collection.
    int m_ownerKind;
    qint64 m_ownerId;
};

} // namespace

// The classes above are local to this source, so callers work with the ComponentAppCollection
// interface alone. The owner kind and id are passed on unchanged.
Ref<ComponentAppCollection> makeComponentApps(const Session &session, int ownerKind, qint64 ownerId,
                                              const Ref<PlatformObject> &parent)
{
    return std::make_shared<SimComponentApps>(session, ownerKind, ownerId, parent);
}

} // namespace SimObjects
