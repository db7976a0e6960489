// The error object and the recovery status of a system in the simulated server.
#pragma once

#include "SimObjectTree.h"

namespace SimObjects {

// The session's last error, as a system's error object shows it.
Ref<ErrorObject> makeErrorObject(const Session &session, const Ref<PlatformObject> &parent);
Ref<RecoveryStatus> makeRecoveryStatus(const Ref<PlatformObject> &parent);

} // namespace SimObjects
