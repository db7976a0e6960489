#pragma once

#include "ObjectPathParts.h"

struct PlugInState;

// The platform object that the last split path names for `objectClassId`, looked up
// in the open network and system of `state`; no object for a class the plug-in does
// not resolve. Every platform failure on the way gives no object: this never throws.
Ref<PlatformObject> ResolveObject(qint16 objectClassId);
Ref<PlatformObject> ResolveObject(qint16 objectClassId, const PlugInState &state,
                                  const ObjectPathParts &parts);
