// The interface of a device or device template in the simulated server, and the
// blocks it is made of.
#pragma once

#include "SimObjectTree.h"

namespace SimObjects {

Ref<DeviceInterface> makeInterface(const Session &session, qint64 deviceId, qint64 templateId);
Ref<FendixObject> makeBlock(const Session &session, qint64 deviceId, qint64 blockId);

} // namespace SimObjects
