/*
 * Turns an object class id and a split path into a platform object. The overload without state
 * takes the process() instances and calls the other one, which makes a Resolver for that single
 * call. The resolver starts from the network, system or object server held in the state and goes
 * down through collections, using the last path components as keys. A required step that gives
 * nothing throws, and the outer function turns the exception into an empty reference, so a caller
 * sees just found or not found.
 */
#include "ObjectPath.h"

#include "PlugInState.h"
#include "RequireObject.h"

namespace {

// Walks the open network and system down to the object of one class. Each step works
// on what the step before gave; a step that gives nothing throws.
class Resolver
{
public:
    // Keeps references to the state and the parts, so both must outlive the resolver. The count is
    // copied, because key() counts back from it.
    Resolver(const PlugInState &state, const ObjectPathParts &parts)
        : m_state(state)
        , m_parts(parts)
        , m_count(parts.iPathCount)
    {
    }

    // A class that is a collection returns the collection itself; a class that is a single object
    // looks its key up in one. The last result is not always checked: an empty collection
    // reference is returned as it is, which the caller reads as no object.
    Ref<PlatformObject> resolve(qint16 objectClassId) const
    {
        switch (objectClassId) {
        case ObjectClass::Network:
            // Returned without a check, so a missing network gives an empty reference directly and
            // not by way of an exception.
            return m_state.oNetwork;
        case ObjectClass::Networks:
            if (!m_state.oObjectServer)
                throwNoObject();
            return m_state.oObjectServer->Networks();
        case ObjectClass::System:
            return m_state.oSystem;
        case ObjectClass::Systems:
            return network()->Systems();
        case ObjectClass::Subsystem:
            // The path ends at the subsystem itself, so its key is the last component.
            return subsystem(0);
        case ObjectClass::Subsystems:
            return subsystem(0)->Subsystems();
        case ObjectClass::AppDevice:
            // The path ends at the device, so its subsystem is one component earlier: with a count
            // of 4, component 3 is the subsystem's key and component 4 the device's.
            return item(requireObject(subsystem(1)->AppDevices()), 0);
        case ObjectClass::AppDevices:
            // Here the path ends at the subsystem that holds the collection, hence 0 and not 1 as
            // for a single device.
            return subsystem(0)->AppDevices();
        case ObjectClass::Router:
            return item(requireObject(subsystem(1)->RouterDevices()), 0);
        case ObjectClass::Routers:
            return subsystem(0)->RouterDevices();
        case ObjectClass::Channel:
            return item(requireObject(network()->Channels()), 0);
        case ObjectClass::Channels:
            return network()->Channels();
        case ObjectClass::Subnet:
            return item(requireObject(system()->Subnets()), 0);
        case ObjectClass::Subnets:
            return system()->Subnets();
        case ObjectClass::Connections:
            return system()->connections();
        case ObjectClass::Interface:
            return FindPathInterface(system(), m_parts);
        case ObjectClass::TemplateLibrary:
            return system()->templateLibrary();
        case ObjectClass::FendixObject:
            return FindPathBlock(system(), m_parts);
        case ObjectClass::FendixObjects:
            return FindPathInterface(system(), m_parts)->FendixObjects();
        case ObjectClass::HardwareTemplate:
            return item(requireObject(library()->HardwareTemplates()), 0);
        case ObjectClass::HardwareTemplates:
            return library()->HardwareTemplates();
        case ObjectClass::BuildTemplate:
            return item(requireObject(library()->BuildTemplates()), 0);
        case ObjectClass::BuildTemplates:
            return library()->BuildTemplates();
        case ObjectClass::DeviceTemplate:
            return item<DeviceTemplate>(requireObject(library()->deviceTemplates()), 0);
        case ObjectClass::DeviceTemplates:
            return library()->deviceTemplates();
        case ObjectClass::ProgramTemplate:
            return item(requireObject(library()->ProgramTemplates()), 0);
        case ObjectClass::ProgramTemplates:
            return library()->ProgramTemplates();
        case ObjectClass::NetworkServiceDevices:
            return network()->NetworkServiceDevices();
        case ObjectClass::ConnectDescTemplate:
            return item(requireObject(library()->ConnectDescTemplates()), 0);
        case ObjectClass::ConnectDescTemplates:
            return library()->ConnectDescTemplates();
        case ObjectClass::Error:
            return system()->errorObject();
        case ObjectClass::RecoveryStatus:
            return system()->recoveryStatus();
        default:
            // The object server itself and every class not served: no object, and
            // the platform is not asked.
            return nullptr;
        }
    }

private:
    // The key of the component `back` places before the last one.
    QString key(int back) const { return PathComponent(qint16(m_count - back), m_parts); }

    // Looks up one item by path key. The collection is dereferenced at once, so callers pass it
    // through requireObject() first.
    template <typename T> Ref<T> item(const Ref<Collection<T>> &collection, int back) const
    {
        return requireObject(collection->Item(key(back)));
    }

    Ref<Network> network() const { return requireObject(m_state.oNetwork); }
    Ref<NetSystem> system() const { return requireObject(m_state.oSystem); }
    // Nothing is cached: each call fetches the library from the system again.
    Ref<TemplateLibrary> library() const { return requireObject(system()->templateLibrary()); }

    // Subsystem C(n - back) of the system.
    Ref<Subsystem> subsystem(int back) const
    {
        // The key is looked up in the system's own collection, not in that of a parent subsystem.
        return item(requireObject(system()->Subsystems()), back);
    }

    const PlugInState &m_state;
    const ObjectPathParts &m_parts;
    int m_count;
};

} // namespace

Ref<PlatformObject> ResolveObject(qint16 objectClassId)
{
    return ResolveObject(objectClassId, PlugInState::process(), ObjectPathParts::process());
}

Ref<PlatformObject> ResolveObject(qint16 objectClassId, const PlugInState &state,
                                  const ObjectPathParts &parts)
{
    try {
        // The resolver is built inside the try, so what requireObject() and the platform calls
        // throw ends in the handler below.
        return Resolver(state, parts).resolve(objectClassId);
    } catch (const std::exception &) {
        // Platform failures (and any other) mean: no such object.
        return nullptr;
    }
}
