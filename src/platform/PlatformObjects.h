#pragma once

#include <QString>

#include <memory>

// The object model behind the object-server control: networks, systems, devices and
// their interfaces, templates and component applications. Every object is held through
// a shared pointer, so a caller keeps a reference as long as it needs one and lets it
// go by resetting the pointer. Every call may throw PlatformError (number, description).

class PlatformObject;
template <typename T> class Collection;
class Network;
class NetSystem;
class Subsystem;
class AppDevice;
class RouterDevice;
class Channel;
class Subnet;
class Connections;
class DeviceInterface;
class FendixObject;
class NetworkVariable;
class ConfigProperty;
class DeviceRecord;
class TemplateLibrary;
class DeviceTemplate;
class NamedTemplate;
class ComponentApp;
class NetworkInterface;
class NetworkServiceDevice;
class ErrorObject;
class RecoveryStatus;

template <typename T> using Ref = std::shared_ptr<T>;

// Object-class ids of the platform, as directors name them.
namespace ObjectClass {
enum : qint16 {
    ObjectServer = 0,
    Network = 1,
    Networks = 2,
    System = 3,
    Systems = 4,
    Subsystem = 5,
    Subsystems = 6,
    AppDevice = 7,
    AppDevices = 8,
    Router = 9,
    Routers = 10,
    Channel = 12,
    Channels = 13,
    NetworkInterface = 14,
    NetworkInterfaces = 15,
    Subnet = 16,
    Subnets = 17,
    Connections = 18,
    Interface = 19,
    TemplateLibrary = 21,
    NetworkVariable = 22,
    NetworkVariables = 23,
    ConfigProperty = 26,
    ConfigProperties = 27,
    FendixObject = 28,
    FendixObjects = 29,
    ComponentApp = 30,
    ComponentApps = 31,
    HardwareTemplate = 32,
    HardwareTemplates = 33,
    BuildTemplate = 34,
    BuildTemplates = 35,
    DeviceTemplate = 36,
    DeviceTemplates = 37,
    ProgramTemplate = 38,
    ProgramTemplates = 39,
    NetworkServiceDevice = 40,
    NetworkServiceDevices = 41,
    ConnectDescTemplate = 42,
    ConnectDescTemplates = 43,
    Error = 44,
    Extension = 50,
    Extensions = 51,
    RecoveryStatus = 52,
};
}

// Common base: every object knows its class, its name and the object one level up.
class PlatformObject
{
public:
    virtual ~PlatformObject() = default;

    virtual qint16 objectClass() const = 0;
    // The object's name; objects without a name of their own give their class name.
    virtual QString name() const = 0;
    // The object one level up (a collection's owner, an interface's device, ...).
    // Throws when there is none.
    virtual Ref<PlatformObject> Parent() const = 0;
};

// A collection of platform objects. Positions count from 1. Item(key) matches the
// item's name exactly first; a key of digits only that names no item is taken as the
// item's handle (its number within the network). An absent item throws.
template <typename T> class Collection : public PlatformObject
{
public:
    virtual int Count() const = 0;
    virtual Ref<T> Item(int position) const = 0;
    virtual Ref<T> Item(const QString &key) const = 0;
};

class NetworkInterface : public PlatformObject
{
};

class Channel : public PlatformObject
{
};

class Subnet : public PlatformObject
{
};

class RouterDevice : public PlatformObject
{
};

class NetworkServiceDevice : public PlatformObject
{
};

class Connections : public PlatformObject
{
};

// The system's last error record.
class ErrorObject : public PlatformObject
{
public:
    virtual qint32 number() const = 0;
    virtual QString description() const = 0;
};

// The system's recovery status.
class RecoveryStatus : public PlatformObject
{
public:
    // 0 when no recovery is running.
    virtual qint32 status() const = 0;
};

// A configuration property: two 16-bit type numbers and a value as formatted text.
class ConfigProperty : public PlatformObject
{
public:
    // The type numbers; the property's type key is "<typeScope>:<typeIndex>".
    virtual qint16 typeScope() const = 0;
    virtual qint16 typeIndex() const = 0;
    virtual QString value() const = 0;
    virtual void setValue(const QString &text) = 0;
};

// A network variable: its value read and written as formatted text, its update tag
// (nonzero: every change is reported through the control's variableUpdated signal
// with that tag) and two Boolean settings.
class NetworkVariable : public PlatformObject
{
public:
    enum class Direction { Input, Output };

    virtual Direction direction() const = 0;
    virtual QString value() const = 0;
    virtual void setValue(const QString &text) = 0;

    virtual qint32 updateTag() const = 0;
    virtual void setUpdateTag(qint32 tag) = 0;
    // Set around a change of the variable's own tag.
    virtual bool tagChanging() const = 0;
    virtual void setTagChanging(bool changing) = 0;
    // The option that the binding switches on for the bit-word variables.
    virtual bool bitFieldOption() const = 0;
    virtual void setBitFieldOption(bool on) = 0;

    virtual Ref<Collection<ConfigProperty>> ConfigProperties() const = 0;
};

class ComponentApp : public PlatformObject
{
public:
    virtual QString programIdentifier() const = 0;
    virtual qint32 commandId() const = 0;
    virtual void setCommandId(qint32 id) = 0;
    virtual qint16 objectClassId() const = 0;
    virtual QString description() const = 0;
    virtual void setDescription(const QString &text) = 0;
    virtual QString versionText() const = 0;
    virtual void setVersionText(const QString &text) = 0;
    virtual QString secondText() const = 0;
    virtual void setSecondText(const QString &text) = 0;
    virtual bool defaultFlag() const = 0;
    virtual void setDefaultFlag(bool on) = 0;
};

class ComponentAppCollection : public Collection<ComponentApp>
{
public:
    virtual Ref<ComponentApp> Add(const QString &name, const QString &programIdentifier,
                                  qint16 objectClassId) = 0;
};

// A functional block of a device's (or a device template's) interface.
class FendixObject : public PlatformObject
{
public:
    // The collection that holds the block; its Parent is the device interface.
    virtual Ref<PlatformObject> Owner() const = 0;
    // The block's own variables.
    virtual Ref<Collection<NetworkVariable>> NetworkVariables() const = 0;
    virtual Ref<Collection<ConfigProperty>> ConfigProperties() const = 0;
    // Only for blocks of a device template; a device's block throws.
    virtual Ref<ComponentAppCollection> componentApps() const = 0;
};

// The interface of a device or device template. Its Parent is the device (or template).
class DeviceInterface : public PlatformObject
{
public:
    virtual Ref<Collection<NetworkVariable>> NetworkVariables() const = 0;
    virtual Ref<Collection<ConfigProperty>> ConfigProperties() const = 0;
    virtual Ref<Collection<FendixObject>> FendixObjects() const = 0;
};

// A named text record kept with a device.
class DeviceRecord : public PlatformObject
{
public:
    virtual QString value() const = 0;
    virtual void setValue(const QString &text) = 0;
};

class DeviceRecordCollection : public Collection<DeviceRecord>
{
public:
    virtual Ref<DeviceRecord> Add(const QString &key) = 0;
};

// Device state codes the platform reports.
namespace DeviceState {
enum : qint16 {
    Unconfigured = 2,
    Applicationless = 3,
    ConfiguredOnline = 4,
    ConfiguredOffline = 6,
    SoftOffline = 12,
    ConfiguredBypass = 140,
};
}

class AppDevice : public PlatformObject
{
public:
    virtual QString programId() const = 0;
    virtual Ref<DeviceInterface> Interface() const = 0;
    virtual qint16 state() const = 0;
    virtual void setState(qint16 code) = 0;
    virtual bool commissioned() const = 0;
    // Returns a result code 0..15 (0: passed).
    virtual qint16 test() = 0;
    virtual void reset() = 0;
    virtual Ref<DeviceRecordCollection> DeviceRecords() const = 0;
    // Nonzero: every write of one of the device's inputs, by any program, this one
    // included, is reported through the control's inputWritten signal with this tag.
    virtual qint32 inputWriteTag() const = 0;
    virtual void setInputWriteTag(qint32 tag) = 0;
};

class Subsystem : public PlatformObject
{
public:
    virtual Ref<Collection<Subsystem>> Subsystems() const = 0;
    virtual Ref<Collection<AppDevice>> AppDevices() const = 0;
    virtual Ref<Collection<RouterDevice>> RouterDevices() const = 0;
};

// Hardware, build, program and connection-description templates: named entries.
class NamedTemplate : public PlatformObject
{
};

class DeviceTemplate : public PlatformObject
{
public:
    virtual void setName(const QString &name) = 0;
    virtual QString programId() const = 0;
    // Imports an XIF file into the template; throws when nothing was imported.
    virtual void Import(const QString &path) = 0;
    virtual Ref<ComponentAppCollection> componentApps() const = 0;
    virtual Ref<DeviceInterface> Interface() const = 0;
};

class DeviceTemplateCollection : public Collection<DeviceTemplate>
{
public:
    // The template of that program id (exact text); throws when there is none.
    virtual Ref<DeviceTemplate> ItemByProgramId(const QString &programId) const = 0;
    // Adds an empty template; `kind` is kept with it (1: a device template).
    virtual Ref<DeviceTemplate> Add(const QString &name, qint32 kind) = 0;
    // Removes that very template (by its identity, as names need not be unique) with
    // its interface and applications; throws when it is gone, belongs to another
    // collection or devices are made from it.
    virtual void Remove(const Ref<DeviceTemplate> &deviceTemplate) = 0;
};

class TemplateLibrary : public PlatformObject
{
public:
    virtual Ref<DeviceTemplateCollection> deviceTemplates() const = 0;
    virtual Ref<Collection<NamedTemplate>> HardwareTemplates() const = 0;
    virtual Ref<Collection<NamedTemplate>> BuildTemplates() const = 0;
    virtual Ref<Collection<NamedTemplate>> ProgramTemplates() const = 0;
    virtual Ref<Collection<NamedTemplate>> ConnectDescTemplates() const = 0;
};

class NetSystem : public PlatformObject
{
public:
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Brackets a group of changes (tags, settings).
    virtual bool groupingFlag() const = 0;
    virtual void setGroupingFlag(bool on) = 0;
    // Brackets changes to the network database that must land together: after
    // CommitTransaction all of them are stored, after CancelTransaction, or when the
    // process dies before the commit, none. Transactions do not nest. A server that
    // stores each change at once may leave these empty.
    virtual void StartTransaction() {}
    virtual void CommitTransaction() {}
    virtual void CancelTransaction() {}
    virtual qint32 secondSetting() const = 0;
    virtual void setSecondSetting(qint32 value) = 0;
    virtual qint32 numericSetting() const = 0;
    virtual void setNumericSetting(qint32 value) = 0;

    // 1: the system works off-net.
    virtual qint16 mode() const = 0;
    virtual void setMode(qint16 mode) = 0;
    // Folder that XIF imports start from, without a final separator.
    virtual QString importFolder() const = 0;

    virtual Ref<Collection<Subsystem>> Subsystems() const = 0;
    virtual Ref<Collection<Subnet>> Subnets() const = 0;
    virtual Ref<Connections> connections() const = 0;
    virtual Ref<TemplateLibrary> templateLibrary() const = 0;
    virtual Ref<ComponentAppCollection> componentApps() const = 0;
    virtual Ref<ErrorObject> errorObject() const = 0;
    virtual Ref<RecoveryStatus> recoveryStatus() const = 0;
};

class Network : public PlatformObject
{
public:
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    virtual Ref<Collection<NetSystem>> Systems() const = 0;
    virtual Ref<Collection<Channel>> Channels() const = 0;
    virtual Ref<Collection<NetworkServiceDevice>> NetworkServiceDevices() const = 0;
};
