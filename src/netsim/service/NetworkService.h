#pragma once

#include "DriveEngine.h"
#include "DriveHost.h"
#include "ServiceProtocol.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <map>
#include <memory>

class QDBusServiceWatcher;

// The network service (tarvos-netd): one per session, it owns the running drives of
// every network in its networks folder, so that every program talks to the same
// drives. Clients name a network by its name and a device by its id; each client
// object's tags are its own, and its updates go to it alone, coalesced when it does
// not keep up. It ends after an idle time with no client and no motor running.
class NetworkService : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString networksFolder;
        // Without clients and with every motor stopped for this long, the service ends.
        int idleSeconds = 300;
        int answerDelayMs = 20;
        // Update batches a client may leave unconfirmed before its updates are held.
        int maxInFlight = 16;
        // Updates held for a client before only the latest of each tag is kept.
        int maxPending = 4096;
    };

    NetworkService(const QDBusConnection &connection, const Options &options,
                   QObject *parent = nullptr);
    ~NetworkService() override;

    // Puts the service's object on the bus and takes its name; false with the reason
    // when either fails (another service runs already).
    bool start(QString *error);
    DriveEngine &engine() { return m_engine; }
    const Options &options() const { return m_options; }

Q_SIGNALS:
    // Nobody needs the service any more.
    void idle();

private:
    class Object;
    struct Client;
    using TagKey = DriveVariable;
    using DeviceKey = QPair<QString, qint64>;

    QDBusMessage handle(const QDBusMessage &call);
    QDBusMessage dispatch(const QDBusMessage &call);
    // The database file of a network name in the networks folder; throws when none.
    QString networkFile(const QVariant &name) const;
    void noteCaller(const QString &busName);
    void callerGone(const QString &busName);
    Client &client(const QString &busName, const QString &path);
    void setTag(Client &client, const TagKey &key, qint32 tag);
    void watchInputs(Client &client, const DeviceKey &device, bool on);
    void removeClient(Client &client);
    // Forgets a client object that has neither tags nor watches left.
    void dropIfUnused(const std::pair<QString, QString> &key);
    InputWriter writerOf(const QString &busName);
    void inputWritten(const DriveInputWrite &write);
    void valueChanged(const QString &network, qint64 deviceId, const QString &variable,
                      const QString &value);
    void scheduleFlush();
    void flush();
    bool maySend(const Client &client) const;
    void send(Client &client);
    void checkIdle();
    QVariantMap driveState(const QString &network, const QString &devicePath);
    QList<QVariant> runningDrives();

    QDBusConnection m_connection;
    Options m_options;
    DriveEngine m_engine;
    std::unique_ptr<Object> m_object;
    QDBusServiceWatcher *m_callers = nullptr;
    // Client objects by bus name and object path.
    std::map<std::pair<QString, QString>, std::unique_ptr<Client>> m_clients;
    QHash<TagKey, QList<Client *>> m_subscribers;
    // Client objects that hear of every input write of a device.
    QHash<DeviceKey, QList<Client *>> m_inputWatchers;
    // Program names of the callers, by unique bus name (never reused on a bus).
    QHash<QString, QString> m_programs;
    bool m_flushScheduled = false;
    QTimer m_idleTimer;
};
