#pragma once

#include "PlatformObjects.h"

#include <QObject>
#include <QString>

// One write of an input of a device that has an input-write tag.
struct InputWrite
{
    qint32 tag = 0;
    QString variable;
    QString value;
    // The writer's program name as the system knows its process (empty when unknown),
    // and whether the write came through this control.
    QString program;
    bool own = false;
};

// The object-server control (`drosselOS` on the drive window): the one way into the
// network database, the devices and their variables. Calls are synchronous and made
// on the user-interface thread; each may throw PlatformError. Notifications arrive
// through the event loop as the two signals below, so they also arrive while the
// caller pauses.
class ObjectServer : public QObject
{
    Q_OBJECT

public:
    // Connection flags (Flags()): a remote connection over the Internet, or through
    // the active remote network interface.
    static constexpr qint32 kFlagInternet = 16;
    static constexpr qint32 kFlagRemoteInterface = 32;

    using QObject::QObject;
    ~ObjectServer() override = default;

    // Remote-client mode; takes effect at the next Open.
    virtual bool remoteFlag() const = 0;
    virtual void setRemoteFlag(bool remote) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool SingleUserMode() const = 0;
    virtual void setSingleUserMode(bool on) = 0;
    virtual qint32 Flags() const = 0;
    virtual void setFlags(qint32 flags) = 0;

    // Network interfaces of this machine, "Internet" among them.
    virtual Ref<Collection<NetworkInterface>> NetworkInterfaces() const = 0;
    virtual Ref<NetworkInterface> ActiveRemoteNI() const = 0;
    virtual void setActiveRemoteNI(const Ref<NetworkInterface> &ni) = 0;

    // The networks that the server knows; Item(name) finds one by name.
    virtual Ref<Collection<Network>> Networks() const = 0;
    // Component applications registered with the server itself.
    virtual Ref<ComponentAppCollection> componentApps() const = 0;

    // The server's version text, and its own about box.
    virtual QString Version() const = 0;
    virtual void AboutBox() = 0;

Q_SIGNALS:
    // A variable with a nonzero update tag changed; `value` is its formatted text.
    void variableUpdated(qint32 tag, const QString &value);
    // An input of a device with an input-write tag was written.
    void inputWritten(const InputWrite &write);
    // The parameterless notification: something in the open system changed.
    void systemChanged();
};
