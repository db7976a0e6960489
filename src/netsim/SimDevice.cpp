// Application devices of the simulated server, rows of devices; their drives run
// behind the session.

#include "SimDevice.h"

#include "SimDeviceInterface.h"
#include "SimDeviceRecords.h"
#include "SimSubsystem.h"

namespace SimObjects {
namespace {

// Name, subsystem, template and program id are copied from the row at construction, while state,
// commissioning and test result are queried on each call. A device object that is held for long
// therefore follows state changes but goes on reporting the name it was built with.
class SimDevice final : public AppDevice, public std::enable_shared_from_this<SimDevice>
{
public:
    static constexpr const char *kTable = "devices";
    // The program id is null only when the device's template is missing.
    static constexpr const char *kColumns =
        "name, subsystem_id, template_id, "
        "(SELECT program_id FROM templates WHERE templates.id = devices.template_id)";
    static QString goneText() { return QStringLiteral("The device is gone."); }

    // The indexes 0 to 3 follow the column order of kColumns, so a column added or moved there has
    // to be matched here.
    SimDevice(Session session, qint64 id, const Row &row)
        : m_session(std::move(session))
        , m_id(id)
        , m_name(row.text(0))
        , m_subsystemId(row.integer(1))
        , m_templateId(row.integer(2))
        , m_programId(row.text(3))
    {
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
    // Checks run in a fixed order: injected fault, then code, then commissioning. An unsupported
    // code such as Applicationless is thus reported as InvalidArgument even on a device that is
    // not commissioned, and a refused call leaves the row untouched.
    void setState(qint16 code) override
    {
        m_session->checkFault(m_id, SimFaults::Call::StateWrite);
        if (code != DeviceState::ConfiguredOnline && code != DeviceState::ConfiguredOffline &&
            code != DeviceState::SoftOffline)
            m_session->raise(SimError::InvalidArgument,
                             QStringLiteral("A device cannot be set to the state %1.").arg(code));
        if (column("SELECT commissioned FROM devices WHERE id = ?1") == 0)
            m_session->raise(SimError::DeviceUnreachable,
                             QStringLiteral("The device %1 is not commissioned.").arg(m_name));
        // The new state is committed before the drive is refreshed and the change announced, so
        // code that reads the row in response finds the new value.
        write("UPDATE devices SET state = ?2 WHERE id = ?1", code);
        m_session->refreshDrive(m_id);
        m_session->systemChanged();
    }
    bool commissioned() const override
    {
        m_session->checkFault(m_id, SimFaults::Call::Commissioned);
        return column("SELECT commissioned FROM devices WHERE id = ?1") != 0;
    }
    qint16 test() override
    {
        m_session->checkFault(m_id, SimFaults::Call::Test);
        return qint16(column("SELECT test_result FROM devices WHERE id = ?1"));
    }
    void reset() override
    {
        m_session->checkFault(m_id, SimFaults::Call::Reset);
        // A device in ConfiguredOffline or SoftOffline passes this check if it is commissioned,
        // which is what lets the step below bring a soft offline device back online.
        requireReachable(*m_session, m_id);
        // A soft offline does not survive a reset; a hard offline does.
        if (column("SELECT state FROM devices WHERE id = ?1") == DeviceState::SoftOffline)
            write("UPDATE devices SET state = ?2 WHERE id = ?1", DeviceState::ConfiguredOnline);
        m_session->resetDrive(m_id);
        m_session->systemChanged();
    }
    Ref<DeviceRecordCollection> DeviceRecords() const override
    {
        m_session->checkFault(m_id, SimFaults::Call::Records);
        // The records take this device as their parent. shared_from_this() needs the device to be
        // owned by a shared pointer already, and the const cast is there because this method is
        // const while the parent reference is not.
        return makeDeviceRecords(m_session, m_id,
                                 std::const_pointer_cast<SimDevice>(shared_from_this()));
    }

    qint32 inputWriteTag() const override { return m_session->inputWriteTag(m_id); }
    void setInputWriteTag(qint32 tag) override { m_session->setInputWriteTag(m_id, tag); }

private:
    // Runs a query whose single parameter ?1 is the device id and returns its first column. A
    // missing row raises ItemNotFound, so a device deleted while this object is still held shows
    // up at the next read and is not mistaken for a value of 0.
    qint64 column(const char *sql) const
    {
        Query query(m_session->db(), sql);
        query.bind(1, m_id);
        if (!query.next())
            m_session->raise(SimError::ItemNotFound, QStringLiteral("The device is gone."));
        return query.integer(0);
    }
    // The statement must use ?1 for the device id and ?2 for the value. It does not report whether
    // a row matched; setState() and reset() both read the row beforehand, which catches a deleted
    // device.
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

} // namespace

// Being offline does not count as unreachable: commissioned = 1 with ConfiguredOffline passes,
// commissioned = 1 with Applicationless raises DeviceUnreachable, and commissioned = 0 raises it
// whatever the state is.
void requireReachable(NetworkSession &session, qint64 deviceId)
{
    Query query(session.db(), "SELECT state, commissioned, name FROM devices WHERE id = ?1");
    query.bind(1, deviceId);
    if (!query.next())
        session.raise(SimError::ItemNotFound, QStringLiteral("The device no longer exists."));
    const qint64 state = query.integer(0);
    if (query.integer(1) == 0 || state == DeviceState::Unconfigured ||
        state == DeviceState::Applicationless)
        session.raise(SimError::DeviceUnreachable,
                      QStringLiteral("The device %1 does not respond.").arg(query.text(2)));
}

Ref<AppDevice> makeDevice(const Session &session, qint64 id)
{
    return loadRow<SimDevice>(session, id);
}

// Pairs the column list with the constructor that reads it, so a collection can build its devices
// from rows it has already fetched. The session is captured by value because the maker outlives
// this call.
SqlCollection<AppDevice>::RowMaker deviceRows(const Session &session)
{
    return {SimDevice::kColumns, [session](qint64 id, const Row &row) -> Ref<AppDevice> {
                return std::make_shared<SimDevice>(session, id, row);
            }};
}

} // namespace SimObjects
