#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

// A small director: runs command lines against plug-in objects on the bus and
// prints what comes back. Its objects are released when it is done.
class Director
{
public:
    Director(const QDBusConnection &connection, QTextStream &out);
    ~Director();

    // Runs one command line; false when it failed (the failure is printed).
    bool run(const QString &line);
    // Releases every object still held; false when a release failed (printed).
    bool releaseAll();
    // Makes waiting commands (hold, wait-window) return.
    void interrupt();

    static QString help();

private:
    bool create(const QString &name);
    bool use(const QString &name);
    bool setProperty(const QString &property, const QString &text);
    bool getProperty(const QString &property);
    bool getAll();
    bool send(const QString &arguments);
    bool release(const QString &name);
    bool errorInfo();
    bool waitWindow();
    bool hold();

    // An object lives in the plug-in process that created it: calls go to that
    // process's own bus connection, so a call on an ended plug-in never starts a new one.
    struct HeldObject
    {
        QString path;
        QString owner;
    };

    // Calls a method of the current object; prints a failure.
    bool call(const QString &interface, const QString &member, const QVariantList &arguments,
              QDBusMessage *reply = nullptr, int timeoutMs = -1);
    QDBusMessage objectCall(const QString &name, const QString &interface, const QString &member,
                            const QVariantList &arguments = {}) const;
    void printError(const QDBusMessage &reply);
    bool needObject();
    bool hasEnded(const QString &owner) const;
    // Reports once that the plug-in `owner` has ended and forgets its objects.
    void forgetEnded(const QString &owner);
    bool plugInsGone() const;

    QDBusConnection m_connection;
    QTextStream &m_out;
    QMap<QString, HeldObject> m_objects;
    // Object names in creation order.
    QStringList m_order;
    QString m_current;
    QString m_line;
    int m_created = 0;
    bool m_interrupted = false;
};
