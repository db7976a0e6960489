/*
 * Supplies plain windows in place of the plug-in's own: an empty drive window that owns an object
 * server, and a label for progress. VSD_WITH_NETSIM decides whether that server is the simulated
 * one or one whose operations mostly throw. Windows are made on first use, and asking for the
 * server makes the drive window too. The code relies on m_drive and m_progress turning null when
 * their window is deleted.
 */
#include "StandInWindows.h"

#include "ObjectServer.h"
#include "PlatformError.h"

#include <QCloseEvent>
#include <QCoreApplication>

#ifdef VSD_WITH_NETSIM
#include "SimObjectServer.h"
#endif

namespace {

#ifndef VSD_WITH_NETSIM
// Without the simulated network every platform call fails.
class NoObjectServer final : public ObjectServer
{
public:
    // Marked noreturn so that the functions with a return value can end in this call without
    // returning anything.
    [[noreturn]] static void fail()
    {
        throw PlatformError(4011, QStringLiteral("No object server in this build"));
    }
    bool remoteFlag() const override { fail(); }
    void setRemoteFlag(bool) override { fail(); }
    // Asking whether the server is open, closing it, and reading its version do not throw, so
    // callers can do these without a handler.
    bool IsOpen() const override { return false; }
    void Open() override { fail(); }
    void Close() override {}
    bool SingleUserMode() const override { fail(); }
    void setSingleUserMode(bool) override { fail(); }
    qint32 Flags() const override { fail(); }
    void setFlags(qint32) override { fail(); }
    Ref<Collection<NetworkInterface>> NetworkInterfaces() const override { fail(); }
    Ref<NetworkInterface> ActiveRemoteNI() const override { fail(); }
    void setActiveRemoteNI(const Ref<NetworkInterface> &) override { fail(); }
    Ref<Collection<Network>> Networks() const override { fail(); }
    Ref<ComponentAppCollection> componentApps() const override { fail(); }
    QString Version() const override { return {}; }
    void AboutBox() override {}
};
#endif

std::unique_ptr<ObjectServer> makeObjectServer()
{
#ifdef VSD_WITH_NETSIM
    return createSimulatedObjectServer();
#else
    return std::make_unique<NoObjectServer>();
#endif
}

} // namespace

class StandInWindows::DriveWindow final : public QMainWindow
{
public:
    explicit DriveWindow(std::function<void()> onClosed)
        : m_control(makeObjectServer())
        , m_onClosed(std::move(onClosed))
    {
        setWindowTitle(QStringLiteral("Variable Speed Drive plug-in"));
        // Closing deletes the window and the server it owns, so a reference from control() must
        // not be kept beyond that.
        setAttribute(Qt::WA_DeleteOnClose);
        resize(640, 480);
    }

    ObjectServer &control() { return *m_control; }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->accept();
        // The call is queued on the application object because this window is about to be deleted,
        // and calls queued on it would be dropped with it.
        if (m_onClosed)
            QMetaObject::invokeMethod(QCoreApplication::instance(), m_onClosed,
                                      Qt::QueuedConnection);
    }

private:
    std::unique_ptr<ObjectServer> m_control;
    std::function<void()> m_onClosed;
};

StandInWindows::StandInWindows(std::function<void()> onDriveWindowClosed)
    : m_onDriveWindowClosed(std::move(onDriveWindowClosed))
{
}

StandInWindows::~StandInWindows()
{
    unloadWindows();
}

QWidget &StandInWindows::driveWindow()
{
    if (!m_drive)
        m_drive = new DriveWindow(m_onDriveWindowClosed);
    return *m_drive;
}

ObjectServer &StandInWindows::objectServer()
{
    // Called for its effect: it creates the window, still hidden, when there is none, so m_drive
    // can be used below.
    driveWindow();
    return m_drive->control();
}

bool StandInWindows::isDriveWindowShown() const
{
    return m_drive && m_drive->isVisible();
}

void StandInWindows::showProgress()
{
    // The label is reused while it exists. Shows are not counted, so one closeProgress ends it
    // however often it was shown.
    if (!m_progress) {
        m_progress = new QLabel;
        m_progress->setWindowTitle(QStringLiteral("Brontell Variable Speed Drive plug-in"));
        m_progress->setMinimumSize(480, 200);
        m_progress->setAlignment(Qt::AlignCenter);
    }
    m_progress->show();
}

void StandInWindows::setProgressStatus(const QString &text)
{
    if (m_progress)
        m_progress->setText(text);
}

void StandInWindows::closeProgress()
{
    // Deleting null does nothing, so this may be called when no progress was shown.
    delete m_progress.data();
}

void StandInWindows::unloadWindows()
{
    closeProgress();
    // Deleting the window sends no close event, so the callback for a closed drive window does not
    // run here.
    delete m_drive.data();
}
