// The network interfaces that the simulated server offers: fixed names, no network
// behind them.
#pragma once

#include "SimObjectTree.h"

namespace SimObjects {

class SimNetworkInterface final : public NetworkInterface
{
public:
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

Ref<Collection<NetworkInterface>> makeNetworkInterfaces();

} // namespace SimObjects
