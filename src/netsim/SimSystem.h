// Systems of the simulated server: opened by the client, holding its settings, its
// subsystems and its template library.
#pragma once

#include "SimObjectTree.h"

namespace SimObjects {

Ref<NetSystem> makeSystem(const Session &session, qint64 id);

} // namespace SimObjects
