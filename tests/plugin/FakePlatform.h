/*
 * Lets a test read back, as plain strings, what the code under test asked of the object server and
 * of the plug-in's windows, and in which order. One Log in FakeObjectServer is shared by reference
 * with the networks, systems and lists made for it, so calls on different objects land in a single
 * sequence. Calls that change state are logged first and take effect after, while plain getters
 * leave no trace. FakeWindows owns the control and keeps its own two records, progress and events,
 * apart from that log.
 */
#pragma once

#include "ObjectServer.h"
#include "PlatformError.h"
#include "PlugInWindows.h"

#include <QMainWindow>
#include <QStringList>

#include <map>
#include <memory>

// An object-server control that logs every call it gets, with networks made on
// demand by the test. Failures can be injected per call name.
class FakeObjectServer final : public ObjectServer
{
public:
    // Names are compared whole, so a call that logs an argument is made to fail with that argument
    // included, as in "system.grouping=1" or "networks.Item(2)".
    struct Log
    {
        QStringList calls;
        // Call name -> failure it raises.
        QStringList failing;
        void add(const QString &call)
        {
            // Recorded before the failure check, so a refused call still counts as made. Callers
            // log before they touch their own state, so a refused Close leaves IsOpen true.
            calls.append(call);
            if (failing.contains(call))
                throw PlatformError(4001, QStringLiteral("refused: ") + call);
        }
        // Counts exact matches: "Open" does not include "system.Open".
        int count(const QString &call) const { return int(calls.count(call)); }
    };

    class Interface final : public NetworkInterface
    {
    public:
        explicit Interface(QString name)
            : m_name(std::move(name))
        {
        }
        qint16 objectClass() const override { return ObjectClass::NetworkInterface; }
        QString name() const override { return m_name; }
        Ref<PlatformObject> Parent() const override { return nullptr; }

    private:
        QString m_name;
    };

    // Keeps a reference to the server's log. A shared pointer held by a test keeps this object
    // alive but not the log, so it must not be used after its FakeObjectServer is gone.
    class System final : public NetSystem
    {
    public:
        explicit System(Log &log)
            : m_log(log)
        {
        }
        qint16 objectClass() const override { return ObjectClass::System; }
        QString name() const override { return QStringLiteral("System"); }
        Ref<PlatformObject> Parent() const override { return nullptr; }
        void Open() override
        {
            m_log.add(QStringLiteral("system.Open"));
            m_open = true;
        }
        void Close() override
        {
            m_log.add(QStringLiteral("system.Close"));
            m_open = false;
        }
        bool IsOpen() const override { return m_open; }
        bool groupingFlag() const override { return m_grouping; }
        void setGroupingFlag(bool on) override
        {
            // The flag is logged as 1 or 0, not as true or false.
            m_log.add(QStringLiteral("system.grouping=%1").arg(on));
            m_grouping = on;
        }
        qint32 secondSetting() const override { return m_second; }
        void setSecondSetting(qint32 value) override
        {
            m_log.add(QStringLiteral("system.second=%1").arg(value));
            m_second = value;
        }
        qint32 numericSetting() const override { return m_numeric; }
        void setNumericSetting(qint32 value) override
        {
            m_log.add(QStringLiteral("system.numeric=%1").arg(value));
            m_numeric = value;
        }
        qint16 mode() const override { return 0; }
        void setMode(qint16) override {}
        QString importFolder() const override { return {}; }
        // This accessor and those below it return null, so code that follows them needs its own
        // check.
        Ref<Collection<Subsystem>> Subsystems() const override { return nullptr; }
        Ref<Collection<Subnet>> Subnets() const override { return nullptr; }
        Ref<Connections> connections() const override { return nullptr; }
        Ref<TemplateLibrary> templateLibrary() const override { return nullptr; }
        Ref<ComponentAppCollection> componentApps() const override { return nullptr; }
        Ref<ErrorObject> errorObject() const override { return nullptr; }
        Ref<RecoveryStatus> recoveryStatus() const override { return nullptr; }

    private:
        Log &m_log;
        bool m_open = false;
        bool m_grouping = false;
        // Starts at -1, so a 0 that was set can be told from a value never set.
        qint32 m_second = -1;
        qint32 m_numeric = 0;
    };

    // One list type serves networks, interfaces and systems; the text given as `what` becomes the
    // prefix of its log entries. Items are public and filled directly, which logs nothing.
    template <typename T> class List final : public Collection<T>
    {
    public:
        explicit List(Log &log, QString what)
            : m_log(log)
            , m_what(std::move(what))
        {
        }
        qint16 objectClass() const override { return 0; }
        QString name() const override { return m_what; }
        Ref<PlatformObject> Parent() const override { return nullptr; }
        int Count() const override { return int(items.size()); }
        Ref<T> Item(int position) const override
        {
            m_log.add(QStringLiteral("%1.Item(%2)").arg(m_what).arg(position));
            // Positions start at 1: with two items, Item(2) returns items[1], while Item(0) and
            // Item(3) throw. The request is in the log either way.
            if (position < 1 || position > int(items.size()))
                throw PlatformError(4001, QStringLiteral("no item"));
            return items.at(size_t(position - 1));
        }
        Ref<T> Item(const QString &key) const override
        {
            // Both texts go into one arg call, so a key that itself contains "%2" is not expanded
            // again.
            m_log.add(QStringLiteral("%1.Item(%2)").arg(m_what, key));
            // The match is exact and case-sensitive, and the first of several items with the same
            // name wins.
            for (const Ref<T> &item : items)
                if (item->name() == key)
                    return item;
            throw PlatformError(4001, QStringLiteral("no item ") + key);
        }
        std::vector<Ref<T>> items;

    private:
        Log &m_log;
        QString m_what;
    };

    class Net final : public Network
    {
    public:
        Net(Log &log, QString name)
            : m_log(log)
            , m_name(std::move(name))
            , m_systems(std::make_shared<List<NetSystem>>(log, QStringLiteral("systems")))
        {
            // The same object goes into the public member and the list: a test prepares it through
            // `system`, and the code under test reaches it as Item(1) of Systems().
            system = std::make_shared<System>(log);
            m_systems->items.push_back(system);
        }
        qint16 objectClass() const override { return ObjectClass::Network; }
        QString name() const override { return m_name; }
        Ref<PlatformObject> Parent() const override { return nullptr; }
        void Open() override
        {
            m_log.add(QStringLiteral("network.Open(%1)").arg(m_name));
            m_open = true;
        }
        void Close() override
        {
            // Logged without the name, unlike Open, so a failure set for "network.Close" hits
            // every network of this control.
            m_log.add(QStringLiteral("network.Close"));
            m_open = false;
        }
        bool IsOpen() const override { return m_open; }
        Ref<Collection<NetSystem>> Systems() const override { return m_systems; }
        Ref<Collection<Channel>> Channels() const override { return nullptr; }
        Ref<Collection<NetworkServiceDevice>> NetworkServiceDevices() const override
        {
            return nullptr;
        }
        std::shared_ptr<System> system;

    private:
        Log &m_log;
        QString m_name;
        bool m_open = false;
        std::shared_ptr<List<NetSystem>> m_systems;
    };

    FakeObjectServer()
        : networks(std::make_shared<List<Network>>(log, QStringLiteral("networks")))
        , interfaces(std::make_shared<List<NetworkInterface>>(log, QStringLiteral("interfaces")))
    {
    }

    std::shared_ptr<Net> addNetwork(const QString &name)
    {
        // Added straight to the list, so the setup leaves no log entry. The concrete type is
        // returned to give the test access to `system`.
        auto network = std::make_shared<Net>(log, name);
        networks->items.push_back(network);
        return network;
    }
    void addInterface(const QString &name)
    {
        interfaces->items.push_back(std::make_shared<Interface>(name));
    }

    bool remoteFlag() const override { return remote; }
    void setRemoteFlag(bool on) override
    {
        log.add(QStringLiteral("remote=%1").arg(on));
        remote = on;
    }
    bool IsOpen() const override { return open; }
    void Open() override
    {
        // The server's own entries carry no prefix, so making "Open" fail leaves "system.Open" and
        // "network.Open(Plant)" working.
        log.add(QStringLiteral("Open"));
        open = true;
    }
    void Close() override
    {
        log.add(QStringLiteral("Close"));
        open = false;
    }
    bool SingleUserMode() const override { return singleUser; }
    void setSingleUserMode(bool on) override
    {
        log.add(QStringLiteral("singleUser=%1").arg(on));
        singleUser = on;
    }
    qint32 Flags() const override { return flags; }
    void setFlags(qint32 value) override
    {
        log.add(QStringLiteral("flags=%1").arg(value));
        flags = value;
    }
    Ref<Collection<NetworkInterface>> NetworkInterfaces() const override { return interfaces; }
    Ref<NetworkInterface> ActiveRemoteNI() const override { return activeInterface; }
    void setActiveRemoteNI(const Ref<NetworkInterface> &ni) override
    {
        // Reads the name before storing, so the interface must not be null; a refused call keeps
        // the previous one active.
        log.add(QStringLiteral("activeNI=") + ni->name());
        activeInterface = ni;
    }
    Ref<Collection<Network>> Networks() const override { return networks; }
    Ref<ComponentAppCollection> componentApps() const override { return nullptr; }
    QString Version() const override { return QStringLiteral("1.0"); }
    void AboutBox() override {}

    // Declared ahead of the lists that refer to it, so it is built before them and destroyed after
    // them.
    mutable Log log;
    bool remote = false;
    bool open = false;
    bool singleUser = true;
    qint32 flags = 0;
    Ref<NetworkInterface> activeInterface;
    std::shared_ptr<List<Network>> networks;
    std::shared_ptr<List<NetworkInterface>> interfaces;
};

// The windows of the plug-in as a test sees them: a real (offscreen) main window with
// a fake control, and a record of what the progress window went through.
class FakeWindows final : public PlugInWindows
{
public:
    QWidget &driveWindow() override
    {
        // Creates the window on first use and again after unloadWindows, so `loads` at 2 means it
        // was unloaded and came back. It is created hidden; isDriveWindowShown stays false until
        // something shows it.
        if (!window) {
            window = std::make_unique<QMainWindow>();
            window->resize(400, 300);
            ++loads;
        }
        return *window;
    }
    ObjectServer &objectServer() override
    {
        // Asking for the control also loads the window, so this call alone can raise `loads` from
        // 0 to 1. The control is a plain member and keeps its state and log when the window is
        // unloaded.
        driveWindow();
        return control;
    }
    bool isDriveWindowShown() const override { return window && window->isVisible(); }
    void showProgress() override
    {
        progressShown = true;
        progress.append(QStringLiteral("show"));
    }
    void setProgressStatus(const QString &text) override
    {
        // Text sent while the progress window is closed is dropped: "A", show, "B", close, "C"
        // leaves show, B, close.
        if (progressShown)
            progress.append(text);
    }
    void closeProgress() override
    {
        // A second close in a row adds nothing, so each recorded close ends a shown window.
        if (progressShown)
            progress.append(QStringLiteral("close"));
        progressShown = false;
    }
    // Goes to `events`, not to the control's log, so the order between window steps and server
    // calls cannot be read from the two records.
    void releaseDriveObjects() override { events.append(QStringLiteral("releaseDriveObjects")); }
    void unloadWindows() override
    {
        events.append(QStringLiteral("unloadWindows"));
        // Destroys the window, so references obtained from driveWindow before this are no longer
        // valid.
        window.reset();
    }

    std::unique_ptr<QMainWindow> window;
    FakeObjectServer control;
    int loads = 0;
    bool progressShown = false;
    QStringList progress;
    QStringList events;
};
