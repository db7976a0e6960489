// The shared helpers of the simulated server's object kinds: class names, name checks
// and the injected faults of server calls and lookups.

#include "SimObjectTree.h"

namespace SimObjects {

// Supplies the stateless helpers that the object kinds and SqlCollection call around their
// database work. className gives the display name for a class number, used both as an object's
// name and inside error texts, with "Object" for a class that has no case. A lookup in
// SqlCollection first asks treeLookupCall which injected fault applies, and later asks isDigits
// whether a key may be tried as a row id. noParent and checkName report failures through the
// session, so that the error is tied to it.
QString className(qint16 cls)
{
    switch (cls) {
    case ObjectClass::ObjectServer:
        return QStringLiteral("Object Server");
    case ObjectClass::Network:
        return QStringLiteral("Network");
    case ObjectClass::Networks:
        return QStringLiteral("Networks");
    case ObjectClass::System:
        return QStringLiteral("System");
    case ObjectClass::Systems:
        return QStringLiteral("Systems");
    case ObjectClass::Subsystem:
        return QStringLiteral("Subsystem");
    case ObjectClass::Subsystems:
        return QStringLiteral("Subsystems");
    case ObjectClass::AppDevice:
        return QStringLiteral("Application Device");
    case ObjectClass::AppDevices:
        return QStringLiteral("Application Devices");
    case ObjectClass::Router:
        return QStringLiteral("Router");
    case ObjectClass::Routers:
        return QStringLiteral("Routers");
    case ObjectClass::Channel:
        return QStringLiteral("Channel");
    case ObjectClass::Channels:
        return QStringLiteral("Channels");
    case ObjectClass::NetworkInterface:
        return QStringLiteral("Network Interface");
    case ObjectClass::NetworkInterfaces:
        return QStringLiteral("Network Interfaces");
    case ObjectClass::Subnet:
        return QStringLiteral("Subnet");
    case ObjectClass::Subnets:
        return QStringLiteral("Subnets");
    case ObjectClass::Connections:
        return QStringLiteral("Connections");
    case ObjectClass::Interface:
        return QStringLiteral("Interface");
    case ObjectClass::TemplateLibrary:
        return QStringLiteral("Template Library");
    case ObjectClass::NetworkVariable:
        return QStringLiteral("Network Variable");
    case ObjectClass::NetworkVariables:
        return QStringLiteral("Network Variables");
    case ObjectClass::ConfigProperty:
        return QStringLiteral("Configuration Property");
    case ObjectClass::ConfigProperties:
        return QStringLiteral("Configuration Properties");
    case ObjectClass::FendixObject:
        return QStringLiteral("Fendix Object");
    case ObjectClass::FendixObjects:
        return QStringLiteral("Fendix Objects");
    case ObjectClass::ComponentApp:
        return QStringLiteral("Component Application");
    case ObjectClass::ComponentApps:
        return QStringLiteral("Component Applications");
    case ObjectClass::HardwareTemplate:
        return QStringLiteral("Hardware Template");
    case ObjectClass::HardwareTemplates:
        return QStringLiteral("Hardware Templates");
    case ObjectClass::BuildTemplate:
        return QStringLiteral("Build Template");
    case ObjectClass::BuildTemplates:
        return QStringLiteral("Build Templates");
    case ObjectClass::DeviceTemplate:
        return QStringLiteral("Device Template");
    case ObjectClass::DeviceTemplates:
        return QStringLiteral("Device Templates");
    case ObjectClass::ProgramTemplate:
        return QStringLiteral("Program Template");
    case ObjectClass::ProgramTemplates:
        return QStringLiteral("Program Templates");
    case ObjectClass::NetworkServiceDevice:
        return QStringLiteral("Network Service Device");
    case ObjectClass::NetworkServiceDevices:
        return QStringLiteral("Network Service Devices");
    case ObjectClass::ConnectDescTemplate:
        return QStringLiteral("Connection Description Template");
    case ObjectClass::ConnectDescTemplates:
        return QStringLiteral("Connection Description Templates");
    case ObjectClass::Error:
        return QStringLiteral("Error");
    case ObjectClass::RecoveryStatus:
        return QStringLiteral("Recovery Status");
    default:
        return QStringLiteral("Object");
    }
}

// Callers at the root of the tree have no session and pass an empty one; they get the plain
// exception. The function does not return, so a Parent override may end with this call and no
// return statement.
[[noreturn]] void noParent(const Session &session, qint16 cls)
{
    if (session)
        session->raise(SimError::NotSupported,
                       QStringLiteral("The %1 has no parent object.").arg(className(cls)));
    throw PlatformError(SimError::NotSupported,
                        QStringLiteral("The %1 has no parent object.").arg(className(cls)));
}

// The blank test works on the trimmed text, but the name itself is not trimmed, so " a " passes
// with its spaces. A length of 128 passes, 129 fails. The session must not be null.
void checkName(const Session &session, const QString &name, const QString &what)
{
    if (name.trimmed().isEmpty() || name.size() > kMaxName)
        session->raise(SimError::InvalidArgument,
                       QStringLiteral("Invalid %1 name \"%2\".").arg(what, name.left(kMaxName)));
}

void checkServerCall(SimCore &core, SimFaults::Call call)
{
    // With no fault set the call ends at this test.
    if (!core.faults.isEmpty())
        core.faults.check(QString(), call);
}

std::optional<SimFaults::Call> treeLookupCall(qint16 collectionClass)
{
    switch (collectionClass) {
    case ObjectClass::Systems:
        return SimFaults::Call::SystemLookup;
    case ObjectClass::Subsystems:
        return SimFaults::Call::SubsystemLookup;
    case ObjectClass::AppDevices:
        return SimFaults::Call::DeviceLookup;
    case ObjectClass::DeviceTemplates:
        return SimFaults::Call::Templates;
    // Lists of other classes, such as routers or channels, have no injected lookup fault.
    default:
        return std::nullopt;
    }
}

// At most 18 digits keep a later toLongLong in range: 999999999999999999 is below the 64-bit limit
// of about 9.22e18. A sign, a blank or a digit outside ASCII fails, so "-5" can be a name but not
// an id.
bool isDigits(const QString &text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace SimObjects
