// Subsystems of the simulated server, rows of subsystems: nested in a system, holding
// devices and routers.

#include "SimSubsystem.h"

#include "SimDevice.h"
#include "SimSystem.h"

namespace SimObjects {
namespace {

// Copies its row when it is made, so a later change of name or parent does not show in an existing
// object. The collections below are looked up by id instead.
class SimSubsystem final : public Subsystem, public std::enable_shared_from_this<SimSubsystem>
{
public:
    static constexpr const char *kTable = "subsystems";
    // The order is fixed: the constructor reads these columns by position, 0 to 2.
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
    // A parent_id of 0 marks a subsystem that sits directly in the system.
    Ref<PlatformObject> Parent() const override
    {
        if (m_parentId)
            return makeSubsystem(m_session, m_parentId);
        return makeSystem(m_session, m_systemId);
    }
    // Lists direct children only; deeper levels are reached through each child's own Subsystems().
    Ref<Collection<Subsystem>> Subsystems() const override
    {
        const Session session = m_session;
        return std::make_shared<SqlCollection<Subsystem>>(
            m_session,
            ListSpec{"subsystems", "system_id = ?1 AND parent_id = ?2", 2, m_systemId, m_id},
            ObjectClass::Subsystems, self(), subsystemRows(session));
    }
    Ref<Collection<AppDevice>> AppDevices() const override
    {
        return std::make_shared<SqlCollection<AppDevice>>(
            m_session, ListSpec{"devices", "subsystem_id = ?1", 1, m_id}, ObjectClass::AppDevices,
            self(), deviceRows(m_session));
    }
    Ref<Collection<RouterDevice>> RouterDevices() const override
    {
        return namedCollection<RouterDevice>(m_session, ObjectClass::Router, ObjectClass::Routers,
                                             m_id, self());
    }

private:
    // In a const method shared_from_this() gives a pointer to const, which the collections do not
    // take as a parent. The object must already be owned by a shared_ptr, so this cannot be used
    // in the constructor.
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

} // namespace

SqlCollection<Subsystem>::RowMaker subsystemRows(const Session &session)
{
    // Hands over the columns together with the maker, so an item is built from the row already
    // read. The session is captured by copy because the maker can outlive the reference passed in.
    return {SimSubsystem::kColumns, [session](qint64 id, const Row &row) -> Ref<Subsystem> {
                return std::make_shared<SimSubsystem>(session, id, row);
            }};
}

Ref<Subsystem> makeSubsystem(const Session &session, qint64 id)
{
    return loadRow<SimSubsystem>(session, id);
}

} // namespace SimObjects
