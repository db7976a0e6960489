#pragma once

#include "PlatformObjects.h"

// Objects of an object server that gives back no object where the caller expects one:
// a device without an interface, an interface whose properties collection lists an
// entry it cannot produce, a block without variables. Callers must fail the step, not
// call through the empty reference.
namespace Hollow {

template <typename Base> class Object : public Base
{
public:
    qint16 objectClass() const override { return 0; }
    QString name() const override { return QStringLiteral("hollow"); }
    Ref<PlatformObject> Parent() const override { return nullptr; }
};

// Counts one property and produces none.
class Properties final : public Object<Collection<ConfigProperty>>
{
public:
    int Count() const override { return 1; }
    Ref<ConfigProperty> Item(int) const override { return nullptr; }
    Ref<ConfigProperty> Item(const QString &) const override { return nullptr; }
};

class Interface final : public Object<DeviceInterface>
{
public:
    Ref<Collection<NetworkVariable>> NetworkVariables() const override { return nullptr; }
    Ref<Collection<ConfigProperty>> ConfigProperties() const override
    {
        return std::make_shared<Properties>();
    }
    Ref<Collection<FendixObject>> FendixObjects() const override { return nullptr; }
};

// `withInterface`: the interface above; otherwise none at all.
class Device final : public Object<AppDevice>
{
public:
    explicit Device(bool withInterface)
        : m_withInterface(withInterface)
    {
    }
    QString programId() const override { return QString(); }
    Ref<DeviceInterface> Interface() const override
    {
        return m_withInterface ? std::make_shared<Hollow::Interface>() : nullptr;
    }
    qint16 state() const override { return DeviceState::ConfiguredOnline; }
    void setState(qint16) override {}
    bool commissioned() const override { return true; }
    qint16 test() override { return 0; }
    void reset() override {}
    Ref<DeviceRecordCollection> DeviceRecords() const override { return nullptr; }
    qint32 inputWriteTag() const override { return 0; }
    void setInputWriteTag(qint32) override {}

private:
    bool m_withInterface;
};

class Block final : public Object<FendixObject>
{
public:
    Ref<PlatformObject> Owner() const override { return nullptr; }
    Ref<Collection<NetworkVariable>> NetworkVariables() const override { return nullptr; }
    Ref<Collection<ConfigProperty>> ConfigProperties() const override { return nullptr; }
    Ref<ComponentAppCollection> componentApps() const override { return nullptr; }
};

} // namespace Hollow
