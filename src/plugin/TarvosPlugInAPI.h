#pragma once

#include "PlatformObjects.h"

#include <QString>

#include <functional>

class ObjectServer;
class PlugInWindows;
struct PlugInState;

// What the plug-in object hands on to registration and routing, which are built on
// top of this library; the program wires them in. A missing call does nothing (the
// resolver then finds no object).
struct PlugInCalls
{
    std::function<void()> registerCommands;
    std::function<void(const QString &objectName)> splitObjectPath;
    std::function<Ref<PlatformObject>(qint16 objectClassId)> resolveObject;
    std::function<void(qint16 slotIndex, const Ref<PlatformObject> &object)> routeCommand;
    // Ends the plug-in; in the program it does not come back.
    std::function<void()> endPlugIn;
    // Runs pending window messages and host calls (QCoreApplication::processEvents
    // when not set).
    std::function<void()> processEvents;
};

// The class TarvosPlugInAPI as a whole: the state, windows and calls that all its
// objects share, and the initialiser and terminator that count them.
class PlugInClass
{
public:
    PlugInClass(PlugInState &state, PlugInWindows &windows, PlugInCalls calls);

    PlugInState &state() const { return m_state; }
    PlugInWindows &windows() const { return m_windows; }
    const PlugInCalls &calls() const { return m_calls; }

    // Run for each object created and released. The first object fills the command
    // table and loads the drive window hidden; releasing the last one while the
    // window is not shown ends the plug-in.
    void initialize();
    void terminate();

    // The drive window's object-server control, taken again when the window that
    // held it was unloaded since.
    ObjectServer &objectServer() const;

    void processEvents() const;

private:
    PlugInState &m_state;
    PlugInWindows &m_windows;
    PlugInCalls m_calls;
};

// One plug-in object, as a director holds it: the command entry, the host properties
// and the network connection. Failures throw PlatformError with the plug-in's number,
// source and description. Constructing runs the class initialiser, destroying the
// terminator.
class TarvosPlugInAPI
{
public:
    explicit TarvosPlugInAPI(PlugInClass &plugInClass);
    ~TarvosPlugInAPI();
    TarvosPlugInAPI(const TarvosPlugInAPI &) = delete;
    TarvosPlugInAPI &operator=(const TarvosPlugInAPI &) = delete;

    void SendCommand(qint32 commandId, qint16 objectClassId, const QString &objectName);

    bool Visible() const;
    void setVisible(bool bNewValue);

    QString networkName() const;
    void setNetworkName(const QString &sNetworkName);
    QString NetworkInterfaceName() const { return m_sNetworkInterface; }
    void setNetworkInterfaceName(const QString &sNetworkInterface);
    bool Remote() const;
    void setRemote(bool bNewValue);

    // Pixels of the drive window's frame.
    qint32 Height() const;
    void setHeight(qint32 lHeight);
    qint32 Width() const;
    void setWidth(qint32 lWidth);
    qint32 Left() const;
    void setLeft(qint32 lLeft);
    qint32 Top() const;
    void setTop(qint32 lTop);
    bool Minimized() const;
    void setMinimized(bool bMinimized);

    static QString ManufacturerID();
    static QString ManufacturerName();
    static QString DrosselVersion();
    static QString Version();
    static QString Name();
    // The put of any read-only property: always fails, the value is ignored.
    [[noreturn]] static void writeReadOnly();

private:
    void OpenNetwork(const QString &sNetworkName);
    // Makes the network this object opened the process's current one again, when
    // another object moved it; false when this object has none open. Throws the open's
    // error (20006) when its network cannot be opened again; the object keeps it.
    bool UseOwnNetwork();
    void SetRemote(bool bNewValue);
    // Checks the geometry rule, then applies `change` to the window.
    template <typename Change> void changeGeometry(Change &&change);

    PlugInClass &m_class;
    QString m_sNetworkInterface;
    // The network this object opened, as the platform named it; empty while none is
    // (never opened, or the last open failed). Commands act only on it.
    QString m_sOpenedNetwork;
};
