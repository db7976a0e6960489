// The simulated server's objects: each is a small handle (session and row id) that
// asks the network database afresh on every call, so nothing loads a whole network
// and changes made by another process are seen at once.

#include "SimObjectServer.h"

#include "PlatformError.h"
#include "Prompt.h"
#include "SimErrors.h"
#include "DriveHost.h"
#include "SimSession.h"
#include "XifFile.h"

#include <QDir>
#include <QStandardPaths>

#include <functional>
#include <optional>
#include <string>

namespace {

using Session = std::shared_ptr<NetworkSession>;

// Implements the whole object tree, from the server through networks, systems, subsystems and
// devices down to interfaces, blocks, variables and properties. A lookup runs through
// SqlCollection: it meets an injected fault first, then runs one of its prepared statements, then
// makes an item from the row or its id. Writes check the fault and the arguments, change the
// database in a Transaction, and tell drives or listeners after the commit. Open systems and
// settings are shared through the NetworkSession. Server, network and system are opened in that
// order. A device id of 0 marks something seen through its template.
constexpr int kMaxName = 128;
// Texts written to a component application, a record, or an ordinary property or variable may be
// this long, counted in UTF-16 units. A longer one is refused, not cut.
constexpr int kMaxValueText = 1024;

// The result serves as the name of collections and of objects without a row, and it also goes into
// error texts, so a changed string shows in both. A class without a case gets the plain word at
// the end.
QString className(qint16 cls)
{
    switch (cls) {
    case ObjectClass::ObjectServer:
        return QStringLiteral("Object Server");
    case ObjectClass::Network:
        return QStringLiteral("Network");
    case ObjectClass::Networks:
        return QStringLiteral("Networks");
    case ObjectClass::System:
        return QStringLiteral("System");
    case ObjectClass::Systems:
        return QStringLiteral("Systems");
    case ObjectClass::Subsystem:
        return QStringLiteral("Subsystem");
    case ObjectClass::Subsystems:
        return QStringLiteral("Subsystems");
    case ObjectClass::AppDevice:
        return QStringLiteral("Application Device");
    case ObjectClass::AppDevices:
        return QStringLiteral("Application Devices");
    case ObjectClass::Router:
        return QStringLiteral("Router");
    case ObjectClass::Routers:
        return QStringLiteral("Routers");
    case ObjectClass::Channel:
        return QStringLiteral("Channel");
    case ObjectClass::Channels:
        return QStringLiteral("Channels");
    case ObjectClass::NetworkInterface:
        return QStringLiteral("Network Interface");
    case ObjectClass::NetworkInterfaces:
        return QStringLiteral("Network Interfaces");
    case ObjectClass::Subnet:
        return QStringLiteral("Subnet");
    case ObjectClass::Subnets:
        return QStringLiteral("Subnets");
    case ObjectClass::Connections:
        return QStringLiteral("Connections");
    case ObjectClass::Interface:
        return QStringLiteral("Interface");
    case ObjectClass::TemplateLibrary:
        return QStringLiteral("Template Library");
    case ObjectClass::NetworkVariable:
        return QStringLiteral("Network Variable");
    case ObjectClass::NetworkVariables:
        return QStringLiteral("Network Variables");
    case ObjectClass::ConfigProperty:
        return QStringLiteral("Configuration Property");
    case ObjectClass::ConfigProperties:
        return QStringLiteral("Configuration Properties");
    case ObjectClass::FendixObject:
        return QStringLiteral("Fendix Object");
    case ObjectClass::FendixObjects:
        return QStringLiteral("Fendix Objects");
    case ObjectClass::ComponentApp:
        return QStringLiteral("Component Application");
    case ObjectClass::ComponentApps:
        return QStringLiteral("Component Applications");
    case ObjectClass::HardwareTemplate:
        return QStringLiteral("Hardware Template");
    case ObjectClass::HardwareTemplates:
        return QStringLiteral("Hardware Templates");
    case ObjectClass::BuildTemplate:
        return QStringLiteral("Build Template");
    case ObjectClass::BuildTemplates:
        return QStringLiteral("Build Templates");
    case ObjectClass::DeviceTemplate:
        return QStringLiteral("Device Template");
    case ObjectClass::DeviceTemplates:
        return QStringLiteral("Device Templates");
    case ObjectClass::ProgramTemplate:
        return QStringLiteral("Program Template");
    case ObjectClass::ProgramTemplates:
        return QStringLiteral("Program Templates");
    case ObjectClass::NetworkServiceDevice:
        return QStringLiteral("Network Service Device");
    case ObjectClass::NetworkServiceDevices:
        return QStringLiteral("Network Service Devices");
    case ObjectClass::ConnectDescTemplate:
        return QStringLiteral("Connection Description Template");
    case ObjectClass::ConnectDescTemplates:
        return QStringLiteral("Connection Description Templates");
    case ObjectClass::Error:
        return QStringLiteral("Error");
    case ObjectClass::RecoveryStatus:
        return QStringLiteral("Recovery Status");
    default:
        return QStringLiteral("Object");
    }
}

// Serves Parent() where the tree has nothing above. With a session the failure goes through raise
// and so is tied to that session; callers without one pass an empty pointer and get the plain
// exception. Since it does not return, a Parent override may consist of this call alone.
[[noreturn]] void noParent(const Session &session, qint16 cls)
{
    if (session)
        session->raise(SimError::NotSupported,
                       QStringLiteral("The %1 has no parent object.").arg(className(cls)));
    throw PlatformError(SimError::NotSupported,
                        QStringLiteral("The %1 has no parent object.").arg(className(cls)));
}

// The blank test works on the trimmed text, but the name is not trimmed, so " a " passes with its
// spaces. A length of 128 passes and 129 does not, and the message shows at most the first 128
// units. The session must not be null, as raise is called on it.
void checkName(const Session &session, const QString &name, const QString &what)
{
    if (name.trimmed().isEmpty() || name.size() > kMaxName)
        session->raise(SimError::InvalidArgument,
                       QStringLiteral("Invalid %1 name \"%2\".").arg(what, name.left(kMaxName)));
}

// A call of the server that belongs to no network session.
void checkServerCall(SimCore &core, SimFaults::Call call)
{
    // While no fault is set, the call ends at this test.
    if (!core.faults.isEmpty())
        core.faults.check(QString(), call);
}

// The injected fault that a lookup in a collection of the network tree can meet.
std::optional<SimFaults::Call> treeLookupCall(qint16 collectionClass)
{
    // SqlCollection::check asks this only for a list without a device of its own. Classes that are
    // not named here, such as channels or routers, are looked up without an injected fault.
    switch (collectionClass) {
    case ObjectClass::Systems:
        return SimFaults::Call::SystemLookup;
    case ObjectClass::Subsystems:
        return SimFaults::Call::SubsystemLookup;
    case ObjectClass::AppDevices:
        return SimFaults::Call::DeviceLookup;
    case ObjectClass::DeviceTemplates:
        return SimFaults::Call::Templates;
    default:
        return std::nullopt;
    }
}

// Tells whether a key may be tried as a row id. At most 18 digits keep the later toLongLong in
// range: the largest, 999999999999999999, is below the 64-bit limit of about 9.22e18. A sign, a
// blank or a digit outside ASCII makes the key a name only, so "-5" is not looked up by id.
bool isDigits(const QString &text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Which rows of a table make up one collection: fixed SQL text from this file, the
// owner's ids bound as parameters ?1 and ?2.
struct ListSpec
{
    std::string table;
    // Further tests are joined to this with AND, so a condition with OR at its top would need
    // parentheses of its own. A list without an owner uses "1 = 1".
    std::string where;
    // How many of the two ids below are bound, 0 to 2. The position, name or id looked for takes
    // the next placeholder, so with 2 here it is ?3.
    int params = 0;
    qint64 first = 0;
    qint64 second = 0;
    // The column that a text key is compared with; the device records use "key" instead.
    std::string nameColumn = "name";
};

// The columns of a row that a query has stepped to, counted from `first`.
class Row
{
public:
    // The row borrows the query by reference, so it serves only while that query lives and stands
    // on the same row. Item constructors copy what they need and keep no Row. With first = 1,
    // text(0) reads the query's column 1, the one after the id.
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
    // The text depends on T alone, so it is put together at the first call and reused afterwards.
    static const std::string sql =
        std::string("SELECT ") + T::kColumns + " FROM " + T::kTable + " WHERE id = ?1";
    Query query(session->db(), sql);
    query.bind(1, id);
    // The line after this reads the row, so it relies on raise leaving by an exception.
    if (!query.next())
        session->raise(SimError::ItemNotFound, T::goneText());
    // The id is not among the columns selected here, so T's columns start at 0, unlike in
    // SqlCollection, where the id comes first.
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
        // Must name the columns in the order in which the item's constructor reads them. The text
        // is copied into the statements while the collection is constructed.
        const char *columns;
        std::function<Ref<T>(qint64 id, const Row &row)> make;
    };

    // For items that are made from their id alone. A faultDevice other than 0 makes lookups meet
    // that device's faults; 0 leaves the choice to the collection's class.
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
        // The move above took just the function, so the column text is still there to be used.
        buildSql(rowMaker.columns);
    }

    qint16 objectClass() const override { return m_class; }
    QString name() const override { return className(m_class); }
    // A list made without a parent, such as the server's component applications, raises here
    // rather than returning null.
    Ref<PlatformObject> Parent() const override
    {
        if (!m_parent)
            noParent(m_session, m_class);
        return m_parent;
    }

    // Counts in the database at each call, so the number can change between two calls. An SQL
    // count gives one row even for an empty list, hence no test of next().
    int Count() const override
    {
        check();
        Query query(m_session->db(), m_countSql);
        bindOwner(query);
        query.next();
        return int(query.integer(0));
    }

    // Positions start at 1 and follow rising row ids: position 3 binds the offset 2 and takes the
    // third row. The query runs afresh each time, so removing an earlier row moves the later ones
    // down by one. A loop that removes items while counting up would skip some.
    Ref<T> Item(int position) const override
    {
        check();
        // Zero and negative positions go straight to the failure. SQLite treats a negative offset
        // as 0, so without this test position 0 would return the first item.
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

    // Tries the key as a name first and as a row id second, so an item called "12" hides the item
    // with id 12 from this lookup. Where names repeat, the lowest id is taken.
    Ref<T> Item(const QString &key) const override
    {
        check();
        // 0 stands for not found yet, so a real row must have another id.
        qint64 id = 0;
        {
            Query query(m_session->db(), m_nameSql);
            bindOwner(query);
            query.bind(m_spec.params + 1, key);
            if (query.next()) {
                // With a row maker the query already holds the item's columns, so the item is made
                // while the query still stands on the row. Otherwise just the id is taken, and
                // m_make runs once the query has gone out of scope.
                if (m_makeFromRow)
                    return make(query);
                id = query.integer(0);
            }
        }
        if (!id && isDigits(key)) {
            // The owner's conditions are part of this statement too, so an id that belongs to
            // another owner's list is not found here.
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
    // Puts the four statement texts together once per collection. For named_objects with its two
    // owner parameters, the lookup by position becomes SELECT id FROM named_objects WHERE
    // object_class = ?1 AND owner_id = ?2 ORDER BY id LIMIT 1 OFFSET ?3.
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
        // Column 0 is the id, so the item's own columns begin at 1.
        if (m_makeFromRow)
            return m_makeFromRow(id, Row(query, 1));
        return m_make(id);
    }
    // Called at the start of a count or lookup, before a statement runs. Variables, properties and
    // blocks of a device pass its id and meet its Lookup fault. The same lists under a template
    // pass 0, and as treeLookupCall does not know their classes, no fault is checked.
    void check() const
    {
        if (m_faultDevice)
            m_session->checkFault(m_faultDevice, SimFaults::Call::Lookup);
        else if (const auto call = treeLookupCall(m_class))
            m_session->checkServerFault(*call);
    }
    // Binds as many ids as the condition has placeholders. The caller binds the one that follows
    // them, at params + 1.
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
    // Used when m_makeFromRow is empty. Calling an empty std::function throws, so a derived class
    // that hands the base an empty Make has to assign this member in its own constructor.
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
    // The name is the one found when the object was made; a later change in the database does not
    // reach it.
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

// Lists rows of named_objects, a table that several kinds share: the item class and the owner id
// pick the rows. For a system's subnets the owner is the system's id, for a network's channels it
// is 0. itemClass is the class of the items, cls that of the list, and both get the same parent.
template <typename Base>
Ref<Collection<Base>> namedCollection(const Session &session, qint16 itemClass, qint16 cls,
                                      qint64 owner, const Ref<PlatformObject> &parent)
{
    ListSpec spec{"named_objects", "object_class = ?1 AND owner_id = ?2", 2, itemClass, owner};
    return std::make_shared<SqlCollection<Base>>(
        session, spec, cls, parent, [session, itemClass, parent](qint64 id) -> Ref<Base> {
            Query query(session->db(), "SELECT name FROM named_objects WHERE id = ?1");
            query.bind(1, id);
            // A row that disappears between the id lookup and this read gives an item with an
            // empty name, not a failure.
            const QString name = query.next() ? query.text(0) : QString();
            return std::make_shared<SimNamed<Base>>(session, itemClass, name, parent);
        });
}

// ---- component applications ------------------------------------------------------

class SimComponentApp final : public ComponentApp
{
public:
    // Keeps the row's id and no column values, so two handles on one application agree after a
    // change, and a removed row shows at the next read.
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
    void setCommandId(qint32 id) override
    {
        write("UPDATE component_apps SET command_id = ?2 WHERE id = ?1", id);
    }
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
        // Any number but 0 counts as set, while the setter stores 1 or 0.
        return number("SELECT default_flag FROM component_apps WHERE id = ?1") != 0;
    }
    void setDefaultFlag(bool on) override
    {
        write("UPDATE component_apps SET default_flag = ?2 WHERE id = ?1", qint64(on ? 1 : 0));
    }

private:
    // The statements passed to text and number take the id as ?1. On return the query stands on
    // the row, ready for column 0 to be read.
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
    // Shared by the setters; the statement must use ?1 for the id and ?2 for the new value. The
    // fault comes first, then the length limit, and the transaction opens last, so a refused write
    // has not begun one.
    template <typename V> void write(const char *sql, const V &value)
    {
        m_session->checkServerFault(SimFaults::Call::ComponentApps);
        // For numbers the length test is left out at compile time, as they have no size() to ask.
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

// The applications of one owner, found by owner kind and owner id together, because ids from
// different tables can be equal. System 5 has the pair (2, 5), device template 5 the pair (3, 5).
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
        // The base was given an empty Make, so this must be set before the first lookup. Session
        // and parent are caught by value, because the constructor's references end with the call.
        m_make = [session, parent](qint64 id) -> Ref<ComponentApp> {
            return std::make_shared<SimComponentApp>(session, id, parent);
        };
    }

    // A name may occur once per owner. The arguments are checked before the transaction opens; the
    // test for an existing name and the insert then share it. The program identifier may be empty,
    // as just its length is limited.
    Ref<ComponentApp> Add(const QString &name, const QString &programIdentifier,
                          qint16 objectClassId) override
    {
        m_session->checkServerFault(SimFaults::Call::ComponentApps);
        checkName(m_session, name, QStringLiteral("component application"));
        if (programIdentifier.size() > kMaxName)
            m_session->raise(SimError::InvalidArgument,
                             QStringLiteral("The program identifier is too long."));
        SqliteDb &db = m_session->db();
        Transaction transaction(db);
        {
            Query exists(db, "SELECT 1 FROM component_apps WHERE owner_kind = ?1 AND "
                             "owner_id = ?2 AND name = ?3");
            exists.bind(1, m_ownerKind).bind(2, m_ownerId).bind(3, name);
            if (exists.next())
                m_session->raise(SimError::AlreadyExists,
                                 QStringLiteral("A component application named \"%1\" exists "
                                                "already.")
                                     .arg(name));
        }
        Query(db, "INSERT INTO component_apps(owner_kind, owner_id, name, program_identifier, "
                  "object_class) VALUES(?1, ?2, ?3, ?4, ?5)")
            .bind(1, m_ownerKind)
            .bind(2, m_ownerId)
            .bind(3, name)
            .bind(4, programIdentifier)
            .bind(5, objectClassId)
            .run();
        // Read at once, since another insert on this connection would replace the number.
        const qint64 id = db.lastInsertId();
        transaction.commit();
        return m_make(id);
    }

private:
    int m_ownerKind;
    qint64 m_ownerId;
};

// ---- configuration properties, variables, blocks, interfaces ---------------------

class SimInterface;
class SimBlock;
// Declared ahead because the objects refer to each other in both directions: a variable's parent
// is a block or an interface, and both of these list variables.
Ref<PlatformObject> makeInterfaceParent(const Session &session, qint64 deviceId, qint64 templateId);
Ref<DeviceInterface> makeInterface(const Session &session, qint64 deviceId, qint64 templateId);
Ref<FendixObject> makeBlock(const Session &session, qint64 deviceId, qint64 blockId);
Ref<Collection<ConfigProperty>> propertyCollection(const Session &session, qint64 deviceId,
                                                   qint64 templateId, int ownerKind, qint64 ownerId,
                                                   const Ref<PlatformObject> &parent);

// A device that is not commissioned, or has no application, does not answer.
void requireReachable(NetworkSession &session, qint64 deviceId)
{
    Query query(session.db(), "SELECT state, commissioned, name FROM devices WHERE id = ?1");
    query.bind(1, deviceId);
    if (!query.next())
        session.raise(SimError::ItemNotFound, QStringLiteral("The device no longer exists."));
    // Offline states pass this test; what fails is a device that is not commissioned, or is in the
    // state Unconfigured or Applicationless. A reset of an offline device depends on that.
    const qint64 state = query.integer(0);
    if (query.integer(1) == 0 || state == DeviceState::Unconfigured ||
        state == DeviceState::Applicationless)
        session.raise(SimError::DeviceUnreachable,
                      QStringLiteral("The device %1 does not respond.").arg(query.text(2)));
}

// Name, type and default come from the template's row and are kept in the object. The current
// value is not kept: a device's own value has a row in property_values and takes the place of the
// default. With device id 0 the property is seen through its template and has just the default.
class SimProperty final : public ConfigProperty
{
public:
    static constexpr const char *kTable = "properties";
    // The constructor reads these by position: name is 0, scope 1, type_index 2 and default_value
    // 3. A change of order has to be made in both places.
    static constexpr const char *kColumns = "name, scope, type_index, default_value";
    static QString goneText() { return QStringLiteral("The property is gone."); }

    SimProperty(Session session, qint64 id, const Row &row, qint64 deviceId,
                Ref<PlatformObject> parent)
        : m_session(std::move(session))
        , m_deviceId(deviceId)
        , m_id(id)
        , m_parent(std::move(parent))
        , m_name(row.text(0))
        , m_scope(qint16(row.integer(1)))
        , m_index(qint16(row.integer(2)))
        , m_default(row.text(3))
    {
    }
    qint16 objectClass() const override { return ObjectClass::ConfigProperty; }
    QString name() const override { return m_name; }
    Ref<PlatformObject> Parent() const override { return m_parent; }
    qint16 typeScope() const override { return m_scope; }
    qint16 typeIndex() const override { return m_index; }

    // A template's property gives its default at once. For a device the fault and reachability
    // tests come first, so a device that does not answer fails even where the default would have
    // been the result.
    QString value() const override
    {
        if (!m_deviceId)
            return m_default;
        m_session->checkFault(m_deviceId, SimFaults::Call::ValueRead);
        requireReachable(*m_session, m_deviceId);
        Query query(m_session->db(), "SELECT value FROM property_values WHERE device_id = ?1 AND "
                                     "property_id = ?2");
        query.bind(1, m_deviceId).bind(2, m_id);
        return query.next() ? query.text(0) : m_default;
    }

    // The checks go from the object to the text: template or device, injected fault, reachability,
    // then the value itself. The value is stored after them, and the drive is told last, when the
    // row is committed.
    void setValue(const QString &text) override
    {
        if (!m_deviceId)
            m_session->raise(SimError::NotSupported,
                             QStringLiteral("A template's property cannot be written."));
        m_session->checkFault(m_deviceId, SimFaults::Call::ValueWrite);
        requireReachable(*m_session, m_deviceId);
        QString stored = text;
        // Stays -1 for an ordinary property. Where a time was parsed it holds that time, and this
        // decides about the drive refresh at the end.
        qint64 milliseconds = -1;
        // The time is stored as formatElapsedTime writes it and not as typed, so two spellings of
        // the same duration read back alike. The length limit applies to the other properties,
        // whose text is stored unchanged.
        if (isMaxSendTime()) {
            if (!parseElapsedTime(text, milliseconds))
                m_session->raise(SimError::InvalidValue,
                                 QStringLiteral("\"%1\" is no time of the form d h:m:s:ms.")
                                     .arg(text.left(kMaxName)));
            stored = formatElapsedTime(milliseconds);
        } else if (text.size() > kMaxValueText) {
            m_session->raise(SimError::InvalidValue, QStringLiteral("The value is too long."));
        }
        Transaction transaction(m_session->db());
        // Serves the first write and later ones alike, provided device_id and property_id are
        // unique together in the table; without that, each write would add a row.
        Query(m_session->db(), "INSERT OR REPLACE INTO property_values(device_id, property_id, "
                               "value) VALUES(?1, ?2, ?3)")
            .bind(1, m_deviceId)
            .bind(2, m_id)
            .bind(3, stored)
            .run();
        transaction.commit();
        if (milliseconds >= 0)
            m_session->refreshDrive(m_deviceId);
    }

private:
    // Recognised by its type and not by its name, so renaming the property does not change how its
    // value is handled.
    bool isMaxSendTime() const { return m_scope == 0 && m_index == 49; }

    Session m_session;
    qint64 m_deviceId;
    qint64 m_id;
    Ref<PlatformObject> m_parent;
    QString m_name;
    qint16 m_scope = 0;
    qint16 m_index = 0;
    QString m_default;
};

// A variable of a device, or of a template when the device id is 0. The current value has one of
// two homes: a drive variable is read from and written to the drive, another one has a row in
// variable_values. Reading and writing both choose with isDriveVariable and must go on doing so
// alike.
class SimVariable final : public NetworkVariable
{
public:
    static constexpr const char *kTable = "variables";
    static constexpr const char *kColumns = "name, direction, default_value, block_id, template_id";
    static QString goneText() { return QStringLiteral("The variable is gone."); }

    // The row is read by position in the order of kColumns. A direction of 0 is an input, any
    // other number an output.
    SimVariable(Session session, qint64 id, const Row &row, qint64 deviceId)
        : m_session(std::move(session))
        , m_deviceId(deviceId)
        , m_id(id)
        , m_name(row.text(0))
        , m_direction(row.integer(1) == 0 ? Direction::Input : Direction::Output)
        , m_default(row.text(2))
        , m_blockId(row.integer(3))
        , m_templateId(row.integer(4))
    {
    }
    qint16 objectClass() const override { return ObjectClass::NetworkVariable; }
    QString name() const override { return m_name; }
    // A block id of 0 means that the variable belongs to the interface directly. Otherwise the
    // block is loaded from its row, which raises if it is gone.
    Ref<PlatformObject> Parent() const override
    {
        if (m_blockId)
            return makeBlock(m_session, m_deviceId, m_blockId);
        return makeInterface(m_session, m_deviceId, m_templateId);
    }
    Direction direction() const override { return m_direction; }

    // The ValueRead fault is checked here and not in currentValue, so the first report made by
    // setUpdateTag does not meet it.
    QString value() const override
    {
        if (!m_deviceId)
            return m_default;
        m_session->checkFault(m_deviceId, SimFaults::Call::ValueRead);
        return currentValue();
    }

    void setValue(const QString &text) override
    {
        if (!m_deviceId)
            m_session->raise(SimError::NotSupported,
                             QStringLiteral("A template's variable cannot be written."));
        m_session->checkFault(m_deviceId, SimFaults::Call::ValueWrite);
        requireReachable(*m_session, m_deviceId);
        // Comes after the reachability test, so a device that does not answer is reported as such
        // even for an output.
        if (m_direction == Direction::Output)
            m_session->raise(SimError::NotSupported,
                             QStringLiteral("The output %1 cannot be written.").arg(m_name));
        // The drive gets the text as it is. The length limit, the table row and the change report
        // below are for variables without a drive.
        if (m_session->isDriveVariable(m_deviceId, m_name)) {
            m_session->writeDrive(m_deviceId, m_name, text);
            return;
        }
        if (text.size() > kMaxValueText)
            m_session->raise(SimError::InvalidValue, QStringLiteral("The value is too long."));
        Transaction transaction(m_session->db());
        Query(m_session->db(), "INSERT OR REPLACE INTO variable_values(device_id, variable_id, "
                               "value) VALUES(?1, ?2, ?3)")
            .bind(1, m_deviceId)
            .bind(2, m_id)
            .bind(3, text)
            .run();
        transaction.commit();
        // Sent after the commit, so a listener that reads the value back finds the new one.
        m_session->variableChanged(m_deviceId, m_name, text);
    }

    // A template's variable is not monitored and gives 0, the value that setUpdateTag takes as no
    // monitoring.
    qint32 updateTag() const override
    {
        return m_deviceId ? m_session->updateTag(m_deviceId, m_name) : 0;
    }
    // Tag 0 ends the monitoring. Going from 0 to 5 stores 5 and reports the present value, 5 once
    // more reports nothing, and 5 to 7 reports again.
    void setUpdateTag(qint32 tag) override
    {
        if (!m_deviceId)
            m_session->raise(SimError::NotSupported,
                             QStringLiteral("A template's variable cannot be monitored."));
        m_session->checkFault(m_deviceId, SimFaults::Call::UpdateTag);
        // The old tag must be read before the new one is stored, or the comparison below would
        // find them equal.
        const qint32 before = m_session->updateTag(m_deviceId, m_name);
        m_session->setUpdateTag(m_deviceId, m_name, tag);
        // A newly monitored variable reports its present value once, as a first poll.
        if (tag != 0 && tag != before) {
            try {
                // The tag is stored by now, so a failed read here leaves the monitoring in place.
                m_session->variableChanged(m_deviceId, m_name, currentValue());
            } catch (const PlatformError &) {
                // A device that does not answer reports when it does.
            }
        }
    }
    // Kept in this handle and not in the session, so another handle looked up for the same
    // variable starts with false.
    bool tagChanging() const override { return m_tagChanging; }
    void setTagChanging(bool changing) override { m_tagChanging = changing; }
    bool bitFieldOption() const override { return m_bitFields; }
    void setBitFieldOption(bool on) override { m_bitFields = on; }

    // Properties of a variable have owner kind 2. Their parent is a copy of this handle, as the
    // class has no shared_from_this, and so they stay usable when this object is gone.
    Ref<Collection<ConfigProperty>> ConfigProperties() const override
    {
        return propertyCollection(m_session, m_deviceId, m_templateId, 2, m_id,
                                  std::make_shared<SimVariable>(*this));
    }

private:
    QString currentValue() const
    {
        requireReachable(*m_session, m_deviceId);
        if (m_session->isDriveVariable(m_deviceId, m_name))
            return m_session->readDrive(m_deviceId, m_name);
        Query query(m_session->db(), "SELECT value FROM variable_values WHERE device_id = ?1 AND "
                                     "variable_id = ?2");
        query.bind(1, m_deviceId).bind(2, m_id);
        // Nothing stored for this device yet means the template's default.
        return query.next() ? query.text(0) : m_default;
    }

    Session m_session;
    qint64 m_deviceId;
    qint64 m_id;
    QString m_name;
    Direction m_direction = Direction::Input;
    QString m_default;
    qint64 m_blockId = 0;
    qint64 m_templateId = 0;
    bool m_tagChanging = false;
    bool m_bitFields = false;
};

// The caller supplies the condition: a block lists by block_id, an interface by template_id. The
// device id goes both to the items and to the list's fault check, so 0 gives variables that can be
// read but not written.
Ref<Collection<NetworkVariable>> variableCollection(const Session &session, qint64 deviceId,
                                                    ListSpec spec,
                                                    const Ref<PlatformObject> &parent)
{
    return std::make_shared<SqlCollection<NetworkVariable>>(
        session, std::move(spec), ObjectClass::NetworkVariables, parent,
        SqlCollection<NetworkVariable>::RowMaker{
            SimVariable::kColumns,
            [session, deviceId](qint64 id, const Row &row) -> Ref<NetworkVariable> {
                return std::make_shared<SimVariable>(session, id, row, deviceId);
            }},
        deviceId);
}

// Owner kind 0 is an interface, with the template's id as owner, 1 is a block and 2 a variable.
// The rows describe the template; the device id decides whose values the items read and write.
Ref<Collection<ConfigProperty>> propertyCollection(const Session &session, qint64 deviceId,
                                                   qint64 templateId, int ownerKind, qint64 ownerId,
                                                   const Ref<PlatformObject> &parent)
{
    Q_UNUSED(templateId);
    return std::make_shared<SqlCollection<ConfigProperty>>(
        session, ListSpec{"properties", "owner_kind = ?1 AND owner_id = ?2", 2, ownerKind, ownerId},
        ObjectClass::ConfigProperties, parent,
        SqlCollection<ConfigProperty>::RowMaker{
            SimProperty::kColumns,
            [session, deviceId, parent](qint64 id, const Row &row) -> Ref<ConfigProperty> {
                return std::make_shared<SimProperty>(session, id, row, deviceId, parent);
            }},
        deviceId);
}

// A block is a row of the template. The device id is not used to find it; it travels on to the
// variables and properties, which have values of their own per device.
class SimBlock final : public FendixObject
{
public:
    static constexpr const char *kTable = "blocks";
    static constexpr const char *kColumns = "name, template_id";
    static QString goneText() { return QStringLiteral("The block is gone."); }

    SimBlock(Session session, qint64 id, const Row &row, qint64 deviceId)
        : m_session(std::move(session))
        , m_deviceId(deviceId)
        , m_id(id)
        , m_name(row.text(0))
        , m_templateId(row.integer(1))
    {
    }
    qint16 objectClass() const override { return ObjectClass::FendixObject; }
    QString name() const override { return m_name; }
    Ref<PlatformObject> Parent() const override
    {
        return makeInterface(m_session, m_deviceId, m_templateId);
    }
    // Gives the list that holds the block, while Parent gives the interface to which that list
    // belongs.
    Ref<PlatformObject> Owner() const override
    {
        return makeInterface(m_session, m_deviceId, m_templateId)->FendixObjects();
    }
    Ref<Collection<NetworkVariable>> NetworkVariables() const override
    {
        return variableCollection(m_session, m_deviceId,
                                  ListSpec{"variables", "block_id = ?1", 1, m_id},
                                  std::make_shared<SimBlock>(*this));
    }
    Ref<Collection<ConfigProperty>> ConfigProperties() const override
    {
        return propertyCollection(m_session, m_deviceId, m_templateId, 1, m_id,
                                  std::make_shared<SimBlock>(*this));
    }
    // Blocks have applications in the template only, under owner kind 4. A block reached through a
    // device carries a device id and is refused.
    Ref<ComponentAppCollection> componentApps() const override
    {
        if (m_deviceId)
            m_session->raise(SimError::NotSupported,
                             QStringLiteral("A device's block has no component applications."));
        return std::make_shared<SimComponentApps>(m_session, 4, m_id,
                                                  std::make_shared<SimBlock>(*this));
    }

private:
    Session m_session;
    qint64 m_deviceId;
    qint64 m_id;
    QString m_name;
    qint64 m_templateId = 0;
};

// An interface has no row: the device id and the template id are all there is to it. With device
// id 0 it describes the template itself.
class SimInterface final : public DeviceInterface
{
public:
    SimInterface(Session session, qint64 deviceId, qint64 templateId)
        : m_session(std::move(session))
        , m_deviceId(deviceId)
        , m_templateId(templateId)
    {
    }
    qint16 objectClass() const override { return ObjectClass::Interface; }
    QString name() const override { return className(ObjectClass::Interface); }
    Ref<PlatformObject> Parent() const override
    {
        return makeInterfaceParent(m_session, m_deviceId, m_templateId);
    }
    // All of the device's variables, those of its blocks included.
    Ref<Collection<NetworkVariable>> NetworkVariables() const override
    {
        return variableCollection(m_session, m_deviceId,
                                  ListSpec{"variables", "template_id = ?1", 1, m_templateId},
                                  self());
    }
    Ref<Collection<ConfigProperty>> ConfigProperties() const override
    {
        return propertyCollection(m_session, m_deviceId, m_templateId, 0, m_templateId, self());
    }
    Ref<Collection<FendixObject>> FendixObjects() const override
    {
        // Copied into locals so that the maker holds the values and not this, which may be gone
        // when an item is made.
        const Session session = m_session;
        const qint64 deviceId = m_deviceId;
        return std::make_shared<SqlCollection<FendixObject>>(
            m_session, ListSpec{"blocks", "template_id = ?1", 1, m_templateId},
            ObjectClass::FendixObjects, self(),
            SqlCollection<FendixObject>::RowMaker{
                SimBlock::kColumns,
                [session, deviceId](qint64 id, const Row &row) -> Ref<FendixObject> {
                    return std::make_shared<SimBlock>(session, id, row, deviceId);
                }},
            m_deviceId);
    }

private:
    // A copy does as the parent, because the object has no state beyond its session and two ids.
    Ref<PlatformObject> self() const { return std::make_shared<SimInterface>(*this); }

    Session m_session;
    qint64 m_deviceId;
    qint64 m_templateId;
};

Ref<DeviceInterface> makeInterface(const Session &session, qint64 deviceId, qint64 templateId)
{
    return std::make_shared<SimInterface>(session, deviceId, templateId);
}

// Reads the row now, so a missing block raises here. makeInterface, in contrast, reads nothing.
Ref<FendixObject> makeBlock(const Session &session, qint64 deviceId, qint64 blockId)
{
    return loadRow<SimBlock>(session, blockId, deviceId);
}

// ---- devices ------------------------------------------------------------------------

class SimRecord final : public DeviceRecord
{
public:
    // The device id is kept for the fault checks; the statements find the record by its own id.
    SimRecord(Session session, qint64 deviceId, qint64 id, Ref<PlatformObject> parent)
        : m_session(std::move(session))
        , m_deviceId(deviceId)
        , m_id(id)
        , m_parent(std::move(parent))
    {
    }
    qint16 objectClass() const override { return ObjectClass::Extension; }
    QString name() const override { return column("SELECT key FROM device_records WHERE id = ?1"); }
    Ref<PlatformObject> Parent() const override { return m_parent; }
    QString value() const override
    {
        m_session->checkFault(m_deviceId, SimFaults::Call::Records);
        return column("SELECT value FROM device_records WHERE id = ?1");
    }
    void setValue(const QString &text) override
    {
        m_session->checkFault(m_deviceId, SimFaults::Call::Records);
        if (text.size() > kMaxValueText)
            m_session->raise(SimError::InvalidValue, QStringLiteral("The value is too long."));
        Transaction transaction(m_session->db());
        Query(m_session->db(), "UPDATE device_records SET value = ?2 WHERE id = ?1")
            .bind(1, m_id)
            .bind(2, text)
            .run();
        transaction.commit();
    }

private:
    // The statement names the column to read and takes the record's id as ?1. A record that was
    // removed meanwhile raises.
    QString column(const char *sql) const
    {
        Query query(m_session->db(), sql);
        query.bind(1, m_id);
        if (!query.next())
            m_session->raise(SimError::ItemNotFound, QStringLiteral("The record is gone."));
        return query.text(0);
    }

    Session m_session;
    qint64 m_deviceId;
    qint64 m_id;
    Ref<PlatformObject> m_parent;
};

class SimRecords final : public SqlCollection<DeviceRecord, DeviceRecordCollection>
{
public:
    // Records are looked up by key, so the last field of the ListSpec replaces the usual name
    // column. The 0 before it fills the second id, which is not bound when there is one parameter.
    SimRecords(const Session &session, qint64 deviceId, const Ref<PlatformObject> &device)
        : SqlCollection(session,
                        ListSpec{"device_records", "device_id = ?1", 1, deviceId, 0, "key"},
                        ObjectClass::Extensions, device, Make(), deviceId)
        , m_deviceId(deviceId)
    {
        m_make = [session, deviceId, device](qint64 id) -> Ref<DeviceRecord> {
            return std::make_shared<SimRecord>(session, deviceId, id, device);
        };
    }

    // A key may occur once per device; the test for it and the insert share one transaction. The
    // new row is given its device and key, and the value is set afterwards through setValue.
    Ref<DeviceRecord> Add(const QString &key) override
    {
        m_session->checkFault(m_deviceId, SimFaults::Call::Records);
        checkName(m_session, key, QStringLiteral("record"));
        SqliteDb &db = m_session->db();
        Transaction transaction(db);
        {
            Query exists(db, "SELECT 1 FROM device_records WHERE device_id = ?1 AND key = ?2");
            exists.bind(1, m_deviceId).bind(2, key);
            if (exists.next())
                m_session->raise(SimError::AlreadyExists,
                                 QStringLiteral("The record \"%1\" exists already.").arg(key));
        }
        Query(db, "INSERT INTO device_records(device_id, key) VALUES(?1, ?2)")
            .bind(1, m_deviceId)
            .bind(2, key)
            .run();
        const qint64 id = db.lastInsertId();
        transaction.commit();
        return m_make(id);
    }

private:
    qint64 m_deviceId;
};

Ref<Subsystem> makeSubsystem(const Session &session, qint64 id);
SqlCollection<Subsystem>::RowMaker subsystemRows(const Session &session);
Ref<NetSystem> makeSystem(const Session &session, qint64 id);
Ref<DeviceTemplate> makeTemplate(const Session &session, qint64 id);

// Name, subsystem, template and program id are read when the object is made and then kept. State,
// commissioning and test result can change while it lives, so they are read from the row at each
// call.
class SimDevice final : public AppDevice, public std::enable_shared_from_this<SimDevice>
{
public:
    static constexpr const char *kTable = "devices";
    // The program id is null only when the device's template is missing.
    static constexpr const char *kColumns =
        "name, subsystem_id, template_id, "
        "(SELECT program_id FROM templates WHERE templates.id = devices.template_id)";
    static QString goneText() { return QStringLiteral("The device is gone."); }

    SimDevice(Session session, qint64 id, const Row &row)
        : m_session(std::move(session))
        , m_id(id)
        , m_name(row.text(0))
        , m_subsystemId(row.integer(1))
        , m_templateId(row.integer(2))
        , m_programId(row.text(3))
    {
        // A device whose template is missing is treated as gone. As this stands in the
        // constructor, it covers both loadRow and a lookup in a subsystem's list.
        if (row.isNull(3))
            m_session->raise(SimError::ItemNotFound, goneText());
    }
    qint16 objectClass() const override { return ObjectClass::AppDevice; }
    QString name() const override { return m_name; }
    Ref<PlatformObject> Parent() const override { return makeSubsystem(m_session, m_subsystemId); }
    QString programId() const override { return m_programId; }
    Ref<DeviceInterface> Interface() const override
    {
        return makeInterface(m_session, m_id, m_templateId);
    }

    qint16 state() const override
    {
        m_session->checkFault(m_id, SimFaults::Call::StateRead);
        return qint16(column("SELECT state FROM devices WHERE id = ?1"));
    }
    void setState(qint16 code) override
    {
        m_session->checkFault(m_id, SimFaults::Call::StateWrite);
        // Three states can be set from outside. Others, such as Unconfigured, are refused before
        // the row is read.
        if (code != DeviceState::ConfiguredOnline && code != DeviceState::ConfiguredOffline &&
            code != DeviceState::SoftOffline)
            m_session->raise(SimError::InvalidArgument,
                             QStringLiteral("A device cannot be set to the state %1.").arg(code));
        if (column("SELECT commissioned FROM devices WHERE id = ?1") == 0)
            m_session->raise(SimError::DeviceUnreachable,
                             QStringLiteral("The device %1 is not commissioned.").arg(m_name));
        // Committed before the drive is refreshed and the change is announced, so whoever rereads
        // the row then finds the new state.
        write("UPDATE devices SET state = ?2 WHERE id = ?1", code);
        m_session->refreshDrive(m_id);
        m_session->systemChanged();
    }
    bool commissioned() const override
    {
        m_session->checkFault(m_id, SimFaults::Call::Commissioned);
        return column("SELECT commissioned FROM devices WHERE id = ?1") != 0;
    }
    // Returns the result stored in the row; nothing is tested at this point.
    qint16 test() override
    {
        m_session->checkFault(m_id, SimFaults::Call::Test);
        return qint16(column("SELECT test_result FROM devices WHERE id = ?1"));
    }
    void reset() override
    {
        m_session->checkFault(m_id, SimFaults::Call::Reset);
        // A device in SoftOffline passes this test, which is what lets a reset bring it back
        // online.
        requireReachable(*m_session, m_id);
        // A soft offline does not survive a reset; a hard offline does.
        if (column("SELECT state FROM devices WHERE id = ?1") == DeviceState::SoftOffline)
            write("UPDATE devices SET state = ?2 WHERE id = ?1", DeviceState::ConfiguredOnline);
        // Comes after the state is written, so a drive that looks at its row during the reset
        // finds the new state.
        m_session->resetDrive(m_id);
        m_session->systemChanged();
    }
    Ref<DeviceRecordCollection> DeviceRecords() const override
    {
        m_session->checkFault(m_id, SimFaults::Call::Records);
        // In a const method shared_from_this gives a pointer to const, while the list takes a
        // plain parent, hence the cast. The device must be owned by a shared_ptr, as it is when
        // loadRow or a list makes it; otherwise shared_from_this throws.
        return std::make_shared<SimRecords>(m_session, m_id,
                                            std::const_pointer_cast<SimDevice>(shared_from_this()));
    }

private:
    qint64 column(const char *sql) const
    {
        Query query(m_session->db(), sql);
        query.bind(1, m_id);
        if (!query.next())
            m_session->raise(SimError::ItemNotFound, QStringLiteral("The device is gone."));
        return query.integer(0);
    }
    void write(const char *sql, qint64 value)
    {
        Transaction transaction(m_session->db());
        Query(m_session->db(), sql).bind(1, m_id).bind(2, value).run();
        transaction.commit();
    }

    Session m_session;
    qint64 m_id;
    QString m_name;
    qint64 m_subsystemId = 0;
    qint64 m_templateId = 0;
    QString m_programId;
};

// Subsystems nest: a parent_id of 0 puts one directly under the system, another number names the
// subsystem around it. A nested one must carry the same system_id as its parent, because
// Subsystems asks for both.
class SimSubsystem final : public Subsystem, public std::enable_shared_from_this<SimSubsystem>
{
public:
    static constexpr const char *kTable = "subsystems";
    static constexpr const char *kColumns = "name, system_id, parent_id";
    static QString goneText() { return QStringLiteral("The subsystem is gone."); }

    SimSubsystem(Session session, qint64 id, const Row &row)
        : m_session(std::move(session))
        , m_id(id)
        , m_name(row.text(0))
        , m_systemId(row.integer(1))
        , m_parentId(row.integer(2))
    {
    }
    qint16 objectClass() const override { return ObjectClass::Subsystem; }
    QString name() const override { return m_name; }
    // Goes up one level: with parent_id 7 the result is subsystem 7, with 0 it is the system.
    Ref<PlatformObject> Parent() const override
    {
        if (m_parentId)
            return makeSubsystem(m_session, m_parentId);
        return makeSystem(m_session, m_systemId);
    }
    Ref<Collection<Subsystem>> Subsystems() const override
    {
        const Session session = m_session;
        return std::make_shared<SqlCollection<Subsystem>>(
            m_session,
            ListSpec{"subsystems", "system_id = ?1 AND parent_id = ?2", 2, m_systemId, m_id},
            ObjectClass::Subsystems, self(), subsystemRows(session));
    }
    // Lists the devices directly in this subsystem, not those of nested ones. No fault device is
    // passed, so a lookup meets the DeviceLookup fault through treeLookupCall.
    Ref<Collection<AppDevice>> AppDevices() const override
    {
        const Session session = m_session;
        return std::make_shared<SqlCollection<AppDevice>>(
            m_session, ListSpec{"devices", "subsystem_id = ?1", 1, m_id}, ObjectClass::AppDevices,
            self(),
            SqlCollection<AppDevice>::RowMaker{
                SimDevice::kColumns, [session](qint64 id, const Row &row) -> Ref<AppDevice> {
                    return std::make_shared<SimDevice>(session, id, row);
                }});
    }
    Ref<Collection<RouterDevice>> RouterDevices() const override
    {
        return namedCollection<RouterDevice>(m_session, ObjectClass::Router, ObjectClass::Routers,
                                             m_id, self());
    }

private:
    // The lists hold the subsystem itself as their parent and so keep it alive as long as they
    // exist.
    Ref<PlatformObject> self() const
    {
        return std::const_pointer_cast<SimSubsystem>(shared_from_this());
    }

    Session m_session;
    qint64 m_id;
    QString m_name;
    qint64 m_systemId = 0;
    qint64 m_parentId = 0;
};

// Used for a system's top list and for the nested lists, so that both read the same columns and
// make the same kind of item.
SqlCollection<Subsystem>::RowMaker subsystemRows(const Session &session)
{
    return {SimSubsystem::kColumns, [session](qint64 id, const Row &row) -> Ref<Subsystem> {
                return std::make_shared<SimSubsystem>(session, id, row);
            }};
}

Ref<Subsystem> makeSubsystem(const Session &session, qint64 id)
{
    return loadRow<SimSubsystem>(session, id);
}

// ---- templates ----------------------------------------------------------------------

class SimTemplateLibrary;
Ref<TemplateLibrary> makeLibrary(const Session &session, qint64 systemId);

// Reads its columns at each call and not at creation, so a rename shows through other handles too.
// Making the object does not prove that the row exists; a missing one raises when the name or
// program id is read.
class SimDeviceTemplate final : public DeviceTemplate,
                                public std::enable_shared_from_this<SimDeviceTemplate>
{
public:
    SimDeviceTemplate(Session session, qint64 id)
        : m_session(std::move(session))
        , m_id(id)
    {
    }
    qint16 objectClass() const override { return ObjectClass::DeviceTemplate; }
    QString name() const override { return column("SELECT name FROM templates WHERE id = ?1"); }
    Ref<PlatformObject> Parent() const override
    {
        Query query(m_session->db(), "SELECT system_id FROM templates WHERE id = ?1");
        query.bind(1, m_id);
        return makeLibrary(m_session, query.next() ? query.integer(0) : 0);
    }
    // Changes the name alone; the program id stays, so ItemByProgramId finds the template as
    // before.
    void setName(const QString &name) override
    {
        m_session->checkServerFault(SimFaults::Call::Templates);
        checkName(m_session, name, QStringLiteral("template"));
        Transaction transaction(m_session->db());
        Query(m_session->db(), "UPDATE templates SET name = ?2 WHERE id = ?1")
            .bind(1, m_id)
            .bind(2, name)
            .run();
        transaction.commit();
    }
    QString programId() const override
    {
        return column("SELECT program_id FROM templates WHERE id = ?1");
    }
    void Import(const QString &path) override
    {
        m_session->checkServerFault(SimFaults::Call::TemplateImport);
        // readXifFile gets no session to raise on, so a failure is handed to the session by
        // remember and then goes on to the caller unchanged. The system's error object reports
        // from the session.
        try {
            m_session->store().importInto(m_id, readXifFile(path), path);
        } catch (const PlatformError &error) {
            m_session->remember(error);
            throw;
        }
    }
    Ref<ComponentAppCollection> componentApps() const override
    {
        return std::make_shared<SimComponentApps>(
            m_session, 3, m_id, std::const_pointer_cast<SimDeviceTemplate>(shared_from_this()));
    }
    // With device id 0 this is the template's own interface: defaults can be read, and writing a
    // value is refused.
    Ref<DeviceInterface> Interface() const override { return makeInterface(m_session, 0, m_id); }

    // The row behind the object, for the collection's removal; 0 for another network's.
    qint64 rowIn(const Session &session) const { return session == m_session ? m_id : 0; }

private:
    QString column(const char *sql) const
    {
        Query query(m_session->db(), sql);
        query.bind(1, m_id);
        if (!query.next())
            m_session->raise(SimError::ItemNotFound, QStringLiteral("The template is gone."));
        return query.text(0);
    }

    Session m_session;
    qint64 m_id;
};

// Reads nothing, so the id of a missing template still gives an object. makeInterfaceParent and
// the template list both rely on this cheap way to make one.
Ref<DeviceTemplate> makeTemplate(const Session &session, qint64 id)
{
    return std::make_shared<SimDeviceTemplate>(session, id);
}

// Stands below both classes because it makes either of them. A device's interface has the device
// as parent, loaded from its row; a template's interface has the template.
Ref<PlatformObject> makeInterfaceParent(const Session &session, qint64 deviceId, qint64 templateId)
{
    if (deviceId)
        return loadRow<SimDevice>(session, deviceId);
    return makeTemplate(session, templateId);
}

class SimDeviceTemplates final : public SqlCollection<DeviceTemplate, DeviceTemplateCollection>
{
public:
    SimDeviceTemplates(const Session &session, qint64 systemId, const Ref<PlatformObject> &library)
        : SqlCollection(session, ListSpec{"templates", "system_id = ?1", 1, systemId},
                        ObjectClass::DeviceTemplates, library,
                        [session](qint64 id) { return makeTemplate(session, id); })
        , m_systemId(systemId)
    {
    }
    // Where several templates have the same program id, the one with the lowest row id is taken.
    Ref<DeviceTemplate> ItemByProgramId(const QString &programId) const override
    {
        check();
        Query query(m_session->db(), "SELECT id FROM templates WHERE system_id = ?1 AND "
                                     "program_id = ?2 ORDER BY id LIMIT 1");
        query.bind(1, m_systemId).bind(2, programId);
        if (!query.next())
            m_session->raise(SimError::ItemNotFound,
                             QStringLiteral("There is no device template for the program id "
                                            "\"%1\".")
                                 .arg(programId.left(kMaxName)));
        const qint64 id = query.integer(0);
        return makeTemplate(m_session, id);
    }
    // The new row has its system, name and kind. Import on the returned object is the way to fill
    // it from a file.
    Ref<DeviceTemplate> Add(const QString &name, qint32 kind) override
    {
        check();
        checkName(m_session, name, QStringLiteral("template"));
        Transaction transaction(m_session->db());
        Query(m_session->db(), "INSERT INTO templates(system_id, name, kind) VALUES(?1, ?2, ?3)")
            .bind(1, m_systemId)
            .bind(2, name)
            .bind(3, kind)
            .run();
        const qint64 id = m_session->db().lastInsertId();
        transaction.commit();
        return makeTemplate(m_session, id);
    }
    // Two refusals come first, for a template that is not in this system and for one that devices
    // use. Then the component applications are deleted and the template last. The tests and
    // deletions share one transaction.
    void Remove(const Ref<DeviceTemplate> &deviceTemplate) override
    {
        check();
        // Null, an object of another class and a template of another session give row 0, which the
        // search below does not find, so they end in the same failure as a template of another
        // system.
        const auto *own = dynamic_cast<const SimDeviceTemplate *>(deviceTemplate.get());
        const qint64 row = own ? own->rowIn(m_session) : 0;
        SqliteDb &db = m_session->db();
        Transaction transaction(db);
        Query find(db, "SELECT id FROM templates WHERE system_id = ?1 AND id = ?2");
        find.bind(1, m_systemId).bind(2, row);
        if (!find.next())
            m_session->raise(SimError::ItemNotFound,
                             QStringLiteral("The device template is not in this collection."));
        const qint64 id = find.integer(0);
        // One device is enough to stop the removal, hence LIMIT 1. Without this test a device
        // could be left without its template, and SimDevice's constructor refuses such a row.
        Query used(db, "SELECT 1 FROM devices WHERE template_id = ?1 LIMIT 1");
        used.bind(1, id);
        if (used.next())
            m_session->raise(SimError::AlreadyExists,
                             QStringLiteral("The template is in use by devices."));
        // Has to run before the template goes, because the inner SELECT finds the block ids
        // through rows that go with it. Applications name their owner by kind and id, so those of
        // the blocks, kind 4, and of the template, kind 3, are picked out here.
        Query(db, "DELETE FROM component_apps WHERE (owner_kind = 4 AND owner_id IN "
                  "(SELECT id FROM blocks WHERE template_id = ?1)) OR "
                  "(owner_kind = 3 AND owner_id = ?1)")
            .bind(1, id)
            .run();
        // Blocks, variables and properties go with it.
        Query(db, "DELETE FROM templates WHERE id = ?1").bind(1, id).run();
        transaction.commit();
    }

private:
    qint64 m_systemId;
};

// The library has no row of its own. It stands for the templates of one system, and that system's
// id is the owner in the lists it hands out.
class SimTemplateLibrary final : public TemplateLibrary,
                                 public std::enable_shared_from_this<SimTemplateLibrary>
{
public:
    SimTemplateLibrary(Session session, qint64 systemId)
        : m_session(std::move(session))
        , m_systemId(systemId)
    {
    }
    qint16 objectClass() const override { return ObjectClass::TemplateLibrary; }
    QString name() const override { return className(ObjectClass::TemplateLibrary); }
    Ref<PlatformObject> Parent() const override { return makeSystem(m_session, m_systemId); }
    Ref<DeviceTemplateCollection> deviceTemplates() const override
    {
        return std::make_shared<SimDeviceTemplates>(m_session, m_systemId, self());
    }
    Ref<Collection<NamedTemplate>> HardwareTemplates() const override
    {
        return named(ObjectClass::HardwareTemplate, ObjectClass::HardwareTemplates);
    }
    Ref<Collection<NamedTemplate>> BuildTemplates() const override
    {
        return named(ObjectClass::BuildTemplate, ObjectClass::BuildTemplates);
    }
    Ref<Collection<NamedTemplate>> ProgramTemplates() const override
    {
        return named(ObjectClass::ProgramTemplate, ObjectClass::ProgramTemplates);
    }
    Ref<Collection<NamedTemplate>> ConnectDescTemplates() const override
    {
        return named(ObjectClass::ConnectDescTemplate, ObjectClass::ConnectDescTemplates);
    }

private:
    Ref<PlatformObject> self() const
    {
        return std::const_pointer_cast<SimTemplateLibrary>(shared_from_this());
    }
    // The plain template kinds share the table named_objects and differ by class number, while
    // device templates have a table and a collection class of their own.
    Ref<Collection<NamedTemplate>> named(qint16 itemClass, qint16 cls) const
    {
        return namedCollection<NamedTemplate>(m_session, itemClass, cls, m_systemId, self());
    }

    Session m_session;
    qint64 m_systemId;
};

Ref<TemplateLibrary> makeLibrary(const Session &session, qint64 systemId)
{
    return std::make_shared<SimTemplateLibrary>(session, systemId);
}

// ---- system and network -----------------------------------------------------------

class SimErrorObject final : public ErrorObject
{
public:
    SimErrorObject(Session session, Ref<PlatformObject> parent)
        : m_session(std::move(session))
        , m_parent(std::move(parent))
    {
    }
    qint16 objectClass() const override { return ObjectClass::Error; }
    QString name() const override { return className(ObjectClass::Error); }
    Ref<PlatformObject> Parent() const override { return m_parent; }
    // Looks at the session's error at the time of the call, so one object can give different
    // numbers over time. With no error it gives 0, and the description is empty.
    qint32 number() const override
    {
        return m_session->lastError() ? m_session->lastError()->number() : 0;
    }
    QString description() const override
    {
        return m_session->lastError() ? m_session->lastError()->description() : QString();
    }

private:
    Session m_session;
    Ref<PlatformObject> m_parent;
};

class SimRecoveryStatus final : public RecoveryStatus
{
public:
    explicit SimRecoveryStatus(Ref<PlatformObject> parent)
        : m_parent(std::move(parent))
    {
    }
    qint16 objectClass() const override { return ObjectClass::RecoveryStatus; }
    QString name() const override { return className(ObjectClass::RecoveryStatus); }
    Ref<PlatformObject> Parent() const override { return m_parent; }
    // No database recovery ever runs here.
    qint32 status() const override { return 0; }

private:
    Ref<PlatformObject> m_parent;
};

// Declared here because a system's parent is a network, and the network's class in turn makes
// systems.
Ref<Network> makeNetwork(const Session &session);

// A handle on one system. Whether the system is open, and its three settings, is kept in the
// session and not here, so handles of one session agree. A system reached through a subsystem's
// Parent is open if it was opened through another handle before.
class SimSystem final : public NetSystem, public std::enable_shared_from_this<SimSystem>
{
public:
    SimSystem(Session session, qint64 id)
        : m_session(std::move(session))
        , m_id(id)
    {
    }
    qint16 objectClass() const override { return ObjectClass::System; }
    // A missing row gives an empty name, not a failure.
    QString name() const override
    {
        Query query(m_session->db(), "SELECT name FROM systems WHERE id = ?1");
        query.bind(1, m_id);
        return query.next() ? query.text(0) : QString();
    }
    // Makes a new network object on the same session, open from the start; it is not the object
    // through which the caller came.
    Ref<PlatformObject> Parent() const override { return makeNetwork(m_session); }

    // Nothing is loaded: the id is noted in the session, where IsOpen and requireOpen look for it.
    void Open() override
    {
        m_session->checkServerFault(SimFaults::Call::SystemOpen);
        m_session->openSystems.insert(m_id);
    }
    // Ends the open state for the other handles on this system in the session too.
    void Close() override { m_session->openSystems.remove(m_id); }
    bool IsOpen() const override { return m_session->openSystems.contains(m_id); }

    void StartTransaction() override
    {
        requireOpen();
        m_session->startTransaction();
    }
    // The transaction belongs to the session. Committing and cancelling do not ask whether the
    // system is open, so one that was started can still be ended after Close.
    void CommitTransaction() override { m_session->commitTransaction(); }
    void CancelTransaction() override { m_session->cancelTransaction(); }

    // This and the next two settings are members of the session and not columns, so the systems of
    // a session share them. Reading works on a closed system too; setting needs an open one and
    // can meet the SystemSetting fault.
    bool groupingFlag() const override { return m_session->groupingFlag; }
    void setGroupingFlag(bool on) override
    {
        requireOpen();
        m_session->checkServerFault(SimFaults::Call::SystemSetting);
        m_session->groupingFlag = on;
    }
    qint32 secondSetting() const override { return m_session->secondSetting; }
    void setSecondSetting(qint32 value) override
    {
        requireOpen();
        m_session->checkServerFault(SimFaults::Call::SystemSetting);
        m_session->secondSetting = value;
    }
    qint32 numericSetting() const override { return m_session->numericSetting; }
    void setNumericSetting(qint32 value) override
    {
        requireOpen();
        m_session->checkServerFault(SimFaults::Call::SystemSetting);
        m_session->numericSetting = value;
    }

    // The mode is a column of the system's row, so it is separate for each system and visible to
    // other processes. Reading it needs an open system and can meet a fault, unlike the settings
    // above. A missing row gives 0.
    qint16 mode() const override
    {
        requireOpen();
        m_session->checkServerFault(SimFaults::Call::SystemSetting);
        Query query(m_session->db(), "SELECT mode FROM systems WHERE id = ?1");
        query.bind(1, m_id);
        return query.next() ? qint16(query.integer(0)) : 0;
    }
    void setMode(qint16 mode) override
    {
        requireOpen();
        m_session->checkServerFault(SimFaults::Call::SystemSetting);
        Transaction transaction(m_session->db());
        Query(m_session->db(), "UPDATE systems SET mode = ?2 WHERE id = ?1")
            .bind(1, m_id)
            .bind(2, mode)
            .run();
        transaction.commit();
        // Comes after the commit, so whoever rereads the system finds the new mode.
        m_session->systemChanged();
    }
    QString importFolder() const override
    {
        requireOpen();
        m_session->checkServerFault(SimFaults::Call::SystemSetting);
        Query query(m_session->db(), "SELECT import_folder FROM systems WHERE id = ?1");
        query.bind(1, m_id);
        return query.next() ? query.text(0) : QString();
    }

    // Gives the top level: the 0 for the parent is written into the condition, so one parameter is
    // bound. Deeper subsystems are reached through the ones above them.
    Ref<Collection<Subsystem>> Subsystems() const override
    {
        requireOpen();
        const Session session = m_session;
        return std::make_shared<SqlCollection<Subsystem>>(
            m_session, ListSpec{"subsystems", "system_id = ?1 AND parent_id = 0", 1, m_id},
            ObjectClass::Subsystems, self(), subsystemRows(session));
    }
    Ref<Collection<Subnet>> Subnets() const override
    {
        requireOpen();
        return namedCollection<Subnet>(m_session, ObjectClass::Subnet, ObjectClass::Subnets, m_id,
                                       self());
    }
    // Made without a query, as there is one such object per system and its name is the class name.
    Ref<Connections> connections() const override
    {
        requireOpen();
        return std::make_shared<SimNamed<Connections>>(m_session, ObjectClass::Connections,
                                                       className(ObjectClass::Connections), self());
    }
    Ref<TemplateLibrary> templateLibrary() const override
    {
        requireOpen();
        return makeLibrary(m_session, m_id);
    }
    Ref<ComponentAppCollection> componentApps() const override
    {
        requireOpen();
        return std::make_shared<SimComponentApps>(m_session, 2, m_id, self());
    }
    Ref<ErrorObject> errorObject() const override
    {
        requireOpen();
        return std::make_shared<SimErrorObject>(m_session, self());
    }
    Ref<RecoveryStatus> recoveryStatus() const override
    {
        requireOpen();
        return std::make_shared<SimRecoveryStatus>(self());
    }

private:
    // Looks in the session at each call, so a Close through another handle counts here too.
    void requireOpen() const
    {
        if (!IsOpen())
            m_session->raise(SimError::NotOpen, QStringLiteral("The system is not open."));
    }
    Ref<PlatformObject> self() const
    {
        return std::const_pointer_cast<SimSystem>(shared_from_this());
    }

    Session m_session;
    qint64 m_id;
};

Ref<NetSystem> makeSystem(const Session &session, qint64 id)
{
    return std::make_shared<SimSystem>(session, id);
}

// A network without a session is closed and knows just its path and name. Open attaches the
// session that the lists and systems below then share.
class SimNetwork final : public Network, public std::enable_shared_from_this<SimNetwork>
{
public:
    // Without a session the network starts closed, as SimNetworks makes it. makeNetwork passes
    // one, and the network is open at once.
    SimNetwork(std::shared_ptr<SimCore> core, QString path, QString name, Session session = {})
        : m_core(std::move(core))
        , m_path(std::move(path))
        , m_name(std::move(name))
        , m_session(std::move(session))
    {
    }
    qint16 objectClass() const override { return ObjectClass::Network; }
    // While closed, the name is the one it was found under; once open, the store's own name is
    // given.
    QString name() const override { return m_session ? m_session->store().networkName() : m_name; }
    Ref<PlatformObject> Parent() const override { noParent(m_session, ObjectClass::Network); }

    // The server must be open first. On a network that is open already the fault is still checked,
    // but the session is kept as it is.
    void Open() override
    {
        m_core->requireOpen();
        checkServerCall(*m_core, SimFaults::Call::NetworkOpen);
        if (!m_session)
            m_session = m_core->session(m_path);
    }
    // Drops this handle's share. Systems and lists taken from the network hold the session
    // themselves and go on working, and the session ends with its last holder, as the core's table
    // has weak entries.
    void Close() override { m_session.reset(); }
    bool IsOpen() const override { return bool(m_session); }

    Ref<Collection<NetSystem>> Systems() const override
    {
        requireOpen();
        const Session session = m_session;
        // The database belongs to one network, so its systems need no owner: the condition "1 = 1"
        // takes each row and no parameter is bound.
        return std::make_shared<SqlCollection<NetSystem>>(
            m_session, ListSpec{"systems", "1 = 1", 0}, ObjectClass::Systems, self(),
            [session](qint64 id) { return makeSystem(session, id); });
    }
    // Channels belong to the network as a whole, so their owner id is 0. The class number keeps
    // them apart from the network service devices, which have owner 0 as well.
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
    // Throws directly, as a closed network has no session on which to raise.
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

// The core must be owned by a shared_ptr, as the server's constructor makes it, or
// shared_from_this throws.
Ref<Network> makeNetwork(const Session &session)
{
    return std::make_shared<SimNetwork>(session->core().shared_from_this(), session->store().path(),
                                        session->store().networkName(), session);
}

// The networks are files in a folder that is read again for each count or position, so a file
// added or removed meanwhile changes both. There is no session at this level, so failures are
// thrown directly.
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
        // One reading of the folder serves both the range test and the choice, so that the list
        // cannot change between them.
        const QStringList all = names();
        if (position < 1 || position > all.size())
            throw PlatformError(SimError::ItemNotFound,
                                QStringLiteral("There is no network %1.").arg(position));
        return make(all[position - 1]);
    }
    Ref<Network> Item(const QString &key) const override
    {
        checkServerCall(*m_core, SimFaults::Call::NetworkLookup);
        const QString folder = m_core->options.networksFolder;
        // An exact name is settled by its file alone, without reading the folder. An empty key is
        // not tried as a file.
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
    // Makes a closed network: the path is worked out here, and the session waits for Open.
    Ref<Network> make(const QString &name) const
    {
        return std::make_shared<SimNetwork>(
            m_core, NetworkStore::fileFor(m_core->options.networksFolder, name), name);
    }

    std::shared_ptr<SimCore> m_core;
};

// ---- network interfaces -------------------------------------------------------------

class SimNetworkInterface final : public NetworkInterface
{
public:
    // The class also marks an interface as this server's own: setActiveRemoteNI accepts no other.
    explicit SimNetworkInterface(QString name)
        : m_name(std::move(name))
    {
    }
    qint16 objectClass() const override { return ObjectClass::NetworkInterface; }
    QString name() const override { return m_name; }
    Ref<PlatformObject> Parent() const override { noParent({}, ObjectClass::NetworkInterface); }

private:
    QString m_name;
};

// The order sets the positions, so "LON1" is item 1 and "Internet" is item 3.
const QStringList &interfaceNames()
{
    static const QStringList names = {QStringLiteral("LON1"), QStringLiteral("LON2"),
                                      QStringLiteral("Internet")};
    return names;
}

class SimNetworkInterfaces final : public Collection<NetworkInterface>
{
public:
    qint16 objectClass() const override { return ObjectClass::NetworkInterfaces; }
    QString name() const override { return className(ObjectClass::NetworkInterfaces); }
    Ref<PlatformObject> Parent() const override { noParent({}, ObjectClass::NetworkInterfaces); }
    int Count() const override { return int(interfaceNames().size()); }
    Ref<NetworkInterface> Item(int position) const override
    {
        // Positions start at 1 and the list's index at 0, so with three names 0 and 4 are refused
        // and 3 reads index 2.
        if (position < 1 || position > interfaceNames().size())
            throw PlatformError(SimError::ItemNotFound,
                                QStringLiteral("There is no network interface %1.").arg(position));
        return std::make_shared<SimNetworkInterface>(interfaceNames()[position - 1]);
    }
    // Interface names are matched without regard to case, as device names of the
    // operating system are.
    Ref<NetworkInterface> Item(const QString &key) const override
    {
        for (const QString &name : interfaceNames()) {
            if (name.compare(key, Qt::CaseInsensitive) == 0)
                return std::make_shared<SimNetworkInterface>(name);
        }
        throw PlatformError(
            SimError::ItemNotFound,
            QStringLiteral("There is no network interface \"%1\".").arg(key.left(kMaxName)));
    }
};

// ---- the control --------------------------------------------------------------------

const QString kVersion = QStringLiteral("3.20.45");

// The top of the tree. The open flag, the options and the faults are kept in the core and not
// here, because networks made by this server test and use them after they have been handed out.
class SimObjectServer final : public ObjectServer
{
public:
    explicit SimObjectServer(const SimServerOptions &options)
        : m_core(std::make_shared<SimCore>())
    {
        m_core->options = options;
        // The folder is settled once and stored, so a later change of the environment does not
        // move a running server.
        if (m_core->options.networksFolder.isEmpty())
            m_core->options.networksFolder = networksFolder();
        // A plain pointer back to this object. The destructor must clear it, because networks can
        // keep the core alive for longer.
        m_core->server = this;
        // The callbacks are stored in the core itself, so a shared pointer in them would make a
        // circle and the core would not be freed. With the weak one, a call after the core's end
        // does nothing.
        const std::weak_ptr<SimCore> weak = m_core;
        m_core->faults.driveFaultChanged = [weak](const QString &path,
                                                  SimFaults::DriveFault fault) {
            auto core = weak.lock();
            if (!core)
                return;
            try {
                if (fault == SimFaults::DriveFault::None)
                    core->drives().clearDriveFaults(QString(), path);
                else
                    core->drives().setDriveFault(QString(), path, fault);
            } catch (const PlatformError &) {
                // Drives that cannot be reached take the fault when they start.
            }
        };
        m_core->faults.driveTripped = [weak](const QString &path, int alarmBit) {
            auto core = weak.lock();
            if (!core)
                return;
            // The table has weak entries keyed by file, so ended sessions are passed over. The try
            // stands inside the loop, so a network in which the trip fails does not keep it from
            // the next.
            for (auto &[file, entry] : core->sessions) {
                if (auto session = entry.lock()) {
                    try {
                        // A path without a device becomes id 0, the number that stands for no
                        // device in the rest of this code.
                        if (session->isDrive(session->store().findDevice(path).value_or(0)))
                            core->drives().trip(file, path, alarmBit);
                    } catch (const PlatformError &) {
                        // A path that names nothing here trips nothing.
                    }
                }
            }
        };
    }
    // The core may live on in networks and sessions. Clearing the callbacks stops later fault
    // changes from reaching the drives through them, and clearing the back pointer leaves nothing
    // that points at this object.
    ~SimObjectServer() override
    {
        m_core->faults.driveFaultChanged = nullptr;
        m_core->faults.driveTripped = nullptr;
        m_core->server = nullptr;
    }

    SimFaults &faults() { return m_core->faults; }

    bool remoteFlag() const override { return m_core->remote; }
    void setRemoteFlag(bool remote) override { m_core->remote = remote; }
    bool IsOpen() const override { return m_core->open; }
    // The fault comes first, so an injected failure leaves the folder uncreated and the flag
    // unchanged. mkpath also succeeds for a folder that exists, so Open can be repeated.
    void Open() override
    {
        checkServerCall(*m_core, SimFaults::Call::ServerOpen);
        if (!QDir().mkpath(m_core->options.networksFolder))
            throw PlatformError(SimError::DatabaseFailure,
                                QStringLiteral("Cannot reach the networks folder %1.")
                                    .arg(m_core->options.networksFolder));
        m_core->open = true;
    }
    // Clears the flag and nothing else. Networks that are open keep their sessions, but new lists
    // and network openings are refused.
    void Close() override { m_core->open = false; }
    bool SingleUserMode() const override { return m_core->singleUser; }
    void setSingleUserMode(bool on) override { m_core->singleUser = on; }
    qint32 Flags() const override { return m_core->flags; }
    void setFlags(qint32 flags) override { m_core->flags = flags; }

    Ref<Collection<NetworkInterface>> NetworkInterfaces() const override
    {
        m_core->requireOpen();
        return std::make_shared<SimNetworkInterfaces>();
    }
    // Works without an open server. A new object is made from the stored name at each call, so two
    // results are equal in name but not the same object.
    Ref<NetworkInterface> ActiveRemoteNI() const override
    {
        if (m_core->activeInterface.isEmpty())
            throw PlatformError(SimError::ItemNotFound,
                                QStringLiteral("No remote network interface is active."));
        return std::make_shared<SimNetworkInterface>(m_core->activeInterface);
    }
    void setActiveRemoteNI(const Ref<NetworkInterface> &ni) override
    {
        // The cast of a null pointer gives null, so null is refused together with interfaces of
        // another class.
        if (!std::dynamic_pointer_cast<SimNetworkInterface>(ni))
            throw PlatformError(SimError::InvalidArgument,
                                QStringLiteral("That is no network interface of this server."));
        m_core->activeInterface = ni->name();
    }

    Ref<Collection<Network>> Networks() const override
    {
        m_core->requireOpen();
        return std::make_shared<SimNetworks>(m_core);
    }
    Ref<ComponentAppCollection> componentApps() const override
    {
        m_core->requireOpen();
        // Opened on first use and kept in the core, so later calls find the same store.
        if (!m_core->serverStore)
            m_core->serverStore = NetworkStore::openServerStore(m_core->options.networksFolder);
        // The server's applications have a store of their own, and it gets a session as a
        // network's database does, so SimComponentApps needs no special case. Owner kind 1 with id
        // 0 names the server. No parent is passed, so Parent on this list raises.
        const Session session = m_core->session(m_core->serverStore->path());
        return std::make_shared<SimComponentApps>(session, 1, 0, Ref<PlatformObject>());
    }

    QString Version() const override { return kVersion; }
    // The message goes to the prompt that is current at the time, so replacing that one changes
    // where it appears.
    void AboutBox() override
    {
        Prompt::Message message;
        message.title = QStringLiteral("About Tarvos Object Server");
        message.text = QStringLiteral("Tarvos Object Server\nVersion ") + kVersion +
                       QStringLiteral("\n\nSimulated control network; networks in ") +
                       QDir::toNativeSeparators(m_core->options.networksFolder);
        message.icon = Prompt::Icon::Information;
        Prompt::current().showMessage(message);
    }

private:
    std::shared_ptr<SimCore> m_core;
};

} // namespace

QString networksFolder()
{
    // A folder given here is used as it stands, with nothing appended, and is decoded in the
    // system's local encoding. An empty variable counts as not set.
    const QByteArray fromEnvironment = qgetenv("TARVOS_NETWORKS_DIR");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    // Where the platform names no data folder, the home folder takes its place. A base of
    // /srv/data gives /srv/data/Tarvos/networks.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir(base).filePath(QStringLiteral("Tarvos/networks"));
}

std::unique_ptr<ObjectServer> createSimulatedObjectServer(const SimServerOptions &options)
{
    return std::make_unique<SimObjectServer>(options);
}

// The cast tells a simulated server from others without asking the caller. The pointer leads into
// the server's core, so it must not be used once that core is gone.
SimFaults *simFaultsOf(ObjectServer &server)
{
    if (auto *simulated = dynamic_cast<SimObjectServer *>(&server))
        return &simulated->faults();
    return nullptr;
}
