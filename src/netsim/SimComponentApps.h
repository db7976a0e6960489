// Component applications of the simulated server: kept for the server, a system, a
// device template or a template's block.
#pragma once

#include "SimObjectTree.h"

namespace SimObjects {

// ownerKind: 1 the server, 2 a system, 3 a device template, 4 a template's block.
Ref<ComponentAppCollection> makeComponentApps(const Session &session, int ownerKind, qint64 ownerId,
                                              const Ref<PlatformObject> &parent);

} // namespace SimObjects
