#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A session bus of the test's own, whose service folder starts the built plug-in on
// the first call. It waits for the plug-in to end before it stops.
class PrivateBus
{
public:
    PrivateBus();
    // A bus whose daemon, and so every program it starts, runs in `daemonEnvironment`.
    explicit PrivateBus(const QProcessEnvironment &daemonEnvironment);
    // A bus that starts services from `serviceDir` instead of the build tree's folder.
    PrivateBus(const QProcessEnvironment &daemonEnvironment, const QString &serviceDir);
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isUp() const { return m_connection.isConnected(); }
    QDBusConnection &connection() { return m_connection; }
    const QString &address() const { return m_address; }
    // The environment for a program that should use this bus.
    QProcessEnvironment environment() const;

    bool hasOwner(const QString &name);
    // Process id of the connection that owns `name`; 0 when none does.
    qint64 pidOf(const QString &name);
    // The unique name of the connection of process `pid`; empty when none.
    QString uniqueNameOf(qint64 pid);
    // Remembers the plug-in's process, so that the bus is not stopped under it.
    qint64 notePlugIn();
    // Stops the bus daemon now (the plug-in must notice).
    void stopDaemon();
    // What the daemon and the programs it started wrote to the standard error so far.
    QString daemonErrors();

    // Calls on the plug-in.
    QDBusMessage createInstance();
    QDBusMessage call(const QString &path, const QString &interface, const QString &member,
                      const QVariantList &arguments = {});
    QDBusMessage setProperty(const QString &path, const QString &name, const QVariant &value);
    QDBusMessage getProperty(const QString &path, const QString &name);
    // The object paths below the factory that the plug-in lists.
    QStringList objectNodes();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    QDBusConnection m_connection;
    qint64 m_plugInPid = 0;
};

// Waits up to `milliseconds` for process `pid` (not necessarily our child) to end.
bool waitForProcessEnd(qint64 pid, int milliseconds);

// Paths of the built programs and the build tree's service folder.
QString directorProgram();

// A call of `member` to the plug-in's service at `path`, and the factory's CreateInstance.
QDBusMessage methodCall(const QString &path, const QString &interface, const QString &member,
                        const QVariantList &arguments = {});
QDBusMessage createCall();
QString serviceFolder();
