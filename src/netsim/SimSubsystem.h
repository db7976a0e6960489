// Subsystems of the simulated server: nested in a system, holding devices and routers.
#pragma once

#include "SimObjectTree.h"

namespace SimObjects {

Ref<Subsystem> makeSubsystem(const Session &session, qint64 id);
// Subsystems read with their ids, for a collection of subsystems.
SqlCollection<Subsystem>::RowMaker subsystemRows(const Session &session);

} // namespace SimObjects
