#pragma once

#include "ObjectServer.h"
#include "PlatformObjects.h"

#include <QPointer>
#include <QString>

// The process-wide state that the plug-in objects, routing and the drive window
// share. It starts empty and lives as long as the process.
struct PlugInState
{
    // Live TarvosPlugInAPI objects: the directors using the plug-in.
    qint16 iDirectorCount = 0;
    // The drive window's object-server control; it goes away with the window.
    QPointer<ObjectServer> oObjectServer;
    bool bServerOpen = false;
    bool bNetworkOpen = false;
    Ref<Network> oNetwork;
    Ref<NetSystem> oSystem;
    QString sCurrentNetwork;
    QString sCurrentObjectPath;

    // The process's state.
    static PlugInState &process();
};
