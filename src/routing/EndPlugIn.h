#pragma once

#include <functional>

class PlugInWindows;
struct PlugInState;

// Ends the plug-in: lets go of the drive window's objects, closes the system, the
// network and the object-server control, unloads the windows and ends the process
// through `endProcess`. Every failure on the way is ignored. Asked while a pause, a
// modal box or a host call is running, it waits until they have all returned (open
// modal boxes are dismissed), so no window is unloaded under a running method.
void EndPlugIn(PlugInState &state, PlugInWindows &windows, const std::function<void()> &endProcess);
