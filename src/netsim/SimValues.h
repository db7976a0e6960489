// Configuration properties and network variables of the simulated server, for a
// device (its values) or a template (their defaults).
#pragma once

#include "SimObjectTree.h"

namespace SimObjects {

Ref<Collection<NetworkVariable>> variableCollection(const Session &session, qint64 deviceId,
                                                    ListSpec spec,
                                                    const Ref<PlatformObject> &parent);
Ref<Collection<ConfigProperty>> propertyCollection(const Session &session, qint64 deviceId,
                                                   qint64 templateId, int ownerKind, qint64 ownerId,
                                                   const Ref<PlatformObject> &parent);

} // namespace SimObjects
