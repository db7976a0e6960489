#include "EndPlugIn.h"

#include "NestedLoop.h"
#include "PlatformError.h"
#include "PlugInState.h"
#include "PlugInWindows.h"

#include <QApplication>
#include <QDialog>

namespace {

// Open modal boxes answer as if dismissed, so the methods waiting on them return.
void dismissModalDialogs()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *dialog = qobject_cast<QDialog *>(window);
        if (dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
}

} // namespace

void EndPlugIn(PlugInState &state, PlugInWindows &windows, const std::function<void()> &endProcess)
{
    // Asked from inside a pause, a modal box or a host call: a method of the drive
    // window is still running below, so unloading the window now would pull it from
    // under that method. End once they have all returned.
    if (NestedLoop::depth() > 0) {
        NestedLoop::whenUnwound(
            nullptr, [&state, &windows, endProcess] { EndPlugIn(state, windows, endProcess); });
        dismissModalDialogs();
        return;
    }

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
