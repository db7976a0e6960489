// Networks of the simulated server, one database file each in the networks folder, and
// the collection of them.
#pragma once

#include "SimObjectTree.h"

namespace SimObjects {

Ref<Network> makeNetwork(const Session &session);
Ref<Collection<Network>> makeNetworks(std::shared_ptr<SimCore> core);

} // namespace SimObjects
