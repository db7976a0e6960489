#pragma once

#include "PlugInWindows.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class ObjectServer;

// Plain windows in place of the drive window and the progress window, until those
// come from the window library: a main window that owns the object-server control,
// and a splash with a status line.
class StandInWindows final : public PlugInWindows
{
public:
    // `onDriveWindowClosed` runs when the operator closes the drive window.
    explicit StandInWindows(std::function<void()> onDriveWindowClosed);
    ~StandInWindows() override;

    QWidget &driveWindow() override;
    ObjectServer &objectServer() override;
    bool isDriveWindowShown() const override;
    void showProgress() override;
    void setProgressStatus(const QString &text) override;
    void closeProgress() override;
    void releaseDriveObjects() override {}
    void unloadWindows() override;

private:
    class DriveWindow;
    QPointer<DriveWindow> m_drive;
    QPointer<QLabel> m_progress;
    std::function<void()> m_onDriveWindowClosed;
};
