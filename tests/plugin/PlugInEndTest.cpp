/*
 * Checks how EndPlugIn takes down a running plug-in and how RouteCommand picks the receiver of a
 * command. The fixture opens a server, network and system, points the plug-in state at them and
 * passes a callback in place of ending the process. Server calls are then read from the control's
 * log and window steps from the events copied by that callback. The routing test uses a minimal
 * block and a target that writes down what reaches it.
 */
#include "TestSupport.h"

#include "CommandRouting.h"
#include "CommandTable.h"
#include "EndPlugIn.h"
#include "FakePlatform.h"
#include "PlugInState.h"

#include <gtest/gtest.h>

namespace {

class PlugInEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Loads the window first, so that its absence after the end proves it was unloaded.
        windows.driveWindow();
        FakeObjectServer &control = windows.control;
        network = control.addNetwork(QStringLiteral("Plant"));
        network->Open();
        network->system->Open();
        control.Open();
        // The opens above were logged too; clearing them leaves just the calls EndPlugIn makes.
        control.log.calls.clear();
        state.oObjectServer = &control;
        state.oNetwork = network;
        state.oSystem = network->system;
        state.bServerOpen = true;
        state.bNetworkOpen = true;
    }

    void end()
    {
        // The callback copies the window events at the moment the process would end. A window step
        // that came later would be missing from `events` and fail the comparison.
        EndPlugIn(state, windows, [this] {
            ++processEnds;
            // The process is gone once this runs: nothing may be left to do.
            events.append(windows.events);
        });
    }

    PlugInState state;
    FakeWindows windows;
    std::shared_ptr<FakeObjectServer::Net> network;
    int processEnds = 0;
    QStringList events;
};

TEST_F(PlugInEndTest, ClosesEverythingInOrderThenEndsTheProcess)
{
    end();
    // Inner objects close before what holds them: system, network, then server.
    EXPECT_EQ(windows.control.log.calls,
              QStringList({QStringLiteral("system.Close"), QStringLiteral("network.Close"),
                           QStringLiteral("Close")}));
    EXPECT_EQ(events, QStringList({QStringLiteral("releaseDriveObjects"),
                                   QStringLiteral("unloadWindows")}));
    EXPECT_FALSE(state.oSystem);
    EXPECT_FALSE(state.oNetwork);
    EXPECT_FALSE(state.bServerOpen);
    EXPECT_FALSE(state.bNetworkOpen);
    EXPECT_FALSE(windows.window);
    EXPECT_EQ(processEnds, 1);
}

TEST_F(PlugInEndTest, FailuresOnTheWayAreIgnored)
{
    // All three closes throw, each after it was logged, so three entries show that one refusal
    // does not stop the next close.
    windows.control.log.failing = {QStringLiteral("system.Close"), QStringLiteral("network.Close"),
                                   QStringLiteral("Close")};
    end();
    EXPECT_EQ(windows.control.log.calls.size(), 3);
    // The references are dropped even though the refused objects still report themselves open.
    EXPECT_FALSE(state.oSystem);
    EXPECT_FALSE(state.oNetwork);
    EXPECT_FALSE(state.bServerOpen);
    EXPECT_EQ(processEnds, 1);
}

TEST_F(PlugInEndTest, WhatIsClosedAlreadyIsNotClosedAgain)
{
    // Closed behind the state's back: bServerOpen and bNetworkOpen still say open, so an empty log
    // shows that these flags alone do not cause a close.
    network->system->Close();
    network->Close();
    windows.control.Close();
    windows.control.log.calls.clear();
    end();
    EXPECT_TRUE(windows.control.log.calls.isEmpty());
    EXPECT_EQ(processEnds, 1);

    // With nothing opened at all, and the control gone with its window.
    PlugInState empty;
    FakeWindows noWindow;
    int ends = 0;
    EndPlugIn(empty, noWindow, [&] { ++ends; });
    EXPECT_EQ(ends, 1);
}

class FakeBlock final : public FendixObject
{
public:
    qint16 objectClass() const override { return ObjectClass::FendixObject; }
    QString name() const override { return QStringLiteral("Block"); }
    Ref<PlatformObject> Parent() const override { return nullptr; }
    Ref<PlatformObject> Owner() const override { return nullptr; }
    Ref<Collection<NetworkVariable>> NetworkVariables() const override { return nullptr; }
    Ref<Collection<ConfigProperty>> ConfigProperties() const override { return nullptr; }
    Ref<ComponentAppCollection> componentApps() const override { return nullptr; }
};

// Turns a routed call into one line, such as "block Block 13", so that receiver, object and
// command are compared together.
class RecordingTarget final : public DriveCommands
{
public:
    void ProcessDeviceCommand(const Ref<AppDevice> &, qint32 commandId) override
    {
        calls.append(QStringLiteral("device %1").arg(commandId));
    }
    void ProcessFendixObjectCommand(const Ref<FendixObject> &block, qint32 commandId) override
    {
        calls.append(QStringLiteral("block %1 %2").arg(block->name()).arg(commandId));
    }
    QStringList calls;
};

TEST(RouteCommandTest, NoObjectIsNotFoundAndABlockGoesToTheWindow)
{
    FillCommandTable();
    RecordingTarget target;
    // Caught by hand because number, description and source are all checked; without the
    // ADD_FAILURE a call that returned normally would pass.
    try {
        RouteCommand(0, nullptr, &target);
        ADD_FAILURE() << "no error";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.number(), 20005);
        EXPECT_EQ(error.description(), QStringLiteral("Object not found"));
        EXPECT_EQ(error.source(), QStringLiteral("Brontell Variable Speed Drive plug-in"));
    }

    // Slot 0 goes in and command 13 comes out: the target receives the command's number, not the
    // slot index.
    RouteCommand(0, std::make_shared<FakeBlock>(), &target);
    EXPECT_EQ(target.calls, QStringList{QStringLiteral("block Block 13")});

    // An object that is no functional block cannot take a block's command.
    EXPECT_THROW(RouteCommand(0, std::make_shared<FakeObjectServer::Interface>(QStringLiteral("x")),
                              &target),
                 PlatformError);
    // Still the one earlier entry, so the refused command never reached the target.
    EXPECT_EQ(target.calls.size(), 1);
}

} // namespace
