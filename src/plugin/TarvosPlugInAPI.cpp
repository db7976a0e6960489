/*
 * Carries out what a director asks of a plug-in object: sending commands, opening a network, and
 * showing, moving or sizing the drive window. PlugInClass counts the objects, sets up the shared
 * state for the first and may end the plug-in after the last. A command is looked up in the
 * command table, checked against the network its object opened, and then routed. The current
 * network is shared by all objects, so each object remembers its own and reopens it when another
 * has moved the current one. Geometry puts on a hidden window are applied at once and again when
 * it shows normally.
 */
#include "TarvosPlugInAPI.h"

#include "CommandTable.h"
#include "NestedLoop.h"
#include "ObjectServer.h"
#include "PlugInErrors.h"
#include "PlugInState.h"
#include "PlugInWindows.h"
#include "Prompt.h"
#include "TextHelpers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QSize>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {

constexpr qint32 kRegisterCommand = 50;
// Marks a remote connection over the Internet; compared as exact text.
const QString kInternet = QStringLiteral("Internet");

// Holds the progress window for one command: shown when the command starts, and let
// go exactly once, when the command has its outcome or however it ends.
class ProgressGuard
{
public:
    explicit ProgressGuard(PlugInWindows &windows)
        : m_windows(windows)
    {
        // If this throws, the guard was never constructed, so its destructor does not run and no
        // closeProgress() follows.
        m_windows.showProgress();
    }
    ~ProgressGuard() { close(); }
    void close()
    {
        // The flag is cleared before the call, so an explicit close() followed by the destructor
        // lets go once, even if closeProgress() throws.
        if (std::exchange(m_open, false))
            m_windows.closeProgress();
    }
    ProgressGuard(const ProgressGuard &) = delete;
    ProgressGuard &operator=(const ProgressGuard &) = delete;

private:
    PlugInWindows &m_windows;
    bool m_open = true;
};

// A platform call that gives back no object counts as a failed call.
template <typename T> Ref<T> required(Ref<T> object)
{
    // Turning null into a PlatformError lets OpenNetwork() handle a failed lookup in the same
    // catch as a failed call.
    if (!object)
        throw PlatformError(0, QStringLiteral("Object not found"));
    return object;
}

constexpr Qt::WindowStates kNotNormal =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// The window system keeps window coordinates in 16 bits.
constexpr qint32 kLowestPosition = std::numeric_limits<qint16>::min();
constexpr qint32 kHighestPosition = std::numeric_limits<qint16>::max();

[[noreturn]] void refuseValue()
{
    throw PlugInErrors::raise(PlugInErrors::InvalidPropertyValue,
                              PlugInErrors::invalidPropertyValueText());
}

// Positions outside -32768 to 32767 are refused with error 380, not held to the range as large
// sizes are. 32767 passes and 32768 does not.
qint32 checkedPosition(qint32 position)
{
    if (position < kLowestPosition || position > kHighestPosition)
        refuseValue();
    return position;
}

// A frame size a display can show: no larger than the virtual desktop plus the frame,
// as desktop window systems hold windows. Negative sizes are refused.
qint32 heldFrameSize(const QWidget &window, qint32 size, Qt::Orientation orientation)
{
    if (size < 0)
        refuseValue();
    const QScreen *screen = window.screen();
    // A window without a screen is held to 32767 in each direction instead.
    const QSize desktop =
        screen ? screen->virtualSize() : QSize(kHighestPosition, kHighestPosition);
    const QRect frame = window.frameGeometry();
    // On a desktop 1920 wide, a window 800 wide in a frame of 816 may have a frame of up to 1936,
    // so a request for 5000 gives 1936.
    const qint32 largest = orientation == Qt::Horizontal
                               ? desktop.width() + (frame.width() - window.width())
                               : desktop.height() + (frame.height() - window.height());
    return std::min(size, std::max(largest, 0));
}

void resizeFrame(QWidget &window, qint32 width, qint32 height)
{
    // QWidget::resize() takes the size without the frame, so the frame's share comes off first: a
    // frame width of 816 with 16 of border resizes to 800. A size smaller than the border gives 0,
    // not a negative width.
    const QRect frame = window.frameGeometry();
    // 64 bits: the frame's extent is subtracted from sizes held within 32 bits.
    const auto client = [](qint64 size, qint64 frameExtent) {
        return int(std::clamp<qint64>(size - frameExtent, 0, QWIDGETSIZE_MAX));
    };
    window.resize(client(width, frame.width() - window.width()),
                  client(height, frame.height() - window.height()));
}

// A window that is hidden or not in its normal state may not know its frame yet: the
// frame size asked for is kept and applied again once the window shows normally.
class FrameSizeRequest final : public QObject
{
public:
    static void place(QWidget &window, QSize frameSize)
    {
        // A window has at most one waiting request, and a newer size replaces the one it holds.
        // The class declares no Q_OBJECT, so the object name is what tells a request from the
        // window's other children.
        auto *request = window.findChild<FrameSizeRequest *>(name(), Qt::FindDirectChildrenOnly);
        if (!request)
            request = new FrameSizeRequest(window);
        request->m_frameSize = frameSize;
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // These events are only occasions to look again; applyWhenNormal() decides whether the
        // window is ready.
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WindowStateChange:
        case QEvent::Move:
        case QEvent::Resize:
            applyWhenNormal();
            break;
        default:
            break;
        }
        // The event is never consumed, so the window still handles it.
        return false;
    }

private:
    explicit FrameSizeRequest(QWidget &window)
        : QObject(&window)
        , m_window(window)
    {
        setObjectName(name());
        window.installEventFilter(this);
    }
    static QString name() { return QStringLiteral("plugInFrameSizeRequest"); }

    void applyWhenNormal()
    {
        // Until the window is both visible and in its normal state the request stays installed and
        // waits for the next event.
        if (m_applied || !m_window.isVisible() || (m_window.windowState() & kNotNormal))
            return;
        // Set before the resize below, which itself causes Resize events that could otherwise lead
        // back here.
        m_applied = true;
        // A later request must not find this one.
        setObjectName(QString());
        m_window.removeEventFilter(this);
        resizeFrame(m_window, m_frameSize.width(), m_frameSize.height());
        // This runs inside the object's own event filter, so deletion has to wait for the event
        // loop.
        deleteLater();
    }

    QWidget &m_window;
    QSize m_frameSize;
    bool m_applied = false;
};

void requestFrameSize(QWidget &window, int width, int height)
{
    // The size is applied at once so that reads of the geometry follow it. On a hidden window the
    // frame may still be unknown, so the same size is also kept for when it shows.
    resizeFrame(window, width, height);
    if (!window.isVisible())
        FrameSizeRequest::place(window, QSize(width, height));
}

bool isMinimizedOrMaximized(const QWidget &window)
{
    // Full screen is not refused here, although a waiting FrameSizeRequest does hold back until it
    // ends.
    return window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized);
}

} // namespace

PlugInClass::PlugInClass(PlugInState &state, PlugInWindows &windows, PlugInCalls calls)
    : m_state(state)
    , m_windows(windows)
    , m_calls(std::move(calls))
{
}

void PlugInClass::initialize()
{
    // The count also returns to 0 when the last object goes while the drive window is shown; the
    // next object then runs this setup again.
    if (m_state.iDirectorCount == 0) {
        FillCommandTable();
        m_state.bServerOpen = false;
        m_state.bNetworkOpen = false;
        m_state.oObjectServer = &m_windows.objectServer();
    }
    // Counted last: if the setup throws, the count stays 0 and the next object tries the setup
    // again.
    ++m_state.iDirectorCount;
}

void PlugInClass::terminate()
{
    // The count drops first, so the last object sees 0 below. A drive window that is still shown
    // keeps the plug-in running.
    --m_state.iDirectorCount;
    if (!m_windows.isDriveWindowShown() && m_state.iDirectorCount == 0 && m_calls.endPlugIn)
        m_calls.endPlugIn();
}

ObjectServer &PlugInClass::objectServer() const
{
    // The QPointer turns null when the control is destroyed with its window. Asking for the
    // control again then loads the window, so even reading Remote() can load it.
    if (!m_state.oObjectServer)
        m_state.oObjectServer = &m_windows.objectServer();
    return *m_state.oObjectServer;
}

void PlugInClass::processEvents() const
{
    // The command is still running under these events: an end they ask for waits.
    const NestedLoop running;
    if (m_calls.processEvents)
        m_calls.processEvents();
    else
        QCoreApplication::processEvents();
}

TarvosPlugInAPI::TarvosPlugInAPI(PlugInClass &plugInClass)
    : m_class(plugInClass)
{
    // If this throws, the destructor does not run; initialize() has not counted the object then
    // either, so the count stays balanced.
    m_class.initialize();
}

TarvosPlugInAPI::~TarvosPlugInAPI()
{
    // Ending the plug-in ignores its own failures; nothing may leave a destructor.
    try {
        m_class.terminate();
    } catch (...) {
    }
}

// Runs in a fixed order: show progress, find the command's slot, route it, close progress, then
// report any failure. The register command bypasses the table and never sets `found`, so it skips
// both the routing and the lookup errors at the end.
void TarvosPlugInAPI::SendCommand(qint32 commandId, qint16 objectClassId, const QString &objectName)
{
    PlugInWindows &windows = m_class.windows();
    PlugInState &state = m_class.state();
    const PlugInCalls &calls = m_class.calls();

    ProgressGuard progress(windows);
    m_class.processEvents();

    state.sCurrentObjectPath = objectName;

    bool found = false;
    bool commandSeen = false;
    qint16 slotIndex = 0;
    if (commandId == kRegisterCommand) {
        windows.setProgressStatus(QStringLiteral("Registering plug-in . . ."));
        m_class.processEvents();
        // Registration writes into the network this object opened, or nowhere.
        if (!UseOwnNetwork())
            throw PlugInErrors::raise(PlugInErrors::CannotApply,
                                      QStringLiteral("No network is open, so no command could "
                                                     "be registered. Set networkName first."));
        if (calls.registerCommands)
            calls.registerCommands();
    } else {
        windows.setProgressStatus(QStringLiteral("Initializing plug-in . . ."));
        m_class.processEvents();
        // An id may fill several slots with different object classes, so the search goes on after
        // an id whose class does not match. An id listed only for class 3 but sent with class 5
        // ends as error 20004; an id in no slot ends as 20003.
        for (int slot = 0; !found && slot < CommandTable::kFilledSlots; ++slot) {
            const CommandEntry &entry = CommandTable::entry(slot);
            if (entry.lCommandId != commandId)
                continue;
            commandSeen = true;
            if (entry.lObjectClassId == qint32(objectClassId)) {
                found = true;
                slotIndex = qint16(slot);
            }
        }
    }

    m_class.processEvents();
    // A routing failure is kept until the progress window has been let go, and only then thrown.
    // Other exception types pass straight through, and the guard's destructor lets go of the
    // window.
    std::optional<PlatformError> routeError;
    if (found) {
        try {
            if (calls.splitObjectPath)
                calls.splitObjectPath(objectName);
            // Networks made alike have the same paths: a path whose network is not the
            // one this object opened must not reach a drive of that one.
            QString rest;
            // The name is compared first, so a path for another network does not make
            // UseOwnNetwork() open anything. Its own open error, 20006, reaches the director
            // unchanged.
            if (NextToken(objectName, QStringLiteral("/"), rest) != m_sOpenedNetwork ||
                !UseOwnNetwork())
                throw PlugInErrors::raise(PlugInErrors::ObjectNotFound,
                                          PlugInErrors::objectNotFoundText());
            Ref<PlatformObject> object;
            if (calls.resolveObject)
                object = calls.resolveObject(objectClassId);
            // When a router is set it also receives a null object and has to deal with it; only
            // without a router is null refused here.
            if (calls.routeCommand)
                calls.routeCommand(slotIndex, object);
            else if (!object)
                throw PlugInErrors::raise(PlugInErrors::ObjectNotFound,
                                          PlugInErrors::objectNotFoundText());
        } catch (const PlatformError &error) {
            routeError = error;
        }
    }
    // Let go before any throw below, so the director gets the error after this command has
    // released the progress window.
    progress.close();

    if (routeError)
        throw *routeError;
    if (!found && commandId != kRegisterCommand) {
        if (commandSeen)
            throw PlugInErrors::raise(PlugInErrors::ObjectTypeNotSupported,
                                      PlugInErrors::objectTypeNotSupportedText());
        throw PlugInErrors::raise(PlugInErrors::CommandNotSupported,
                                  PlugInErrors::commandNotSupportedText());
    }
}

bool TarvosPlugInAPI::Visible() const
{
    // Asks without loading the window, unlike the geometry properties, which go through
    // driveWindow().
    return m_class.windows().isDriveWindowShown();
}

void TarvosPlugInAPI::setVisible(bool bNewValue)
{
    // Loads the window when needed, even if it is only to be hidden.
    QWidget &window = m_class.windows().driveWindow();
    if (bNewValue) {
        window.show();
        window.raise();
    } else {
        window.hide();
    }
}

QString TarvosPlugInAPI::networkName() const
{
    // The process-wide network may be another object's; this one's is what it set.
    return m_sOpenedNetwork;
}

void TarvosPlugInAPI::setNetworkName(const QString &sNetworkName)
{
    // The put opens the network before it returns, so a failed open is reported by the put itself.
    OpenNetwork(sNetworkName);
}

void TarvosPlugInAPI::setNetworkInterfaceName(const QString &sNetworkInterface)
{
    // Only stored here. OpenNetwork() reads it, so it has to be set before networkName; changing
    // it does not reopen a network that is already current.
    m_sNetworkInterface = sNetworkInterface;
}

bool TarvosPlugInAPI::Remote() const
{
    return m_class.objectServer().remoteFlag();
}

void TarvosPlugInAPI::setRemote(bool bNewValue)
{
    // This does not outlast the next real open: OpenNetwork() sets the flag again according to
    // whether an interface name is set.
    SetRemote(bNewValue);
}

// Opens the server if needed, then the network, then its first system, and records the result in
// the shared state and in this object. On a PlatformError the object is left without a network.
void TarvosPlugInAPI::OpenNetwork(const QString &sNetworkName)
{
    PlugInState &state = m_class.state();
    BusyPointer busy;
    // When the network is already current, the object only adopts it. No server or network is
    // touched, so several objects can share one open network.
    if (sNetworkName == state.sCurrentNetwork && state.bNetworkOpen) {
        m_sOpenedNetwork = state.sCurrentNetwork;
        return;
    }
    // Cleared up front, so that a failure at any later step leaves the object owning nothing.
    m_sOpenedNetwork.clear();

    try {
        ObjectServer &control = m_class.objectServer();
        const bool startingRemote = control.remoteFlag();
        const bool hasInterface = !m_sNetworkInterface.isEmpty();
        // Switching between local and remote needs the server closed first. Clearing bServerOpen
        // makes the block below open it again with the new setting.
        if (hasInterface != startingRemote) {
            if (control.IsOpen()) {
                control.Close();
                state.bServerOpen = false;
            }
            control.setRemoteFlag(hasInterface);
        }

        bool internet = false;
        if (!state.bServerOpen) {
            // The control may be open although the shared flag says otherwise; it is closed so
            // that the settings below are made before Open().
            if (control.IsOpen())
                control.Close();
            control.setSingleUserMode(false);
            if (startingRemote) {
                qint32 flags = control.Flags() &
                               ~(ObjectServer::kFlagInternet | ObjectServer::kFlagRemoteInterface);
                if (m_sNetworkInterface == kInternet) {
                    flags |= ObjectServer::kFlagInternet;
                    internet = true;
                } else {
                    flags |= ObjectServer::kFlagRemoteInterface;
                }
                control.setFlags(flags);
            }
            control.Open();
            state.bServerOpen = true;
        }

        if (hasInterface && !internet)
            control.setActiveRemoteNI(
                required(required(control.NetworkInterfaces())->Item(m_sNetworkInterface)));

        state.oNetwork = required(required(control.Networks())->Item(sNetworkName));
        state.oNetwork->Open();
        // The platform's own name is kept, not the one asked for, because later comparisons are
        // exact. If the two differ, asking again under the other spelling opens the network anew.
        state.sCurrentNetwork = state.oNetwork->name();
        state.oSystem = required(required(state.oNetwork->Systems())->Item(1));
        state.oSystem->Open();
        if (internet) {
            state.oSystem->setGroupingFlag(true);
            state.oSystem->setSecondSetting(0);
            state.oSystem->setGroupingFlag(false);
        }
        // Set only once both network and system are open, since UseOwnNetwork() and the shortcut
        // above rely on it.
        state.bNetworkOpen = true;
        state.oSystem->setNumericSetting(200);
        AfterNetworkOpen(state.sCurrentNetwork);
        // Taken last: if AfterNetworkOpen() throws, this object does not own the network.
        m_sOpenedNetwork = state.sCurrentNetwork;
    } catch (const PlatformError &) {
        // Clearing both stops any object from taking a half-open network for the current one.
        // bServerOpen is left alone, so a server that did open is used again by the next try. The
        // director gets 20006 with the network's name in place of the platform's error.
        state.bNetworkOpen = false;
        state.sCurrentNetwork.clear();
        throw PlugInErrors::raise(PlugInErrors::CannotApply,
                                  PlugInErrors::cannotOpenNetworkText(sNetworkName));
    }
}

// If object A opened "North" and object B then opened "South", A's next command finds "South"
// current and opens "North" again before it runs.
bool TarvosPlugInAPI::UseOwnNetwork()
{
    const PlugInState &state = m_class.state();
    if (m_sOpenedNetwork.isEmpty())
        return false;
    if (state.bNetworkOpen && state.sCurrentNetwork == m_sOpenedNetwork)
        return true;
    // A copy: the open empties the object's network before it opens it again.
    const QString network = m_sOpenedNetwork;
    try {
        OpenNetwork(network);
    } catch (const PlatformError &) {
        // The object keeps its network, so its next command tries to open it again, and
        // the director hears that the network could not be opened, not that its object
        // is unknown.
        m_sOpenedNetwork = network;
        throw;
    }
    return !m_sOpenedNetwork.isEmpty();
}

void TarvosPlugInAPI::SetRemote(bool bNewValue)
{
    PlugInState &state = m_class.state();
    ObjectServer &control = m_class.objectServer();
    // Read from the control itself, and then used to remember whether to open again after the
    // change: a server that was closed stays closed.
    state.bServerOpen = control.IsOpen();
    if (state.bServerOpen)
        control.Close();
    if (m_sNetworkInterface == kInternet)
        control.setFlags(qint16(ObjectServer::kFlagInternet));
    control.setRemoteFlag(bNewValue);
    if (state.bServerOpen)
        control.Open();
}

template <typename Change> void TarvosPlugInAPI::changeGeometry(Change &&change)
{
    QWidget &window = m_class.windows().driveWindow();
    // Checked before `change` runs, so a refused put leaves the window untouched. On a minimized
    // window an invalid value therefore reports 20006, not 380.
    if (isMinimizedOrMaximized(window))
        throw PlugInErrors::raise(PlugInErrors::CannotApply, PlugInErrors::cannotMoveOrSizeText());
    change(window);
}

qint32 TarvosPlugInAPI::Height() const
{
    return m_class.windows().driveWindow().frameGeometry().height();
}

void TarvosPlugInAPI::setHeight(qint32 lHeight)
{
    changeGeometry([lHeight](QWidget &window) {
        // The width is passed on as the frame has it now, because a waiting request stores both
        // dimensions and replaces the earlier pair.
        requestFrameSize(window, window.frameGeometry().width(),
                         heldFrameSize(window, lHeight, Qt::Vertical));
    });
}

qint32 TarvosPlugInAPI::Width() const
{
    return m_class.windows().driveWindow().frameGeometry().width();
}

void TarvosPlugInAPI::setWidth(qint32 lWidth)
{
    changeGeometry([lWidth](QWidget &window) {
        // As in setHeight(), the other dimension comes from the present frame.
        requestFrameSize(window, heldFrameSize(window, lWidth, Qt::Horizontal),
                         window.frameGeometry().height());
    });
}

qint32 TarvosPlugInAPI::Left() const
{
    return m_class.windows().driveWindow().frameGeometry().x();
}

void TarvosPlugInAPI::setLeft(qint32 lLeft)
{
    // A window's position is that of its frame.
    changeGeometry(
        [lLeft](QWidget &window) { window.move(checkedPosition(lLeft), window.pos().y()); });
}

qint32 TarvosPlugInAPI::Top() const
{
    return m_class.windows().driveWindow().frameGeometry().y();
}

void TarvosPlugInAPI::setTop(qint32 lTop)
{
    changeGeometry(
        [lTop](QWidget &window) { window.move(window.pos().x(), checkedPosition(lTop)); });
}

bool TarvosPlugInAPI::Minimized() const
{
    return m_class.windows().driveWindow().windowState().testFlag(Qt::WindowMinimized);
}

void TarvosPlugInAPI::setMinimized(bool bMinimized)
{
    QWidget &window = m_class.windows().driveWindow();
    // Replaces the whole state, so false also ends a maximized or full-screen state. It is set
    // before the visibility check: on a hidden window Qt keeps it for the next show, and the put
    // takes effect although it raises 20006.
    window.setWindowState(bMinimized ? Qt::WindowMinimized : Qt::WindowNoState);
    if (!window.isVisible())
        throw PlugInErrors::raise(PlugInErrors::CannotApply,
                                  PlugInErrors::cannotMinimizeHiddenText());
}

QString TarvosPlugInAPI::ManufacturerID()
{
    return QStringLiteral("0");
}

QString TarvosPlugInAPI::ManufacturerName()
{
    return QStringLiteral("Vorlan");
}

QString TarvosPlugInAPI::DrosselVersion()
{
    return QStringLiteral("2.0");
}

QString TarvosPlugInAPI::Version()
{
    return QStringLiteral("1.3");
}

QString TarvosPlugInAPI::Name()
{
    return PlugInErrors::source();
}

void TarvosPlugInAPI::writeReadOnly()
{
    throw PlugInErrors::raise(PlugInErrors::ReadOnlyProperty, PlugInErrors::readOnlyText());
}
