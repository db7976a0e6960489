// Device templates of the simulated server, rows of templates imported from XIF files,
// and the template library of a system.

#include "SimTemplates.h"

#include "SimComponentApps.h"
#include "SimDeviceInterface.h"
#include "SimSystem.h"
#include "XifFile.h"

namespace SimObjects {
namespace {

// Keeps no column values, so a rename shows at once through every object for the row. After the
// row is deleted, name() and programId() raise ItemNotFound.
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
        // A missing row leads to a library for system id 0, not to an error as in column().
        return makeLibrary(m_session, query.next() ? query.integer(0) : 0);
    }
    void setName(const QString &name) override
    {
        // Both checks run before the transaction begins, so a failure in either leaves the row
        // untouched. An armed fault is reported ahead of a problem with the name.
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
        // The file is read before importInto is entered, so a file that cannot be read changes
        // nothing in the database. A failure of either step is remembered here, so that the
        // system's error object can show it.
        try {
            m_session->store().importInto(m_id, readXifFile(path), path);
        } catch (const PlatformError &error) {
            m_session->remember(error);
            throw;
        }
    }
    Ref<ComponentAppCollection> componentApps() const override
    {
        return makeComponentApps(m_session, 3, m_id,
                                 std::const_pointer_cast<SimDeviceTemplate>(shared_from_this()));
    }
    Ref<DeviceInterface> Interface() const override { return makeInterface(m_session, 0, m_id); }

    // The row behind the object, for the collection's removal; 0 for another network's.
    qint64 rowIn(const Session &session) const { return session == m_session ? m_id : 0; }

private:
    // The statement must take the template id as ?1 and return the wanted text as its first
    // column.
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

class SimDeviceTemplates final : public SqlCollection<DeviceTemplate, DeviceTemplateCollection>
{
public:
    // The maker takes only an id, because SimDeviceTemplate reads its columns on demand;
    // subsystemRows passes the row along instead.
    SimDeviceTemplates(const Session &session, qint64 systemId, const Ref<PlatformObject> &library)
        : SqlCollection(session, ListSpec{"templates", "system_id = ?1", 1, systemId},
                        ObjectClass::DeviceTemplates, library,
                        [session](qint64 id) { return makeTemplate(session, id); })
        , m_systemId(systemId)
    {
    }
    Ref<DeviceTemplate> ItemByProgramId(const QString &programId) const override
    {
        check();
        // Several templates can share a program id. ORDER BY id makes the choice steady: the
        // lowest id wins at every call.
        Query query(m_session->db(), "SELECT id FROM templates WHERE system_id = ?1 AND "
                                     "program_id = ?2 ORDER BY id LIMIT 1");
        query.bind(1, m_systemId).bind(2, programId);
        // The id comes from the client and can be of any length, so the message quotes no more
        // than its first kMaxName characters.
        if (!query.next())
            m_session->raise(SimError::ItemNotFound,
                             QStringLiteral("There is no device template for the program id "
                                            "\"%1\".")
                                 .arg(programId.left(kMaxName)));
        const qint64 id = query.integer(0);
        return makeTemplate(m_session, id);
    }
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
        // Must directly follow the insert on the same connection, as another insert would replace
        // the value.
        const qint64 id = m_session->db().lastInsertId();
        transaction.commit();
        return makeTemplate(m_session, id);
    }
    void Remove(const Ref<DeviceTemplate> &deviceTemplate) override
    {
        check();
        const auto *own = dynamic_cast<const SimDeviceTemplate *>(deviceTemplate.get());
        // Ids are unique only within one database, so template 5 of another network must not match
        // row 5 here. A null reference, a foreign type and another session's template all become
        // 0, and the search below then ends in ItemNotFound.
        const qint64 row = own ? own->rowIn(m_session) : 0;
        SqliteDb &db = m_session->db();
        // Covers the two checks and both deletes, so a template is removed completely or not at
        // all. A raise below rolls back as the transaction is destroyed.
        Transaction transaction(db);
        Query find(db, "SELECT id FROM templates WHERE system_id = ?1 AND id = ?2");
        find.bind(1, m_systemId).bind(2, row);
        if (!find.next())
            m_session->raise(SimError::ItemNotFound,
                             QStringLiteral("The device template is not in this collection."));
        const qint64 id = find.integer(0);
        // One device is enough to refuse. isDrive finds a device's family through its template, so
        // the row has to stay while a device refers to it.
        Query used(db, "SELECT 1 FROM devices WHERE template_id = ?1 LIMIT 1");
        used.bind(1, id);
        if (used.next())
            m_session->raise(SimError::AlreadyExists,
                             QStringLiteral("The template is in use by devices."));
        // Has to run before the template is deleted, since the inner SELECT needs its blocks. For
        // template 7 with blocks 21 and 22, the rows of kind 4 with owner 21 or 22 and those of
        // kind 3 with owner 7 go, while kind 2 with owner 7 belongs to a system and stays.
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

// Has no row of its own: it is a view of one system id, so a new object can be made each time one
// is asked for.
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
    // Makes a new system object instead of keeping one. It behaves like the client's own, because
    // the open state is in the session.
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
    // The four lists above differ only in the two class numbers; the system id and the parent are
    // the same for each.
    Ref<Collection<NamedTemplate>> named(qint16 itemClass, qint16 cls) const
    {
        return namedCollection<NamedTemplate>(m_session, itemClass, cls, m_systemId, self());
    }

    Session m_session;
    qint64 m_systemId;
};

} // namespace

// Makes no query, so Add and ItemByProgramId pay nothing extra. An id without a row is noticed
// only when a column is read.
Ref<DeviceTemplate> makeTemplate(const Session &session, qint64 id)
{
    return std::make_shared<SimDeviceTemplate>(session, id);
}

Ref<TemplateLibrary> makeLibrary(const Session &session, qint64 systemId)
{
    return std::make_shared<SimTemplateLibrary>(session, systemId);
}

} // namespace SimObjects
