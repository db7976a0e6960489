// Systems of the simulated server, rows of systems; the client's settings and open state
// live in the session.

#include "SimSystem.h"

#include "SimComponentApps.h"
#include "SimNetwork.h"
#include "SimSubsystem.h"
#include "SimSystemStatus.h"
#include "SimTemplates.h"

namespace SimObjects {
namespace {

// Two objects for the same id act alike, as neither keeps more than the session and the id. Open
// state is kept per system id, but the settings are one set per session, shared by its systems.
class SimSystem final : public NetSystem, public std::enable_shared_from_this<SimSystem>
{
public:
    SimSystem(Session session, qint64 id)
        : m_session(std::move(session))
        , m_id(id)
    {
    }
    qint16 objectClass() const override { return ObjectClass::System; }
    // Works on a closed system, and a missing row gives an empty name instead of an error.
    QString name() const override
    {
        Query query(m_session->db(), "SELECT name FROM systems WHERE id = ?1");
        query.bind(1, m_id);
        return query.next() ? query.text(0) : QString();
    }
    Ref<PlatformObject> Parent() const override { return makeNetwork(m_session); }

    void Open() override
    {
        // Checked before the insert, so an injected failure leaves the system closed. Opening
        // twice adds nothing to the set, and a single Close undoes both.
        m_session->checkServerFault(SimFaults::Call::SystemOpen);
        m_session->openSystems.insert(m_id);
    }
    // Closes the system for every handle in the session. The settings and an open transaction stay
    // as they are.
    void Close() override { m_session->openSystems.remove(m_id); }
    bool IsOpen() const override { return m_session->openSystems.contains(m_id); }

    void StartTransaction() override
    {
        requireOpen();
        m_session->startTransaction();
    }
    // Neither commit nor cancel asks for an open system, so a transaction begun before Close can
    // still be ended.
    void CommitTransaction() override { m_session->commitTransaction(); }
    void CancelTransaction() override { m_session->cancelTransaction(); }

    // The three settings kept in the session can be read while the system is closed. Changing them
    // needs it open, and so does reading mode or importFolder.
    bool groupingFlag() const override { return m_session->groupingFlag; }
    void setGroupingFlag(bool on) override
    {
        // The order decides which error the client sees: a closed system reports NotOpen even with
        // a SystemSetting fault armed. The value is stored last, so either failure keeps the old
        // one.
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

    qint16 mode() const override
    {
        requireOpen();
        m_session->checkServerFault(SimFaults::Call::SystemSetting);
        Query query(m_session->db(), "SELECT mode FROM systems WHERE id = ?1");
        query.bind(1, m_id);
        // A missing row reads as mode 0.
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
        // Comes after the commit, so a failed update announces nothing: the exception skips this
        // line and the transaction rolls back as it is destroyed.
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

    // parent_id = 0 picks the top level only; nested subsystems are listed by
    // SimSubsystem::Subsystems.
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
        // The 2 says that the owner id is a system's, as SimDeviceTemplate passes 3 with a
        // template's id. Without the kind, system 7 and template 7 would share their component
        // apps.
        return makeComponentApps(m_session, 2, m_id, self());
    }
    // Reading the last error needs an open system too. Asking a closed one raises NotOpen, which
    // then becomes the last error itself.
    Ref<ErrorObject> errorObject() const override
    {
        requireOpen();
        return makeErrorObject(m_session, self());
    }
    Ref<RecoveryStatus> recoveryStatus() const override
    {
        requireOpen();
        return makeRecoveryStatus(self());
    }

private:
    // Raises through the session, so the refusal is also kept as the last error.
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

} // namespace

// Makes no query, so an id without a row still gives an object.
Ref<NetSystem> makeSystem(const Session &session, qint64 id)
{
    return std::make_shared<SimSystem>(session, id);
}

} // namespace SimObjects
