#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>

class PlugInClass;
class QDBusServiceWatcher;
class TarvosPlugInAPI;

// Serves the class TarvosPlugInAPI on a bus: the factory that creates objects, and
// each object's methods and properties. It only forwards to the plug-in objects;
// errors they raise go back as "Quorvex.Error.X<failure code>" with the description
// as message, and ErrorInfo() gives the last one raised on an object. Objects whose
// director leaves the bus are released, as is everything when the bus goes away.
class PlugInBus : public QDBusVirtualObject
{
    Q_OBJECT

public:
    static QString serviceName();
    static QString factoryPath();
    static QString factoryInterface();
    static QString objectInterface();

    PlugInBus(const QDBusConnection &connection, PlugInClass &plugInClass,
              QObject *parent = nullptr);
    ~PlugInBus() override;

    // Exports the factory, then takes the bus name (a call queued for the name is
    // delivered as soon as it is owned). False, with the reason, when either fails.
    bool start(QString *error = nullptr);

    int objectCount() const { return int(m_objects.size()); }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

Q_SIGNALS:
    // The connection to the bus is gone; nothing can reach the objects any more.
    void busLost();

private:
    struct Entry
    {
        std::shared_ptr<TarvosPlugInAPI> object;
        QString owner;
        quint32 lastCode = 0;
        QString lastSource;
        QString lastDescription;
    };

    void dispatch(const QDBusMessage &message);
    void createInstance(const QDBusMessage &message);
    void callObject(quint64 id, const QDBusMessage &message);
    void callProperties(quint64 id, const QDBusMessage &message);
    void release(quint64 id, const QDBusMessage &message);
    // Runs `call` on the object, replies with its result or its error, and keeps the
    // error for ErrorInfo().
    template <typename Call> void run(quint64 id, const QDBusMessage &message, Call &&call);
    void releaseObjectsOf(const QString &owner);
    void checkConnection();
    quint64 objectId(const QString &path) const;

    QDBusConnection m_connection;
    PlugInClass &m_class;
    std::map<quint64, Entry> m_objects;
    quint64 m_nextId = 1;
    QDBusServiceWatcher *m_watcher = nullptr;
    QTimer m_connectionCheck;
};
