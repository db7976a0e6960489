/*
 * Creates the drive window on demand, fits it with its object server, links and close watcher, and
 * manages the progress window. Both windows are looked up through their own loaded() functions
 * each time, so no pointer is kept here that could outlive them.
 */
#include "DriveWindows.h"

#include "ObjectServer.h"
#include "ServiceDriveHost.h"
#include "fMain.h"
#include "fProgress.h"

#include <QCoreApplication>
#include <QEvent>

DriveWindows::DriveWindows(std::function<void()> onDriveWindowClosed)
    : m_onDriveWindowClosed(std::move(onDriveWindowClosed))
{
}

DriveWindows::~DriveWindows()
{
    unloadWindows();
}

fMain &DriveWindows::mainWindow()
{
    if (fMain *loaded = fMain::loaded())
        return *loaded;
    auto *window = new fMain;
    // The control placed on the window: the window owns it.
    window->setDrosselOS(createSharedObjectServer().release());
    window->setPlugInLinks(m_links);
    window->installEventFilter(this);
    return *window;
}

QWidget &DriveWindows::driveWindow()
{
    return mainWindow();
}

ObjectServer &DriveWindows::objectServer()
{
    auto &window = static_cast<fMain &>(driveWindow());
    // A window that is already loaded may have no control, so it is given one before the reference
    // is returned.
    if (!window.drosselOS())
        window.setDrosselOS(createSharedObjectServer().release());
    return *window.drosselOS();
}

bool DriveWindows::isDriveWindowShown() const
{
    const fMain *window = fMain::loaded();
    return window && window->isVisible();
}

void DriveWindows::showProgress()
{
    ++m_progressUsers;
    fProgress &progress = fProgress::load();
    progress.setIsSplash(true);
    progress.show();
}

void DriveWindows::setProgressStatus(const QString &text)
{
    if (fProgress *progress = fProgress::loaded())
        progress->setStatusText(text);
}

void DriveWindows::closeProgress()
{
    // With two users the first close only lowers the count to 1, and the second reaches 0 and
    // unloads. A close without a matching show also unloads.
    if (m_progressUsers > 0 && --m_progressUsers > 0)
        return;
    fProgress::unload();
}

QString DriveWindows::DlgXIF(const QString &importStr)
{
    return fProgress::load().DlgXIF(importStr);
}

void DriveWindows::releaseDriveObjects()
{
    if (fMain *window = fMain::loaded())
        window->driveContext().releaseObjects();
}

void DriveWindows::unloadWindows()
{
    delete fMain::loaded();
}

bool DriveWindows::eventFilter(QObject *watched, QEvent *event)
{
    // Queued, so the callback runs after the close event has been handled. The event itself is
    // only watched and goes on to the window.
    if (event->type() == QEvent::Close && watched == fMain::loaded() && m_onDriveWindowClosed)
        QMetaObject::invokeMethod(this, m_onDriveWindowClosed, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}
