#pragma once

#include <QString>

// Fault injection of the simulated network, per device and per call: a platform call
// that fails with a given number and description, or a drive that answers its preset
// variable wrongly. Devices are named by their path below the system,
// "Subsystem/Device" (nested subsystems joined with "/" as well); the calls of the
// server itself and of its networks, systems and templates are armed on the empty path.
class SimFaults
{
public:
    // The calls on a device (or on its interface, blocks, variables and properties)
    // that can be made to fail.
    enum class Call {
        Any,          // every call below
        Lookup,       // Item() on the device's interface collections
        ValueRead,    // reading a variable's or property's value
        ValueWrite,   // writing a variable's or property's value
        StateRead,    // the device's state code
        StateWrite,   // setting the device's state code
        Commissioned, // the commissioned flag
        Test,         // the device test
        Reset,        // the device reset
        Records,      // the device records
        UpdateTag,    // setting a variable's update tag

        // Calls that belong to no device (armed on the empty path):
        ServerOpen,      // opening the control
        NetworkLookup,   // Item() on the control's networks
        NetworkOpen,     // opening a network
        SystemLookup,    // Item() on a network's systems
        SystemOpen,      // opening a system
        SystemSetting,   // the system's mode, import folder, grouping flag and settings
        SubsystemLookup, // Item() on the subsystems of a system or subsystem
        DeviceLookup,    // Item() on a subsystem's devices
        Templates,       // finding, adding, naming and removing device templates
        TemplateImport,  // importing an XIF file into a template
        ComponentApps,   // adding component applications and writing their settings
    };

    // How the drive answers on its preset variable, or takes what is written to it.
    enum class DriveFault {
        None,        // answers as it should
        NoAnswer,    // never answers
        WrongIndex,  // answers for another parameter index
        Garbage,     // answers a text that cannot be parsed
        IgnoreWrite, // drops every parameter write (the store still works)
        Clamp,       // limits a written value to the parameter's range in the family's list
        IgnoreStore, // takes the values, drops the store command
    };

    virtual ~SimFaults() = default;

    // Makes `call` fail on the device with `number` and `description`, the next
    // `times` times (a negative count: until cleared).
    virtual void failCall(const QString &devicePath, Call call, qint32 number,
                          const QString &description, int times = -1) = 0;
    // As failCall, after `skip` such calls have gone through: fails the call of a
    // road that comes after others of its kind (the binding's lookups after the
    // resolution's, the store's write after the parameter's).
    virtual void failCallAfter(const QString &devicePath, Call call, int skip, qint32 number,
                               const QString &description, int times = -1) = 0;
    virtual void setDriveFault(const QString &devicePath, DriveFault fault) = 0;
    // Trips the device's drive with an alarm bit (0..15) set, as an outside fault
    // would; a fault reset clears it (bit 1, "Trip Lock", only a device reset). The
    // drive starts if it was not running yet; a device without a drive is left alone.
    virtual void tripDrive(const QString &devicePath, int alarmBit = 8) = 0;
    // Removes every injected fault of the device (all devices for an empty path).
    virtual void clear(const QString &devicePath = QString()) = 0;

    // Names of calls and drive faults as the tool takes them ("ValueRead", "NoAnswer").
    static bool callFromName(const QString &name, Call &call);
    static bool driveFaultFromName(const QString &name, DriveFault &fault);
    static QString driveFaultName(DriveFault fault);
};
