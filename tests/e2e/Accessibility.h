#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <functional>

// What assistive technology reads of a running program: the accessibility bus (the
// one the desktop's screen reader uses) of a session bus, and the accessible objects
// that programs put on it. Reading the window this way reads what the operator is
// shown, through the same door as a screen reader, and nothing in the programs is
// opened for the test.

class AccessibilityBus;

// One accessible object (a control, a list row, a window) of a program.
class Accessible
{
public:
    // States of the accessibility protocol that the tests read.
    enum State : int {
        Checked = 4,
        Enabled = 8,
        Focused = 12,
        Selected = 23,
        Sensitive = 24,
        Showing = 25,
        Visible = 30,
    };

    Accessible() = default;
    Accessible(QDBusConnection connection, QString service, QString path);

    bool isNull() const { return m_path.isEmpty(); }
    bool operator==(const Accessible &other) const
    {
        return m_service == other.m_service && m_path == other.m_path;
    }
    // The bus name of the program that serves the object.
    const QString &service() const { return m_service; }

    QString name() const;
    QString description() const;
    // The role's name in the protocol's words: "push button", "list item", "label".
    QString role() const;
    bool has(State state) const;
    int childCount() const;
    Accessible child(int index) const;
    QList<Accessible> children() const;
    // The text of a text control (an edit box); empty for other controls.
    QString text() const;

    // Runs a named action ("Press", "Toggle", "SetFocus") without waiting for what it
    // brings: a press may open a modal box that waits for an answer.
    bool act(const QString &action) const;
    // Gives the control the keyboard focus (the window must have the X input focus).
    bool focus() const;

    // The first object below this one (depth first, this one included) that `match`
    // accepts; `descend` may keep the search out of an object's children (the long
    // lists). Null when there is none.
    Accessible find(const std::function<bool(const Accessible &)> &match,
                    const std::function<bool(const Accessible &)> &descend = {}) const;
    // The first object below with this role and name.
    Accessible find(const QString &role, const QString &name) const;

private:
    QVariant property(const QString &name) const;
    QDBusMessage call(const QString &interface, const QString &member,
                      const QVariantList &arguments = {}) const;

    QDBusConnection m_connection{QString()};
    QString m_service;
    QString m_path;
};

// The accessibility bus of a session bus: its launcher, started for the session bus
// given by `environment`, with assistive technology announced as running, so that
// programs started on that session afterwards put their windows on it.
class AccessibilityBus
{
public:
    explicit AccessibilityBus(const QProcessEnvironment &environment);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    bool isUp() const { return m_connection.isConnected(); }
    QString failure() const { return m_failure; }

    // The root object of the program with process id `pid`, once it has put itself
    // on the bus; null when it has not within `milliseconds`.
    Accessible application(qint64 pid, int milliseconds);

private:
    QProcess m_launcher;
    QString m_connectionName;
    QDBusConnection m_connection{QString()};
    QString m_failure;
};

// Polls `condition` every few milliseconds, handing out events meanwhile, until it
// holds or `milliseconds` have passed; whether it held.
bool waitUntil(const std::function<bool()> &condition, int milliseconds);
