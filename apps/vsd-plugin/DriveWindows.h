#pragma once

#include "PlugInWindows.h"
#include "WalkDir.h"
#include "fMain.h"

#include <QObject>

#include <functional>

// The plug-in's real windows behind the plug-in object: the drive window fMain with
// its object-server control (the simulated network's), and fProgress as the splash
// and as the register command's status line and file-open dialog.
class DriveWindows final : public QObject, public PlugInWindows, public RegistrationProgress
{
public:
    // `onDriveWindowClosed` runs (from the event loop) after the operator closed the
    // drive window.
    explicit DriveWindows(std::function<void()> onDriveWindowClosed);
    ~DriveWindows() override;

    // What every drive window created from now on gets of the plug-in around it.
    void setPlugInLinks(fMain::PlugInLinks links) { m_links = std::move(links); }
    // The drive window, loaded hidden when it is not: the target of routed commands.
    fMain &mainWindow();

    QWidget &driveWindow() override;
    ObjectServer &objectServer() override;
    bool isDriveWindowShown() const override;
    void showProgress() override;
    void setProgressStatus(const QString &text) override;
    void closeProgress() override;
    void releaseDriveObjects() override;
    void unloadWindows() override;
    void setStatus(const QString &text) override { setProgressStatus(text); }
    QString DlgXIF(const QString &importStr) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onDriveWindowClosed;
    fMain::PlugInLinks m_links;
    // Commands that show the progress window now (they nest).
    int m_progressUsers = 0;
};
