// A D-Bus service that does nothing but answer: CreateInstance returns an object path
// at once, and Release on that object ends the process, as the plug-in's last Release
// does. The baseline of the start-up benchmark.
//
// Usage: bench_minimal_service <bus name>   (started by the bus)

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>

namespace {

class Factory : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Quorvex.ClassFactory")

public Q_SLOTS:
    QDBusObjectPath CreateInstance() { return QDBusObjectPath(QStringLiteral("/Minimal/1")); }
};

class Instance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Quorvex._TarvosPlugInAPI")

public Q_SLOTS:
    void Release() { QTimer::singleShot(0, qApp, &QCoreApplication::quit); }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() < 2)
        return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    Factory factory;
    Instance instance;
    bus.registerObject(QStringLiteral("/Minimal"), &factory, QDBusConnection::ExportAllSlots);
    bus.registerObject(QStringLiteral("/Minimal/1"), &instance, QDBusConnection::ExportAllSlots);
    if (!bus.registerService(app.arguments().at(1)))
        return 1;
    const int status = QCoreApplication::exec();
    bus.unregisterService(app.arguments().at(1));
    // One round trip, so the Release reply is out before the process goes.
    bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    return status;
}

#include "MinimalService.moc"
