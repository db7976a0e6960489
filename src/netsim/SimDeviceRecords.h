// The records (key and value) that the simulated server keeps for a device.
#pragma once

#include "SimObjectTree.h"

namespace SimObjects {

Ref<DeviceRecordCollection> makeDeviceRecords(const Session &session, qint64 deviceId,
                                              const Ref<PlatformObject> &device);

} // namespace SimObjects
