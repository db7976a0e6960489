#include "CommandRegistration.h"
#include "CommandRouting.h"
#include "DriveWindows.h"
#include "EndPlugIn.h"
#include "MMain.h"
#include "ObjectPath.h"
#include "PlugInBus.h"
#include "PlugInState.h"
#include "QtPrompt.h"
#include "TarvosPlugInAPI.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTextStream>

namespace {

// A server started by the bus on a machine without a display still has to serve.
// True when it falls back so: then nobody can see, let alone answer, a window. A
// platform chosen on purpose (offscreen for tests and screenshots, whose scripts answer
// what is shown) is left as it is.
bool useOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }
    return false;
}

// One round trip to the bus, so that the replies sent last (a Release's) are out
// before the process goes.
void flushBus(const QDBusConnection &connection)
{
    if (!connection.isConnected())
        return;
    connection.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("/org/freedesktop/DBus"),
                                                   QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("GetId")),
                    QDBus::Block, 2000);
}

// Ends the plug-in once: the end operation of routing, ending the event loop. While
// the class is served, the server gives up its bus name first and may find that a
// director came meanwhile, and then the plug-in stays.
class PlugInEnd
{
public:
    PlugInEnd(PlugInState &state, PlugInWindows &windows)
        : m_state(state)
        , m_windows(windows)
    {
    }
    void operator()()
    {
        if (m_ending)
            return;
        if (m_server)
            m_server->endServing([this] { now(); });
        else
            now();
    }
    void setServer(PlugInBus *server) { m_server = server; }

    // Ends at once; also when the bus is gone, where there is no name to give up.
    void now()
    {
        if (m_ending)
            return;
        m_ending = true;
        EndPlugIn(m_state, m_windows, [] { QCoreApplication::exit(0); });
    }

private:
    PlugInState &m_state;
    PlugInWindows &m_windows;
    PlugInBus *m_server = nullptr;
    bool m_ending = false;
};

int serveClass(PlugInState &state, DriveWindows &windows, PlugInEnd &endPlugIn)
{
    PlugInCalls calls;
    calls.splitObjectPath = [](const QString &objectName) { SplitObjectPath(objectName); };
    calls.resolveObject = [](qint16 objectClassId) { return ResolveObject(objectClassId); };
    calls.routeCommand = [&windows](qint16 slotIndex, const Ref<PlatformObject> &object) {
        RouteCommand(slotIndex, object, &windows.mainWindow());
    };
    calls.endPlugIn = [&endPlugIn] { endPlugIn(); };
    // The shared import folder and remote flag live as long as the plug-in.
    TemplateImport templateImport;
    ProcessConverterLauncher converter;
    calls.registerCommands = [&] {
        RegistrationSite site;
        site.objectServer =
            state.oObjectServer ? state.oObjectServer.data() : &windows.objectServer();
        site.system = state.oSystem;
        site.progress = &windows;
        site.converter = &converter;
        site.processEvents = [] { QCoreApplication::processEvents(); };
        RegisterCommands(site, templateImport);
    };
    PlugInClass plugInClass(state, windows, calls);

    QDBusConnection bus = QDBusConnection::sessionBus();
    PlugInBus server(bus, plugInClass);
    QObject::connect(&server, &PlugInBus::busLost, [&endPlugIn] { endPlugIn.now(); });
    // Started by a call that created nothing (a ping, a wrong path): nobody will end it.
    QObject::connect(&server, &PlugInBus::idle, [&endPlugIn] { endPlugIn(); });
    QString error;
    if (!server.start(&error)) {
        QTextStream(stderr) << "vsd-plugin: cannot serve on the session bus: " << error << '\n';
        return 1;
    }
    endPlugIn.setServer(&server);
    const int status = QApplication::exec();
    endPlugIn.setServer(nullptr);
    flushBus(bus);
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool noDisplay = useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    // A box or the file dialog would wait for ever, and the director's call with it:
    // each is answered as nobody can answer it, and said on the standard error.
    UnattendedPrompt unattended;
    QtPrompt boxes;
    Prompt::setCurrent(noDisplay ? static_cast<Prompt *>(&unattended) : &boxes);
    // Closing the drive window does not end the plug-in by itself; EndPlugIn does.
    QApplication::setQuitOnLastWindowClosed(false);

    PlugInState &state = PlugInState::process();
    std::function<void()> endOnClose;
    // The operator closed the drive window: with no director left nothing holds the
    // plug-in any more.
    DriveWindows windows([&] {
        if (state.iDirectorCount == 0)
            endOnClose();
    });
    PlugInEnd endPlugIn(state, windows);
    endOnClose = [&endPlugIn] { endPlugIn(); };
    // The operator's Exit, confirmed while directors are attached: it ends the plug-in
    // even though their objects and the window are still there.
    windows.setPlugInLinks({[&endPlugIn] { endPlugIn.now(); }, CommandName});

    // Offscreen (also the fallback without a display): no window can be answered.
    const QString platform = QGuiApplication::platformName();
    const bool headless = platform == u"offscreen" || platform == u"minimal";
    StartUpResult start = StartUp(QCoreApplication::arguments().mid(1), endOnClose, headless);
    switch (start.mode) {
    case StartUpResult::Mode::ServeClass:
        return serveClass(state, windows, endPlugIn);
    case StartUpResult::Mode::RegisterWindow:
        return QApplication::exec();
    case StartUpResult::Mode::Finished:
        break;
    }
    return start.exitCode;
}
