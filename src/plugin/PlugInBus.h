#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class PlugInClass;
class QDBusServiceWatcher;
class TarvosPlugInAPI;

// Serves the class TarvosPlugInAPI on a bus: the factory that creates objects, and
// each object's methods and properties. It only forwards to the plug-in objects;
// errors they raise go back as "Quorvex.Error.X<failure code>" with the description
// as message, and ErrorInfo() gives the last one raised on an object. An object answers
// only the connection that created it. Objects whose director leaves the bus are
// released, as is everything when the bus goes away.
//
// Calls are served one at a time from the event loop, in the order they came. A call
// that lets pending messages run (SendCommand) may have further calls served inside
// it, but only to kMaxNesting levels: beyond that they wait, and are served in their
// turn once the calls in progress have returned.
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

    // Calls served inside one another at most; a deeper one waits its turn.
    static constexpr int kMaxNesting = 8;
    // How long a server that holds no object and shows no window waits before it
    // reports idle(): room for the first CreateInstance after a start.
    static constexpr int kIdleGraceMs = 2000;

    // Ends serving: gives up the bus name first, so that the next call starts a fresh
    // server, then serves the calls that reached this one before, and runs `end`
    // unless one of them created an object (the server then stays, owning the name
    // again). A second request while one is under way is ignored.
    void endServing(std::function<void()> end);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

Q_SIGNALS:
    // The connection to the bus is gone; nothing can reach the objects any more.
    void busLost();
    // No object was held and no window shown for the grace period.
    void idle();

private:
    struct Entry
    {
        std::shared_ptr<TarvosPlugInAPI> object;
        QString owner;
        quint32 lastCode = 0;
        QString lastSource;
        QString lastDescription;
    };

    void enqueue(const QDBusMessage &message);
    void drain();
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
    void checkIdle();
    void finishEnd();
    bool takeName(QString *error);
    quint64 objectId(const QString &path) const;

    QDBusConnection m_connection;
    PlugInClass &m_class;
    std::map<quint64, Entry> m_objects;
    quint64 m_nextId = 1;
    QDBusServiceWatcher *m_watcher = nullptr;
    QTimer m_connectionCheck;
    QTimer m_idleCheck;
    // Calls received and not yet served, oldest first; how deep serving is nested.
    std::deque<QDBusMessage> m_pending;
    int m_depth = 0;
    // While ending: what ends the process, and whether the name is given up.
    std::function<void()> m_end;
    bool m_endCheckDue = false;
    bool m_nameReleased = false;
};
