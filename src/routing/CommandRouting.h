#pragma once

#include "PlatformObjects.h"

// The drive window's side of a routed command.
class DriveCommands
{
public:
    virtual ~DriveCommands() = default;
    virtual void ProcessDeviceCommand(const Ref<AppDevice> &TheDevice, qint32 commandId) = 0;
    virtual void ProcessFendixObjectCommand(const Ref<FendixObject> &TheFXObject,
                                            qint32 commandId) = 0;
};

// Hands a matched command to the drive window by the object class of its slot. No
// object raises "Object not found" (20005); an object of the wrong kind fails too.
// Without a window (`target` null) a found object is left alone.
void RouteCommand(qint16 slotIndex, const Ref<PlatformObject> &object, DriveCommands *target);
