/*
 * Picks one of two window calls by the class id in the slot's table entry, after casting the
 * shared object to the matching type.
 */
#include "CommandRouting.h"

#include "CommandTable.h"
#include "PlatformError.h"
#include "PlugInErrors.h"

namespace {

template <typename T> Ref<T> as(const Ref<PlatformObject> &object)
{
    Ref<T> typed = std::dynamic_pointer_cast<T>(object);
    if (!typed)
        throw PlatformError(PlugInErrors::ObjectNotFound,
                            QStringLiteral("Object does not support this interface"),
                            PlugInErrors::source());
    return typed;
}

} // namespace

void RouteCommand(qint16 slotIndex, const Ref<PlatformObject> &object, DriveCommands *target)
{
    if (!object)
        throw PlugInErrors::raise(PlugInErrors::ObjectNotFound, PlugInErrors::objectNotFoundText());
    const CommandEntry &entry = CommandTable::entry(slotIndex);
    // The object check and the table lookup come first, so an empty object throws even when there
    // is no window.
    if (!target)
        return;
    // A slot of neither class passes both tests, and nothing is called.
    if (entry.lObjectClassId == ObjectClass::AppDevice)
        target->ProcessDeviceCommand(as<AppDevice>(object), entry.lCommandId);
    else if (entry.lObjectClassId == ObjectClass::FendixObject)
        target->ProcessFendixObjectCommand(as<FendixObject>(object), entry.lCommandId);
}
