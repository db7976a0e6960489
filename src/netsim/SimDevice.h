// Application devices of the simulated server: their state, commissioning, test and
// reset, and whether they answer at all.
#pragma once

#include "SimObjectTree.h"

namespace SimObjects {

// A device that is not commissioned, or has no application, does not answer.
void requireReachable(NetworkSession &session, qint64 deviceId);
Ref<AppDevice> makeDevice(const Session &session, qint64 id);
// Devices read with their ids, for a collection of devices.
SqlCollection<AppDevice>::RowMaker deviceRows(const Session &session);

} // namespace SimObjects
