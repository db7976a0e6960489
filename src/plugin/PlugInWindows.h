#pragma once

#include <QString>

class ObjectServer;
class QWidget;

// The windows that the plug-in object drives: the drive window with its object-server
// control, and the progress window shown while a command starts. The program wires
// the real windows in; tests use a double.
class PlugInWindows
{
public:
    virtual ~PlugInWindows() = default;

    // The drive window; loads it hidden (running its load sequence) when it is not
    // loaded.
    virtual QWidget &driveWindow() = 0;
    // The drive window's object-server control; loads the window as above.
    virtual ObjectServer &objectServer() = 0;
    // Whether the drive window is loaded and shown; a closed window is not.
    virtual bool isDriveWindowShown() const = 0;

    // Loads the progress window as a splash (status line, no exit button) and shows
    // it without making it modal. Each call is matched by one closeProgress().
    virtual void showProgress() = 0;
    // The splash's status line; nothing happens when the window is not loaded.
    virtual void setProgressStatus(const QString &text) = 0;
    // Lets go of the progress window shown by the matching showProgress(). Commands
    // nest (one runs while another lets messages run), and they share the window: it
    // is unloaded when the last command that showed it lets go, never under an outer
    // one that still shows its status or its file dialog on it.
    virtual void closeProgress() = 0;

    // Lets go of the drive window's platform objects: its variables, then its block,
    // then its device.
    virtual void releaseDriveObjects() = 0;
    // Unloads the drive window, which closes every other window.
    virtual void unloadWindows() = 0;
};
