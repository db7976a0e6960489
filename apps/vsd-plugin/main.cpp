#include "CommandRouting.h"
#include "EndPlugIn.h"
#include "ObjectPath.h"
#include "PlugInBus.h"
#include "PlugInState.h"
#include "StandInWindows.h"
#include "TarvosPlugInAPI.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTextStream>

namespace {

// A server started by the bus on a machine without a display still has to serve.
void useOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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

int serveClass()
{
    PlugInState &state = PlugInState::process();
    bool ending = false;
    std::function<void()> endPlugIn;
    StandInWindows windows([&] {
        // The operator closed the window: with no director left nothing holds the
        // plug-in any more.
        if (state.iDirectorCount == 0)
            endPlugIn();
    });
    endPlugIn = [&] {
        if (ending)
            return;
        ending = true;
        EndPlugIn(state, windows, [] { QCoreApplication::exit(0); });
    };

    PlugInCalls calls;
    calls.splitObjectPath = SplitObjectPath;
    calls.resolveObject = ResolveObject;
    calls.routeCommand = [](qint16 slotIndex, const Ref<PlatformObject> &object) {
        RouteCommand(slotIndex, object, nullptr);
    };
    calls.endPlugIn = [&] { endPlugIn(); };
    PlugInClass plugInClass(state, windows, calls);

    QDBusConnection bus = QDBusConnection::sessionBus();
    PlugInBus server(bus, plugInClass);
    QObject::connect(&server, &PlugInBus::busLost, [&] { endPlugIn(); });
    QString error;
    if (!server.start(&error)) {
        QTextStream(stderr) << "vsd-plugin: cannot serve on the session bus: " << error << '\n';
        return 1;
    }
    const int status = QApplication::exec();
    flushBus(bus);
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    // Closing the drive window does not end the plug-in by itself; EndPlugIn does.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.contains(QStringLiteral("-Embedding"), Qt::CaseInsensitive) ||
        arguments.contains(QStringLiteral("/Embedding"), Qt::CaseInsensitive))
        return serveClass();

    QTextStream(stderr) << "usage: vsd-plugin -Embedding   (started by the session bus)\n";
    return 2;
}
