// The records (key and value) that the simulated server keeps for a device, rows of
// device_records.

#include "SimDeviceRecords.h"

namespace SimObjects {
namespace {

// Holds the row id and no text: key and value are queried on each call, so two objects for the
// same record agree after a write through one of them.
class SimRecord final : public DeviceRecord
{
public:
    SimRecord(Session session, qint64 deviceId, qint64 id, Ref<PlatformObject> parent)
        : m_session(std::move(session))
        , m_deviceId(deviceId)
        , m_id(id)
        , m_parent(std::move(parent))
    {
    }
    qint16 objectClass() const override { return ObjectClass::Extension; }
    // Reading the key does not consult the injected faults, unlike reading or writing the value.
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
        // The limit counts UTF-16 units, as QString::size() does, and a text of exactly
        // kMaxValueText units is accepted. The check comes before the transaction, so a refused
        // text changes nothing.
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
    // The statement must take the record id as ?1. A missing row raises ItemNotFound, which keeps
    // a deleted record distinct from one with an empty value.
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
    SimRecords(const Session &session, qint64 deviceId, const Ref<PlatformObject> &device)
        : SqlCollection(session,
                        ListSpec{"device_records", "device_id = ?1", 1, deviceId, 0, "key"},
                        ObjectClass::Extensions, device, Make(), deviceId)
        , m_deviceId(deviceId)
    {
        // The base class is given an empty Make(), so the maker has to be set here before an item
        // is requested. Add() uses it as well, which gives new and listed records the same parent.
        // Capturing the device keeps that parent alive as long as the collection.
        m_make = [session, deviceId, device](qint64 id) -> Ref<DeviceRecord> {
            return std::make_shared<SimRecord>(session, deviceId, id, device);
        };
    }

    // The lookup and the insert share one transaction, so a key is tested and added as one step. A
    // key that the device already has raises AlreadyExists; the same key on another device is no
    // obstacle, because the lookup is bound to the device id.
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
        // No value is given, so a new record starts with whatever default the table defines for
        // that column.
        Query(db, "INSERT INTO device_records(device_id, key) VALUES(?1, ?2)")
            .bind(1, m_deviceId)
            .bind(2, key)
            .run();
        // Must be read before another insert runs on this connection, since that would replace the
        // id.
        const qint64 id = db.lastInsertId();
        transaction.commit();
        return m_make(id);
    }

private:
    qint64 m_deviceId;
};

} // namespace

Ref<DeviceRecordCollection> makeDeviceRecords(const Session &session, qint64 deviceId,
                                              const Ref<PlatformObject> &device)
{
    return std::make_shared<SimRecords>(session, deviceId, device);
}

} // namespace SimObjects
