#pragma once

#include "Clock.h"
#include "NetworkStore.h"
#include "ObjectServer.h"
#include "SimObjectServer.h"

#include <QDir>
#include <QString>

#include <memory>

// A demo network in a folder of its own, served by a simulated object server on a
// virtual clock: RZT1 and QX1 online, RZT2 soft offline, QX2 not commissioned.
class NetsimFixture
{
public:
    explicit NetsimFixture(const QString &name);
    ~NetsimFixture();

    // A second server on the same folder, as another process would have.
    std::unique_ptr<ObjectServer> newServer() const;
    // Opens control, network "Demo" and its first system.
    void open(ObjectServer &server, Ref<Network> &network, Ref<NetSystem> &system) const;

    Ref<AppDevice> device(const QString &name) const;
    Ref<FendixObject> block(const QString &deviceName) const;
    // The drive variable by the family rule: the block's own collection on RZT, the
    // device interface's on QX.
    Ref<NetworkVariable> driveVariable(const QString &deviceName, const QString &name) const;
    // Lets the clock run (drives answer, ramps move, notifications arrive).
    void run(int milliseconds) { clock.advance(quint32(milliseconds)); }

    QString folder;
    VirtualClock clock;
    ScopedClock scopedClock{clock};
    std::unique_ptr<ObjectServer> server;
    Ref<Network> network;
    Ref<NetSystem> system;
};

// A simulated server on `folder` (default options) with its control, the network
// "Demo" and that network's first system open.
struct OpenDemo
{
    std::unique_ptr<ObjectServer> server;
    Ref<Network> network;
    Ref<NetSystem> system;
};
OpenDemo openDemo(const QString &folder);
// Opens the control of `server`, its network "Demo" and that network's first system.
void openDemoOn(ObjectServer &server, Ref<Network> &network, Ref<NetSystem> &system);

// The same lookup on the system of any server: the drives as that server runs them.
Ref<NetworkVariable> driveVariableOn(const Ref<NetSystem> &system, const QString &deviceName,
                                     const QString &name);

// The sixteen fields of a bit word ("0,1,...") as a number, bit 0 first.
quint16 bitsOf(const QString &word);
