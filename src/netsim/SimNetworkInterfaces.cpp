// The network interfaces that the simulated server offers, matched by name as the
// operating system's device names are.

#include "SimNetworkInterfaces.h"

namespace SimObjects {
namespace {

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

} // namespace

Ref<Collection<NetworkInterface>> makeNetworkInterfaces()
{
    return std::make_shared<SimNetworkInterfaces>();
}

} // namespace SimObjects
