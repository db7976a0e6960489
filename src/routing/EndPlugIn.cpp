#include "EndPlugIn.h"

#include "PlatformError.h"
#include "PlugInState.h"
#include "PlugInWindows.h"

void EndPlugIn(PlugInState &state, PlugInWindows &windows, const std::function<void()> &endProcess)
{
    // Nothing stops the end: each step's failure is dropped and the next one runs.
    const auto ignoringFailures = [](auto &&step) {
        try {
            step();
        } catch (...) {
        }
    };

    ignoringFailures([&] { windows.releaseDriveObjects(); });
    if (state.oSystem) {
        ignoringFailures([&] {
            if (state.oSystem->IsOpen())
                state.oSystem->Close();
        });
        state.oSystem.reset();
    }
    if (state.oNetwork) {
        ignoringFailures([&] {
            if (state.oNetwork->IsOpen())
                state.oNetwork->Close();
        });
        state.oNetwork.reset();
    }
    ignoringFailures([&] {
        if (state.oObjectServer && state.oObjectServer->IsOpen())
            state.oObjectServer->Close();
    });
    state.bServerOpen = false;
    state.bNetworkOpen = false;
    ignoringFailures([&] { windows.unloadWindows(); });
    if (endProcess)
        endProcess();
}
