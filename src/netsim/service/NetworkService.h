#pragma once

#include "DriveEngine.h"
#include "DriveHost.h"
#include "ServiceProtocol.h"
#include "UpdateFanout.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QTimer>

class QDBusServiceWatcher;

// The network service (tarvos-netd): one per session, it owns the running drives of
// every network in its networks folder, so that every program talks to the same
// drives. Clients name a network by its name and a device by its id; each client
// object's tags are its own, and its updates go to it alone, coalesced when it does
// not keep up. It ends after an idle time with no client and no motor running.
class NetworkService : public QObject, protected QDBusContext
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

    // The bus interface (NetworkService.xml), called by its generated adaptor. A
    // failure goes back as the error of the call.
    QString NetworksFolder();
    QString Read(const QString &network, qlonglong device, const QString &variable);
    void Write(const QString &network, qlonglong device, const QString &variable,
               const QString &text);
    void SetTag(const QString &network, qlonglong device, const QString &variable, int tag,
                const QDBusObjectPath &client);
    void WatchInputs(const QString &network, qlonglong device, bool on,
                     const QDBusObjectPath &client);
    void Refresh(const QString &network, qlonglong device);
    void Reset(const QString &network, qlonglong device);
    void SetDriveFault(const QString &network, const QString &path, const QString &fault);
    void Trip(const QString &network, const QString &path, int alarmBit);
    QVariantMap DriveState(const QString &network, const QString &path);
    QVariantList RunningDrives();

Q_SIGNALS:
    // Nobody needs the service any more.
    void idle();

private:
    // Runs the body of a bus call: notes the caller, and turns a PlatformError into
    // the call's error reply (the value returned then is not sent).
    template <typename Body> auto serve(Body body) -> decltype(body());
    // The database file of a network name in the networks folder; throws when none.
    QString networkFile(const QString &name) const;
    UpdateFanout::ClientKey caller(const QDBusObjectPath &client) const;
    void noteCaller(const QString &busName);
    void callerGone(const QString &busName);
    InputWriter writerOf(const QString &busName);
    void inputWritten(const DriveInputWrite &write);
    void scheduleFlush();
    void send(const UpdateFanout::ClientKey &client, const UpdateFanout::Batch &batch);
    void checkIdle();

    QDBusConnection m_connection;
    Options m_options;
    DriveEngine m_engine;
    UpdateFanout m_fanout;
    QDBusServiceWatcher *m_callers = nullptr;
    // Program names of the callers, by unique bus name (never reused on a bus).
    QHash<QString, QString> m_programs;
    bool m_flushScheduled = false;
    QTimer m_idleTimer;
};
