// Device templates of the simulated server and the template library of a system that
// holds them with the templates of the plain kinds.
#pragma once

#include "SimObjectTree.h"

namespace SimObjects {

Ref<DeviceTemplate> makeTemplate(const Session &session, qint64 id);
Ref<TemplateLibrary> makeLibrary(const Session &session, qint64 systemId);

} // namespace SimObjects
