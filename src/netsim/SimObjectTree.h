// What the simulated server's object kinds share: limits, class names, rows, and the
// collections over rows that every kind's lists are made of.
#pragma once

#include "PlatformError.h"
#include "SimErrors.h"
#include "SimSession.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The simulated server's objects: each is a small handle (session and row id) that
// asks the network database afresh on every call, so nothing loads a whole network
// and changes made by another process are seen at once.
namespace SimObjects {

using Session = std::shared_ptr<NetworkSession>;

constexpr int kMaxName = 128;
constexpr int kMaxValueText = 1024;

// The name of an object class as the server shows it ("Network Variables").
QString className(qint16 cls);
[[noreturn]] void noParent(const Session &session, qint16 cls);
void checkName(const Session &session, const QString &name, const QString &what);
// A call of the server that belongs to no network session.
void checkServerCall(SimCore &core, SimFaults::Call call);
// The injected fault that a lookup in a collection of the network tree can meet.
std::optional<SimFaults::Call> treeLookupCall(qint16 collectionClass);
bool isDigits(const QString &text);

// Which rows of a table make up one collection: fixed SQL text from the kinds' sources, the
// owner's ids bound as parameters ?1 and ?2.
struct ListSpec
{
    std::string table;
    std::string where;
    int params = 0;
    qint64 first = 0;
    qint64 second = 0;
    std::string nameColumn = "name";
};

// The columns of a row that a query has stepped to, counted from `first`.
class Row
{
public:
    Row(const Query &query, int first)
        : m_query(query)
        , m_first(first)
    {
    }
    QString text(int column) const { return m_query.text(m_first + column); }
    qint64 integer(int column) const { return m_query.integer(m_first + column); }
    bool isNull(int column) const { return m_query.isNull(m_first + column); }

private:
    const Query &m_query;
    int m_first;
};

// An object kept as its row: T names its table (kTable), the columns it reads
// (kColumns), the text of the failure when the row is gone (goneText()), and has a
// constructor (session, id, row, extra...). Reads the row of `id` and makes the object.
template <typename T, typename... Extra>
std::shared_ptr<T> loadRow(const Session &session, qint64 id, Extra &&...extra)
{
    static const std::string sql =
        std::string("SELECT ") + T::kColumns + " FROM " + T::kTable + " WHERE id = ?1";
    Query query(session->db(), sql);
    query.bind(1, id);
    if (!query.next())
        session->raise(SimError::ItemNotFound, T::goneText());
    return std::make_shared<T>(session, id, Row(query, 0), std::forward<Extra>(extra)...);
}

// A collection over rows of the network database.
template <typename T, typename Base = Collection<T>> class SqlCollection : public Base
{
public:
    using Make = std::function<Ref<T>(qint64 id)>;
    // Items whose rows are read with their ids, in one statement per lookup: a lookup
    // followed by a read of the row took two, each with its own locking of the file.
    struct RowMaker
    {
        const char *columns;
        std::function<Ref<T>(qint64 id, const Row &row)> make;
    };

    SqlCollection(Session session, ListSpec spec, qint16 cls, Ref<PlatformObject> parent, Make make,
                  qint64 faultDevice = 0)
        : m_session(std::move(session))
        , m_spec(std::move(spec))
        , m_class(cls)
        , m_parent(std::move(parent))
        , m_make(std::move(make))
        , m_faultDevice(faultDevice)
    {
        buildSql();
    }
    SqlCollection(Session session, ListSpec spec, qint16 cls, Ref<PlatformObject> parent,
                  RowMaker rowMaker, qint64 faultDevice = 0)
        : m_session(std::move(session))
        , m_spec(std::move(spec))
        , m_class(cls)
        , m_parent(std::move(parent))
        , m_makeFromRow(std::move(rowMaker.make))
        , m_faultDevice(faultDevice)
    {
        buildSql(rowMaker.columns);
    }

    qint16 objectClass() const override { return m_class; }
    QString name() const override { return className(m_class); }
    Ref<PlatformObject> Parent() const override
    {
        if (!m_parent)
            noParent(m_session, m_class);
        return m_parent;
    }

    int Count() const override
    {
        check();
        Query query(m_session->db(), m_countSql);
        bindOwner(query);
        query.next();
        return int(query.integer(0));
    }

    Ref<T> Item(int position) const override
    {
        check();
        if (position >= 1) {
            Query query(m_session->db(), m_positionSql);
            bindOwner(query);
            query.bind(m_spec.params + 1, position - 1);
            if (query.next())
                return make(query);
        }
        m_session->raise(
            SimError::ItemNotFound,
            QStringLiteral("There is no item %1 in the %2.").arg(position).arg(className(m_class)));
    }

    Ref<T> Item(const QString &key) const override
    {
        check();
        qint64 id = 0;
        {
            Query query(m_session->db(), m_nameSql);
            bindOwner(query);
            query.bind(m_spec.params + 1, key);
            if (query.next()) {
                if (m_makeFromRow)
                    return make(query);
                id = query.integer(0);
            }
        }
        if (!id && isDigits(key)) {
            Query query(m_session->db(), m_handleSql);
            bindOwner(query);
            query.bind(m_spec.params + 1, key.toLongLong());
            if (query.next()) {
                if (m_makeFromRow)
                    return make(query);
                id = query.integer(0);
            }
        }
        if (!id)
            m_session->raise(SimError::ItemNotFound,
                             QStringLiteral("There is no item \"%1\" in the %2.")
                                 .arg(key.left(kMaxName), className(m_class)));
        return m_make(id);
    }

protected:
    void buildSql(const char *rowColumns = nullptr)
    {
        const std::string select =
            rowColumns ? std::string("SELECT id, ") + rowColumns : std::string("SELECT id");
        const std::string from = " FROM " + m_spec.table + " WHERE " + m_spec.where;
        std::string next = "?";
        next += std::to_string(m_spec.params + 1);
        m_countSql = "SELECT count(*)" + from;
        m_positionSql = select + from + " ORDER BY id LIMIT 1 OFFSET " + next;
        m_nameSql =
            select + from + " AND " + m_spec.nameColumn + " = " + next + " ORDER BY id LIMIT 1";
        m_handleSql = select + from + " AND id = " + next;
    }
    // The item on the row the query stands on.
    Ref<T> make(const Query &query) const
    {
        const qint64 id = query.integer(0);
        if (m_makeFromRow)
            return m_makeFromRow(id, Row(query, 1));
        return m_make(id);
    }
    void check() const
    {
        if (m_faultDevice)
            m_session->checkFault(m_faultDevice, SimFaults::Call::Lookup);
        else if (const auto call = treeLookupCall(m_class))
            m_session->checkServerFault(*call);
    }
    void bindOwner(Query &query) const
    {
        if (m_spec.params >= 1)
            query.bind(1, m_spec.first);
        if (m_spec.params >= 2)
            query.bind(2, m_spec.second);
    }

    Session m_session;
    ListSpec m_spec;
    qint16 m_class;
    Ref<PlatformObject> m_parent;
    Make m_make;
    std::function<Ref<T>(qint64 id, const Row &row)> m_makeFromRow;
    qint64 m_faultDevice;
    std::string m_countSql;
    std::string m_positionSql;
    std::string m_nameSql;
    std::string m_handleSql;
};

// Objects that are a name and nothing more (channels, subnets, routers, templates of
// the plain kinds, network service devices).
template <typename Base> class SimNamed final : public Base
{
public:
    SimNamed(Session session, qint16 cls, QString name, Ref<PlatformObject> parent)
        : m_session(std::move(session))
        , m_class(cls)
        , m_name(std::move(name))
        , m_parent(std::move(parent))
    {
    }
    qint16 objectClass() const override { return m_class; }
    QString name() const override { return m_name; }
    Ref<PlatformObject> Parent() const override
    {
        if (!m_parent)
            noParent(m_session, m_class);
        return m_parent;
    }

private:
    Session m_session;
    qint16 m_class;
    QString m_name;
    Ref<PlatformObject> m_parent;
};

template <typename Base>
Ref<Collection<Base>> namedCollection(const Session &session, qint16 itemClass, qint16 cls,
                                      qint64 owner, const Ref<PlatformObject> &parent)
{
    ListSpec spec{"named_objects", "object_class = ?1 AND owner_id = ?2", 2, itemClass, owner};
    return std::make_shared<SqlCollection<Base>>(
        session, spec, cls, parent, [session, itemClass, parent](qint64 id) -> Ref<Base> {
            Query query(session->db(), "SELECT name FROM named_objects WHERE id = ?1");
            query.bind(1, id);
            const QString name = query.next() ? query.text(0) : QString();
            return std::make_shared<SimNamed<Base>>(session, itemClass, name, parent);
        });
}

} // namespace SimObjects
