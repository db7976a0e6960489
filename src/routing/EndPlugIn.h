#pragma once

#include <functional>

class PlugInWindows;
struct PlugInState;

// Ends the plug-in: lets go of the drive window's objects, closes the system, the
// network and the object-server control, unloads the windows and ends the process
// through `endProcess`. Every failure on the way is ignored.
void EndPlugIn(PlugInState &state, PlugInWindows &windows, const std::function<void()> &endProcess);
