// Configuration properties and network variables of the simulated server: a device's
// values, its running drive's where it has one, a template's defaults.

#include "SimValues.h"

#include "SimDevice.h"
#include "SimDeviceInterface.h"
#include "SimulatedDrive.h"

namespace SimObjects {
namespace {

// One row of the properties table seen from a device or, when the device id is 0, from a template.
// That id decides everything: with 0 the default is read and a write is refused; otherwise the
// device must be reachable and its own stored value goes before the default.
class SimProperty final : public ConfigProperty
{
public:
    static constexpr const char *kTable = "properties";
    // The constructor reads these columns by position (name 0, scope 1, type_index 2,
    // default_value 3), so a change of order here needs the same change there.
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

    QString value() const override
    {
        if (!m_deviceId)
            return m_default;
        m_session->checkFault(m_deviceId, SimFaults::Call::ValueRead);
        requireReachable(*m_session, m_deviceId);
        Query query(m_session->db(), "SELECT value FROM property_values WHERE device_id = ?1 AND "
                                     "property_id = ?2");
        query.bind(1, m_deviceId).bind(2, m_id);
        // A device has a row only for a property that was written to it; without one the property
        // reads as its default.
        return query.next() ? query.text(0) : m_default;
    }

    void setValue(const QString &text) override
    {
        if (!m_deviceId)
            m_session->raise(SimError::NotSupported,
                             QStringLiteral("A template's property cannot be written."));
        m_session->checkFault(m_deviceId, SimFaults::Call::ValueWrite);
        requireReachable(*m_session, m_deviceId);
        QString stored = text;
        // Stays -1 for a property that is no send time, which keeps the test after the commit from
        // refreshing the drive. A send time of 0 (off) still passes that test.
        qint64 milliseconds = -1;
        if (isMaxSendTime()) {
            if (!parseElapsedTime(text, milliseconds))
                m_session->raise(SimError::InvalidValue,
                                 QStringLiteral("\"%1\" is no time of the form d h:m:s:ms.")
                                     .arg(text.left(kMaxName)));
            // A drive resends its outputs no faster than this: a shorter time would
            // flood every monitoring client.
            if (milliseconds > 0 && milliseconds < SimulatedDrive::MinMaxSendTimeMs)
                m_session->raise(SimError::InvalidValue,
                                 QStringLiteral("A maximum send time is 0 (off) or at least "
                                                "%1 ms.")
                                     .arg(SimulatedDrive::MinMaxSendTimeMs));
            // The text is rebuilt from the parsed number, so two spellings of the same time are
            // stored and read back alike.
            stored = formatElapsedTime(milliseconds);
        } else if (text.size() > kMaxValueText) {
            m_session->raise(SimError::InvalidValue, QStringLiteral("The value is too long."));
        }
        // A throw before commit() leaves this scope without a commit, and the destructor then
        // rolls the write back.
        Transaction transaction(m_session->db());
        // OR REPLACE overwrites only where the table has a unique key over device and property;
        // without such a key a second write would add a row and value() would read whichever came
        // first.
        Query(m_session->db(), "INSERT OR REPLACE INTO property_values(device_id, property_id, "
                               "value) VALUES(?1, ?2, ?3)")
            .bind(1, m_deviceId)
            .bind(2, m_id)
            .bind(3, stored)
            .run();
        transaction.commit();
        // Told after the commit, so that a write the database refused never reaches the running
        // drive.
        if (milliseconds >= 0)
            m_session->refreshDrive(m_deviceId);
    }

private:
    // This pair selects the one property whose text is parsed as a time, checked against the
    // drive's floor and passed on to the drive. The others are stored as plain text with a length
    // limit.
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

// A network variable whose value comes from one of three places: the default for a template
// (device id 0), the running drive for a variable the drive owns, or the variable_values table for
// the rest. Reads and writes must choose the same place, so both ask isDriveVariable() with the
// same device and name.
class SimVariable final : public NetworkVariable
{
public:
    static constexpr const char *kTable = "variables";
    static constexpr const char *kColumns = "name, direction, default_value, block_id, template_id";
    static QString goneText() { return QStringLiteral("The variable is gone."); }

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
    // The parent is made from the stored ids on each call instead of being held. A block id other
    // than 0 wins; otherwise the variable belongs directly to the interface of its template.
    Ref<PlatformObject> Parent() const override
    {
        if (m_blockId)
            return makeBlock(m_session, m_deviceId, m_blockId);
        return makeInterface(m_session, m_deviceId, m_templateId);
    }
    Direction direction() const override { return m_direction; }

    QString value() const override
    {
        if (!m_deviceId)
            return m_default;
        m_session->checkFault(m_deviceId, SimFaults::Call::ValueRead);
        return currentValue();
    }

    // The tests run from general to particular: template, injected fault, reachability, direction.
    // Only then is the text looked at, so an unreachable device reports that and not a bad value.
    void setValue(const QString &text) override
    {
        if (!m_deviceId)
            m_session->raise(SimError::NotSupported,
                             QStringLiteral("A template's variable cannot be written."));
        m_session->checkFault(m_deviceId, SimFaults::Call::ValueWrite);
        requireReachable(*m_session, m_deviceId);
        if (m_direction == Direction::Output)
            m_session->raise(SimError::NotSupported,
                             QStringLiteral("The output %1 cannot be written.").arg(m_name));
        // The drive keeps its own inputs and decodes the text itself, so nothing is stored in the
        // database; currentValue() reads such a variable back from the drive.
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
        // Announced after the commit, so that a listener never hears of a value that was not
        // stored.
        m_session->variableChanged(m_deviceId, m_name, text);
    }

    qint32 updateTag() const override
    {
        return m_deviceId ? m_session->updateTag(m_deviceId, m_name) : 0;
    }
    void setUpdateTag(qint32 tag) override
    {
        if (!m_deviceId)
            m_session->raise(SimError::NotSupported,
                             QStringLiteral("A template's variable cannot be monitored."));
        m_session->checkFault(m_deviceId, SimFaults::Call::UpdateTag);
        // Read before the new tag replaces it, since the report below depends on a change. From 0
        // to 7 reports, 7 to 7 is silent, 7 to 8 reports again, and 7 to 0 ends the monitoring
        // without a report.
        const qint32 before = m_session->updateTag(m_deviceId, m_name);
        m_session->setUpdateTag(m_deviceId, m_name, tag);
        // A newly monitored variable reports its present value once, as a first poll.
        if (tag != 0 && tag != before) {
            // The tag is already set here, so a failing read must not turn the call into an error.
            // currentValue() is used instead of value() to keep a fault meant for value reads out
            // of this call.
            try {
                m_session->variableChanged(m_deviceId, m_name, currentValue());
            } catch (const PlatformError &) {
                // A device that does not answer reports when it does.
            }
        }
    }
    bool tagChanging() const override { return m_tagChanging; }
    void setTagChanging(bool changing) override { m_tagChanging = changing; }
    bool bitFieldOption() const override { return m_bitFields; }
    void setBitFieldOption(bool on) override { m_bitFields = on; }

    // The properties need an owning pointer to their parent, which a const method cannot get from
    // this object, so a copy serves as the parent. It carries the two option flags as they are
    // now; later changes to this object do not reach it.
    Ref<Collection<ConfigProperty>> ConfigProperties() const override
    {
        return propertyCollection(m_session, m_deviceId, m_templateId, 2, m_id,
                                  std::make_shared<SimVariable>(*this));
    }

private:
    // The read behind both value() and setUpdateTag(). It throws when the device is unreachable,
    // but leaves the check for an injected read fault to value().
    QString currentValue() const
    {
        requireReachable(*m_session, m_deviceId);
        if (m_session->isDriveVariable(m_deviceId, m_name))
            return m_session->readDrive(m_deviceId, m_name);
        Query query(m_session->db(), "SELECT value FROM variable_values WHERE device_id = ?1 AND "
                                     "variable_id = ?2");
        query.bind(1, m_deviceId).bind(2, m_id);
        return query.next() ? query.text(0) : m_default;
    }

    Session m_session;
    qint64 m_deviceId;
    qint64 m_id;
    QString m_name;
    Direction m_direction = Direction::Input;
    QString m_default;
    // 0 when the variable is in no block; Parent() relies on that.
    qint64 m_blockId = 0;
    qint64 m_templateId = 0;
    // This flag and the next live in this object only: another object made for the same row starts
    // with both off.
    bool m_tagChanging = false;
    bool m_bitFields = false;
};

} // namespace

// The spec chooses the rows and the row maker turns each into a SimVariable. It captures the
// session and the device id by value, because the collection may call it long after this function
// has returned. The parent is handed to the collection alone, as a variable finds its own.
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

// Lists the properties of one owner. Kind and id are filtered together, so that owners of
// different kinds with equal ids do not see each other's rows; a variable, for example, asks with
// kind 2 and its own id. The parent is captured too, and each property returns that same object
// from Parent().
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

} // namespace SimObjects
