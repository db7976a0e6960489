// The interface of a device or device template in the simulated server, and its blocks;
// a device's see the values of the device, a template's the defaults.

#include "SimDeviceInterface.h"

#include "SimComponentApps.h"
#include "SimDevice.h"
#include "SimTemplates.h"
#include "SimValues.h"

namespace SimObjects {
namespace {

// A device id of 0 stands for "no device" throughout this code: the interface then belongs to the
// template itself.
Ref<PlatformObject> makeInterfaceParent(const Session &session, qint64 deviceId, qint64 templateId)
{
    if (deviceId)
        return makeDevice(session, deviceId);
    return makeTemplate(session, templateId);
}

// A block row belongs to a template and is shared by the devices built from it. The device id
// carried beside it decides whose values are seen: block 5 with device 7 leads to the values of
// device 7, block 5 with device 0 to the template's defaults.
class SimBlock final : public FendixObject
{
public:
    static constexpr const char *kTable = "blocks";
    static constexpr const char *kColumns = "name, template_id";
    static QString goneText() { return QStringLiteral("The block is gone."); }

    // The template id comes from the block's own row and not from the caller, so Parent() and
    // Owner() lead back to the interface the block really belongs to.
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
    // The owner is the collection of blocks, whereas Parent() is the interface that holds this
    // collection. Both are built anew on each call, so compare them by content and not by pointer.
    Ref<PlatformObject> Owner() const override
    {
        return makeInterface(m_session, m_deviceId, m_templateId)->FendixObjects();
    }
    Ref<Collection<NetworkVariable>> NetworkVariables() const override
    {
        // Filtering on block_id narrows the list to this block; the interface filters the same
        // table on template_id. The copy of this block serves as parent, since the class has no
        // shared pointer to itself to hand out.
        return variableCollection(m_session, m_deviceId,
                                  ListSpec{"variables", "block_id = ?1", 1, m_id},
                                  std::make_shared<SimBlock>(*this));
    }
    Ref<Collection<ConfigProperty>> ConfigProperties() const override
    {
        // The 1 marks the owner as a block, with the block id after it; the interface passes 0 and
        // its template id.
        return propertyCollection(m_session, m_deviceId, m_templateId, 1, m_id,
                                  std::make_shared<SimBlock>(*this));
    }
    Ref<ComponentAppCollection> componentApps() const override
    {
        // Component applications are kept for a template's block, so a block reached through a
        // device refuses before any collection is made. Owner kind 4 below is that template's
        // block.
        if (m_deviceId)
            m_session->raise(SimError::NotSupported,
                             QStringLiteral("A device's block has no component applications."));
        return makeComponentApps(m_session, 4, m_id, std::make_shared<SimBlock>(*this));
    }

private:
    Session m_session;
    qint64 m_deviceId;
    qint64 m_id;
    QString m_name;
    qint64 m_templateId = 0;
};

class SimInterface final : public DeviceInterface
{
public:
    // Stores the ids without querying, so building an interface succeeds even if the device or
    // template has been deleted; the error appears once something is read through it.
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
        const Session session = m_session;
        const qint64 deviceId = m_deviceId;
        return std::make_shared<SqlCollection<FendixObject>>(
            m_session, ListSpec{"blocks", "template_id = ?1", 1, m_templateId},
            ObjectClass::FendixObjects, self(),
            SqlCollection<FendixObject>::RowMaker{
                SimBlock::kColumns,
                [session, deviceId](qint64 id, const Row &row) -> Ref<FendixObject> {
                    // Passing the device id on keeps the blocks on the same side as the interface:
                    // for device 7 of template 3 the rows with template_id = 3 become blocks of
                    // device 7, for the bare template the same rows carry device 0.
                    return std::make_shared<SimBlock>(session, id, row, deviceId);
                }},
            m_deviceId);
    }

private:
    // A copy holds the same session and ids and so acts as the same interface. It also keeps the
    // parent alive after the caller has dropped this object.
    Ref<PlatformObject> self() const { return std::make_shared<SimInterface>(*this); }

    Session m_session;
    qint64 m_deviceId;
    qint64 m_templateId;
};

} // namespace

Ref<DeviceInterface> makeInterface(const Session &session, qint64 deviceId, qint64 templateId)
{
    return std::make_shared<SimInterface>(session, deviceId, templateId);
}

// The device id is handed through loadRow to the last constructor parameter; pass 0 for a block of
// the template itself.
Ref<FendixObject> makeBlock(const Session &session, qint64 deviceId, qint64 blockId)
{
    return loadRow<SimBlock>(session, blockId, deviceId);
}

} // namespace SimObjects
