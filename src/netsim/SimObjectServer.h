#pragma once

#include "ObjectServer.h"

#include <QString>

#include <functional>
#include <memory>

class DriveHost;
class SimFaults;

// Options of the simulated object server.
struct SimServerOptions
{
    // Folder that holds one database file per network; empty: networksFolder().
    QString networksFolder;
    // Delay of the simulated drives' answers on the preset variable, in ms.
    int driveAnswerDelayMs = 20;
    // Makes the host of the running drives; none: they run in this process.
    std::function<std::unique_ptr<DriveHost>(const SimServerOptions &)> driveHost;
};

// The networks folder: the environment variable TARVOS_NETWORKS_DIR, else
// "Tarvos/networks" under the user's generic data folder, which the plug-in, the
// director and tarvos-netdb share (an application folder would differ per program).
QString networksFolder();

// The object server of the simulated network (databases in the networks folder,
// simulated drives on the event loop).
std::unique_ptr<ObjectServer> createSimulatedObjectServer(const SimServerOptions &options = {});

// Fault injection of a simulated object server (for tests and training); null for
// any other server.
SimFaults *simFaultsOf(ObjectServer &server);
// Where a simulated server's drives run (for tests that play another program on the
// same drives); null for any other server.
DriveHost *simDrivesOf(ObjectServer &server);
// How often the drives of a simulated server lost their working memory (the network
// service restarted); 0 for any other server.
quint64 driveRestartsOf(ObjectServer &server);
