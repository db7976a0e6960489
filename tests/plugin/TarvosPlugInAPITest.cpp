/*
 * Drives the plug-in's automation object through its public calls and checks error numbers, call
 * order and shared state. The base fixture builds a PlugInClass from recording callbacks and a
 * fake window set, so the path of a command can be read from counters and lists. Objects made by
 * create() share one PlugInState, which lets a test set one director's calls against another's.
 * The derived fixtures add the fake server's call log and a varying interface name. For a served
 * command to reach routing, a test must first add a network to the fake control and put its name
 * on the object.
 */
#include "TestSupport.h"

#include "CommandTable.h"
#include "FakePlatform.h"
#include "PlugInErrors.h"
#include "PlugInState.h"
#include "Prompt.h"
#include "TarvosPlugInAPI.h"

#include <gtest/gtest.h>

#include <QScreen>

#include <functional>
#include <limits>
#include <optional>

namespace {

// Expected in two roles: as the source of the errors the plug-in raises itself, and as the
// object's own Name().
const QString kSource = QStringLiteral("Brontell Variable Speed Drive plug-in");

// Runs the call and returns the PlatformError it threw, or nullopt when it returned normally. Only
// PlatformError is caught, so any other exception escapes to the test framework instead of passing
// for an expected refusal.
template <typename Call> std::optional<PlatformError> failureOf(Call &&call)
{
    try {
        call();
    } catch (const PlatformError &error) {
        return error;
    }
    return std::nullopt;
}

class PlugInObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The table is reached without an object and would keep its contents from one test to the
        // next in the same process. Emptying it here lets isFilled() show that create() did the
        // filling.
        CommandTable::clearForTest();
        Prompt::setCurrent(&prompt);
        PlugInCalls calls;
        calls.registerCommands = [this] { ++registrations; };
        // Only records the name. Resolution is played by the next hook, which ignores its slot and
        // returns whatever the test placed in resolved.
        calls.splitObjectPath = [this](const QString &name) { splitNames.append(name); };
        calls.resolveObject = [this](qint16) { return resolved; };
        // A preset failure wins over the null check, and a slot is recorded only when neither one
        // throws. The size of routedSlots therefore counts the commands that were routed to the
        // end.
        calls.routeCommand = [this](qint16 slot, const Ref<PlatformObject> &object) {
            if (routeFailure)
                throw *routeFailure;
            if (!object)
                throw PlugInErrors::raise(PlugInErrors::ObjectNotFound,
                                          PlugInErrors::objectNotFoundText());
            routedSlots.append(slot);
        };
        calls.endPlugIn = [this] { ++ends; };
        calls.processEvents = [this] {
            ++pumps;
            // The hook is emptied before it runs, so a command sent from inside it can pump again
            // without entering the hook a second time.
            if (onPump)
                std::exchange(onPump, nullptr)();
        };
        plugInClass = std::make_unique<PlugInClass>(state, windows, calls);
    }
    // The prompt is a member of the fixture, so the global pointer to it has to go before the
    // member is destroyed.
    void TearDown() override { Prompt::setCurrent(nullptr); }

    // Tests hold the result as a local, so it is released before TearDown while the hooks and the
    // state are still alive. That release lowers the director count and may run endPlugIn.
    std::unique_ptr<TarvosPlugInAPI> create()
    {
        return std::make_unique<TarvosPlugInAPI>(*plugInClass);
    }

    PlugInState state;
    FakeWindows windows;
    ScriptedPrompt prompt;
    // Declared after state and windows, from which it is built, so it is destroyed before them.
    std::unique_ptr<PlugInClass> plugInClass;
    // Null unless a test sets it, and a null object makes the route hook raise "Object not found".
    Ref<PlatformObject> resolved;
    std::optional<PlatformError> routeFailure;
    std::function<void()> onPump;
    QStringList splitNames;
    QList<qint16> routedSlots;
    int registrations = 0;
    int ends = 0;
    int pumps = 0;
};

// Walks the three refusals in the order a command meets them: unknown command, known command with
// the wrong object class, served pair without an object. Commands 0 and 12 stop at the first, 13
// with class 7 at the second, and 13 with class 28 gets through to the route hook, where the null
// object gives 20005.
TEST_F(PlugInObjectTest, UnservedCommandsAreAnsweredFromTheTable)
{
    struct Case
    {
        qint32 commandId;
        qint16 objectClassId;
        qint32 number;
        QString description;
    };
    const Case cases[] = {
        {0, 0, 20003, QStringLiteral("Command not supported")},
        {12, 28, 20003, QStringLiteral("Command not supported")},
        {13, 7, 20004, QStringLiteral("Object type not supported for this command")},
        {13, 28, 20005, QStringLiteral("Object not found")},
    };
    // The paths below begin with this same name, so the served pair is not turned away for
    // belonging to another network.
    windows.control.addNetwork(QStringLiteral("Sub"));
    auto api = create();
    api->setNetworkName(QStringLiteral("Sub"));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.commandId << "," << c.objectClassId);
        windows.progress.clear();
        pumps = 0;
        // The path differs by command, as in "Sub/Dev 12" and "Sub/Dev 13", so the check on
        // sCurrentObjectPath shows that even a refused command records its own path.
        const QString path = QStringLiteral("Sub/Dev %1").arg(c.commandId);
        const auto error = failureOf([&] { api->SendCommand(c.commandId, c.objectClassId, path); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->number(), c.number);
        EXPECT_EQ(error->description(), c.description);
        EXPECT_EQ(error->source(), kSource);
        EXPECT_EQ(state.sCurrentObjectPath, path);
        EXPECT_EQ(windows.progress,
                  QStringList({QStringLiteral("show"), QStringLiteral("Initializing plug-in . . ."),
                               QStringLiteral("close")}));
        // The number of pumps is the same whether the command is refused by the table or fails in
        // routing. Pending calls can therefore run during either kind.
        EXPECT_EQ(pumps, 3);
    }
    // Only the served pair reaches the path resolver.
    EXPECT_EQ(splitNames, QStringList{QStringLiteral("Sub/Dev 13")});
    EXPECT_EQ(registrations, 0);
}

TEST_F(PlugInObjectTest, ConfigureRoutesTheResolvedObjectThroughSlotZero)
{
    windows.control.addNetwork(QStringLiteral("Sub"));
    auto api = create();
    api->setNetworkName(QStringLiteral("Sub"));
    // The route hook tests this only for null, so the name it carries has no effect on the result.
    resolved = std::make_shared<FakeObjectServer::Interface>(QStringLiteral("Block"));
    api->SendCommand(13, 28, QStringLiteral("Sub/Dev/Block"));
    EXPECT_EQ(routedSlots, QList<qint16>{0});
    EXPECT_FALSE(windows.progressShown);
}

TEST_F(PlugInObjectTest, RegisterRunsRegistrationWhateverTheClassAndPath)
{
    auto api = create();
    // Without a network of its own the object registers nothing, and says so.
    const auto error = failureOf([&] { api->SendCommand(50, 28, QStringLiteral("x")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number(), 20006);
    EXPECT_TRUE(error->description().startsWith(QStringLiteral("No network is open")));
    EXPECT_EQ(registrations, 0);
    EXPECT_FALSE(windows.progressShown);

    windows.control.addNetwork(QStringLiteral("Plant"));
    api->setNetworkName(QStringLiteral("Plant"));
    // Drops what the refused attempt recorded, so the list compared below belongs to the second
    // command alone.
    windows.progress.clear();
    // Class 99 and a path that names nothing are both accepted here, and the empty splitNames
    // shows that the path never went to the resolver.
    api->SendCommand(50, 99, QStringLiteral("no such thing"));
    EXPECT_EQ(registrations, 1);
    EXPECT_TRUE(splitNames.isEmpty());
    EXPECT_EQ(windows.progress,
              QStringList({QStringLiteral("show"), QStringLiteral("Registering plug-in . . ."),
                           QStringLiteral("close")}));
}

TEST_F(PlugInObjectTest, RouteFailuresReachTheCallerAfterTheProgressWindowCloses)
{
    windows.control.addNetwork(QStringLiteral("a"));
    auto api = create();
    api->setNetworkName(QStringLiteral("a"));
    resolved = std::make_shared<FakeObjectServer::Interface>(QStringLiteral("Block"));
    // Number, text and source all differ from the plug-in's own errors, so a wrapper that replaced
    // any of them with its own, such as kSource, would be noticed.
    routeFailure = PlatformError(4007, QStringLiteral("Device unreachable"), QStringLiteral("OS"));
    // The path is the bare network name with no object part, and it still passes the network check
    // and arrives at routing.
    const auto error = failureOf([&] { api->SendCommand(13, 28, QStringLiteral("a")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number(), 4007);
    EXPECT_EQ(error->source(), QStringLiteral("OS"));
    EXPECT_EQ(error->description(), QStringLiteral("Device unreachable"));
    EXPECT_EQ(windows.progress.last(), QStringLiteral("close"));
    EXPECT_FALSE(windows.progressShown);
}

// The first pump of the outer command runs a whole inner command, which records its own path and
// shows and closes the progress window, and then releases a third object. The outer command must
// still end with its own error, its own path in the shared state and the window closed.
TEST_F(PlugInObjectTest, CallsRunningWhileACommandPumpsDoNotDisturbIt)
{
    auto outer = create();
    auto inner = create();
    auto released = create();
    // A second director's command and a third one's release arrive while the first
    // command lets pending calls run.
    onPump = [&] {
        EXPECT_TRUE(failureOf([&] { inner->SendCommand(0, 0, QStringLiteral("inner")); }));
        released.reset();
    };
    const auto error = failureOf([&] { outer->SendCommand(12, 28, QStringLiteral("outer")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number(), 20003);
    // Three objects were created and one was released inside the pump, so the count must have
    // followed the release at once.
    EXPECT_EQ(state.iDirectorCount, 2);
    EXPECT_EQ(state.sCurrentObjectPath, QStringLiteral("outer"));
    EXPECT_FALSE(windows.progressShown);
}

TEST_F(PlugInObjectTest, ObjectsAreCountedAndTheLastReleaseEndsOnlyWithTheWindowHidden)
{
    auto first = create();
    EXPECT_TRUE(CommandTable::isFilled());
    // The first object loads the window without showing it and points the shared state at the
    // control in it. The second one finds this done, so the load count stays at 1 and only the
    // director count rises.
    EXPECT_EQ(windows.loads, 1);
    EXPECT_FALSE(windows.window->isVisible());
    EXPECT_EQ(state.oObjectServer.data(), &windows.control);
    auto second = create();
    EXPECT_EQ(state.iDirectorCount, 2);
    EXPECT_EQ(windows.loads, 1);

    first.reset();
    EXPECT_EQ(state.iDirectorCount, 1);
    EXPECT_EQ(ends, 0);
    second.reset();
    EXPECT_EQ(state.iDirectorCount, 0);
    EXPECT_EQ(ends, 1);

    // A shown window keeps the plug-in after the last release.
    auto third = create();
    third->setVisible(true);
    third.reset();
    EXPECT_EQ(state.iDirectorCount, 0);
    // Still the 1 left by the second object's release, so the third release added nothing.
    EXPECT_EQ(ends, 1);
}

// Every call here is static, so the values and the refusal need neither a director object nor an
// open network.
TEST_F(PlugInObjectTest, ReadOnlyPropertiesRefuseWrites)
{
    const auto error = failureOf([] { TarvosPlugInAPI::writeReadOnly(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number(), 20002);
    EXPECT_EQ(error->description(), QStringLiteral("Attempt to write to read-only property"));
    EXPECT_EQ(error->source(), kSource);
    EXPECT_EQ(TarvosPlugInAPI::Name(), kSource);
    EXPECT_EQ(TarvosPlugInAPI::ManufacturerID(), QStringLiteral("0"));
    EXPECT_EQ(TarvosPlugInAPI::ManufacturerName(), QStringLiteral("Vorlan"));
    EXPECT_EQ(TarvosPlugInAPI::DrosselVersion(), QStringLiteral("2.0"));
    EXPECT_EQ(TarvosPlugInAPI::Version(), QStringLiteral("1.3"));
}

TEST_F(PlugInObjectTest, GeometryPutsPlaceAndSizeEvenAHiddenWindow)
{
    auto api = create();
    api->setLeft(40);
    api->setTop(60);
    api->setWidth(500);
    api->setHeight(350);
    EXPECT_EQ(api->Left(), 40);
    EXPECT_EQ(api->Top(), 60);
    EXPECT_EQ(api->Width(), 500);
    EXPECT_EQ(api->Height(), 350);
    // Showing must not place or size the window anew: the four values put while it was hidden have
    // to read back unchanged.
    api->setVisible(true);
    EXPECT_TRUE(api->Visible());
    EXPECT_EQ(api->Left(), 40);
    EXPECT_EQ(api->Top(), 60);
    EXPECT_EQ(api->Width(), 500);
    EXPECT_EQ(api->Height(), 350);
}

// The width is put while the window is hidden, survives a first show in the minimized state and is
// read only after restoring. It must therefore be held as the normal size and not be lost to the
// minimized one.
TEST_F(PlugInObjectTest, ASizeSetBeforeAMinimizedShowHoldsOnceRestored)
{
    auto api = create();
    api->setWidth(450);
    EXPECT_TRUE(failureOf([&] { api->setMinimized(true); }));
    api->setVisible(true);
    EXPECT_TRUE(api->Minimized());
    api->setMinimized(false);
    EXPECT_EQ(api->Width(), 450);
}

TEST_F(PlugInObjectTest, GeometryIsRefusedWhileMaximizedOrMinimized)
{
    auto api = create();
    api->setVisible(true);
    api->setLeft(10);
    for (const Qt::WindowState refused : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        // The state is set on the window itself, so this rule is tested apart from the object's
        // own Minimized property.
        windows.window->setWindowState(refused);
        const auto error = failureOf([&] { api->setLeft(200); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->number(), 20006);
        EXPECT_EQ(error->description(),
                  QStringLiteral("Plug-in can't be moved or sized while minimized or maximized"));
        EXPECT_TRUE(failureOf([&] { api->setWidth(123); }));
        // A refused put must not restore the window first in order to apply the value.
        EXPECT_EQ(windows.window->windowState(), refused);
    }
    windows.window->setWindowState(Qt::WindowNoState);
    // Left is still the 10 from before the loop, so the refused 200 was not kept for later either.
    EXPECT_EQ(api->Left(), 10);
    api->setLeft(200);
    EXPECT_EQ(api->Left(), 200);
}

// Position and size follow different rules. Left and Top are taken from -32768 to 32767 and
// refused one step outside, while a negative size is refused and a size too large is cut to the
// desktop. The same table runs hidden and shown, since the rules must not depend on visibility.
TEST_F(PlugInObjectTest, ExtremeGeometryIsRefusedOrHeldToTheDesktop)
{
    using Put = void (TarvosPlugInAPI::*)(qint32);
    using Get = qint32 (TarvosPlugInAPI::*)() const;
    // Read back as the virtual desktop plus the window's frame.
    constexpr qint32 kHeld = -1;
    struct Case
    {
        const char *name;
        Put put;
        Get get;
        qint32 value;
        // What reads back; nullopt: refused with 380 and nothing changed.
        std::optional<qint32> readBack;
    };
    auto api = create();
    QWidget &window = windows.driveWindow();
    const QSize desktop = window.screen()->virtualSize();
    // Width and Height read back with the frame included, while the limit applies to the area
    // inside it. With a desktop 1920 wide and frame borders totalling 8, a held width reads 1928.
    const auto held = [&](Get get) {
        // Measured again on each call, because the frame of a window can differ before and after
        // it is shown.
        const QSize frame = window.frameGeometry().size() - window.size();
        return get == &TarvosPlugInAPI::Width ? desktop.width() + frame.width()
                                              : desktop.height() + frame.height();
    };
    constexpr qint32 kMin = std::numeric_limits<qint32>::min();
    constexpr qint32 kMax = std::numeric_limits<qint32>::max();
    const Case cases[] = {
        {"Height", &TarvosPlugInAPI::setHeight, &TarvosPlugInAPI::Height, kMin, std::nullopt},
        {"Height", &TarvosPlugInAPI::setHeight, &TarvosPlugInAPI::Height, -1, std::nullopt},
        {"Width", &TarvosPlugInAPI::setWidth, &TarvosPlugInAPI::Width, -2, std::nullopt},
        {"Height", &TarvosPlugInAPI::setHeight, &TarvosPlugInAPI::Height, kMax, kHeld},
        {"Height", &TarvosPlugInAPI::setHeight, &TarvosPlugInAPI::Height, 1000000, kHeld},
        {"Width", &TarvosPlugInAPI::setWidth, &TarvosPlugInAPI::Width, kMax, kHeld},
        {"Width", &TarvosPlugInAPI::setWidth, &TarvosPlugInAPI::Width, 321, 321},
        {"Left", &TarvosPlugInAPI::setLeft, &TarvosPlugInAPI::Left, kMin, std::nullopt},
        {"Left", &TarvosPlugInAPI::setLeft, &TarvosPlugInAPI::Left, -32769, std::nullopt},
        {"Left", &TarvosPlugInAPI::setLeft, &TarvosPlugInAPI::Left, -32768, -32768},
        {"Top", &TarvosPlugInAPI::setTop, &TarvosPlugInAPI::Top, 32768, std::nullopt},
        {"Top", &TarvosPlugInAPI::setTop, &TarvosPlugInAPI::Top, kMax, std::nullopt},
        {"Top", &TarvosPlugInAPI::setTop, &TarvosPlugInAPI::Top, 32767, 32767},
    };
    for (const bool visible : {false, true}) {
        api->setVisible(visible);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.value << " visible " << visible);
            // Taken before each put, so a refused value can be shown to have moved or sized
            // nothing.
            const QRect before = window.frameGeometry();
            const auto error = failureOf([&] { ((*api).*c.put)(c.value); });
            if (c.readBack) {
                EXPECT_FALSE(error);
                EXPECT_EQ(((*api).*c.get)(), *c.readBack == kHeld ? held(c.get) : *c.readBack);
            } else {
                ASSERT_TRUE(error);
                EXPECT_EQ(error->number(), 380);
                EXPECT_EQ(error->description(), QStringLiteral("Invalid property value"));
                EXPECT_EQ(error->source(), kSource);
                EXPECT_EQ(window.frameGeometry(), before);
            }
        }
        // The last accepted positions were Left -32768 and Top 32767. Both go back to 0 so that
        // the next pass starts with the window on the desktop.
        api->setLeft(0);
        api->setTop(0);
    }

    // A size held while hidden stays within the desktop when the window shows.
    api->setVisible(false);
    api->setWidth(kMax);
    api->setHeight(kMax);
    api->setVisible(true);
    // Only an upper bound is checked, as the window system may give a shown window less than it
    // asked for.
    EXPECT_LE(api->Width(), held(&TarvosPlugInAPI::Width));
    EXPECT_LE(api->Height(), held(&TarvosPlugInAPI::Height));
}

TEST_F(PlugInObjectTest, MinimizeRule)
{
    auto api = create();
    api->setVisible(true);
    api->setMinimized(true);
    EXPECT_TRUE(api->Minimized());
    api->setMinimized(false);
    EXPECT_FALSE(api->Minimized());
    // Clearing Minimized leads to the plain state, with no other state flag left on the window.
    EXPECT_EQ(windows.window->windowState(), Qt::WindowNoState);

    windows.window->setWindowState(Qt::WindowMaximized);
    // Maximized is a state of its own and must not read as minimized.
    EXPECT_FALSE(api->Minimized());

    // On a hidden window the state is set all the same and the put fails.
    api->setVisible(false);
    const auto error = failureOf([&] { api->setMinimized(true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number(), 20006);
    EXPECT_EQ(error->description(),
              QStringLiteral("Can not modify the minimzed property when invisble. The property "
                             "will be applied the next time the plug-in is made visible"));
    EXPECT_TRUE(api->Minimized());
}

class NetworkConnectionTest : public PlugInObjectTest
{
protected:
    FakeObjectServer &control() { return windows.control; }
    // Empties the log as it returns it, so each check sees only the calls made since the last one.
    QStringList takeCalls() { return std::exchange(control().log.calls, {}); }
};

// A first put of the name opens three things in turn: the server, the network and a system on it.
// The exact list also fixes the smaller steps, with singleUser written before the server opens and
// numeric only after the system has opened.
TEST_F(NetworkConnectionTest, LocalOpenRunsTheStepsInOrder)
{
    control().addNetwork(QStringLiteral("Plant"));
    auto api = create();
    api->setNetworkName(QStringLiteral("Plant"));
    EXPECT_EQ(takeCalls(),
              QStringList({QStringLiteral("singleUser=0"), QStringLiteral("Open"),
                           QStringLiteral("networks.Item(Plant)"),
                           QStringLiteral("network.Open(Plant)"), QStringLiteral("systems.Item(1)"),
                           QStringLiteral("system.Open"), QStringLiteral("system.numeric=200")}));
    EXPECT_EQ(api->networkName(), QStringLiteral("Plant"));
    EXPECT_TRUE(state.bServerOpen);
    EXPECT_TRUE(state.bNetworkOpen);
    EXPECT_TRUE(state.oSystem);
    // One busy period covers the whole open, and the depth of 0 shows that its start and end are
    // paired.
    EXPECT_EQ(prompt.busyCount, 1);
    EXPECT_EQ(prompt.busyDepth, 0);
}

TEST_F(NetworkConnectionTest, SameNameOpensOnceAnotherLetterCaseOpensAgain)
{
    control().addNetwork(QStringLiteral("Plant"));
    control().addNetwork(QStringLiteral("PLANT"));
    auto api = create();
    api->setNetworkName(QStringLiteral("Plant"));
    api->setNetworkName(QStringLiteral("Plant"));
    EXPECT_EQ(control().log.count(QStringLiteral("network.Open(Plant)")), 1);
    // The second put of the same name still enters a busy period, although it opens nothing.
    EXPECT_EQ(prompt.busyCount, 2);
    EXPECT_EQ(prompt.busyDepth, 0);

    // Names are compared with their letter case, so this counts as another network and not as a
    // repeat.
    api->setNetworkName(QStringLiteral("PLANT"));
    EXPECT_EQ(control().log.count(QStringLiteral("network.Open(PLANT)")), 1);
    EXPECT_EQ(api->networkName(), QStringLiteral("PLANT"));
    // The server was opened once; the earlier network is not closed.
    EXPECT_EQ(control().log.count(QStringLiteral("Open")), 1);
    EXPECT_EQ(control().log.count(QStringLiteral("network.Close")), 0);
}

TEST_F(NetworkConnectionTest, FailedOpenEmptiesTheNameAndTheNextPutTriesAgain)
{
    control().addNetwork(QStringLiteral("Plant"));
    auto api = create();
    api->setNetworkName(QStringLiteral("Plant"));
    const auto error = failureOf([&] { api->setNetworkName(QStringLiteral("Missing")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number(), 20006);
    EXPECT_EQ(error->description(), QStringLiteral("Cannot open the network Missing"));
    EXPECT_EQ(error->source(), kSource);
    EXPECT_EQ(api->networkName(), QString());
    EXPECT_FALSE(state.bNetworkOpen);
    // Only the network part is undone by the failure. The server stays open for the next attempt.
    EXPECT_TRUE(state.bServerOpen);
    // The busy period has to end on the failing path too, where the open leaves by exception.
    EXPECT_EQ(prompt.busyDepth, 0);

    // The same name as before is no longer taken as open.
    takeCalls();
    // Had the failure left "Plant" in place as the current name, this put would be taken for a
    // repeat and open nothing.
    api->setNetworkName(QStringLiteral("Plant"));
    EXPECT_EQ(control().log.count(QStringLiteral("network.Open(Plant)")), 1);
    EXPECT_EQ(api->networkName(), QStringLiteral("Plant"));

    // A refusing system open fails the same way.
    control().addNetwork(QStringLiteral("Other"));
    // The network itself can be found here, so the failure comes from a later step than with
    // "Missing".
    control().log.failing.append(QStringLiteral("system.Open"));
    EXPECT_TRUE(failureOf([&] { api->setNetworkName(QStringLiteral("Other")); }));
    EXPECT_EQ(api->networkName(), QString());
}

// Each object keeps its own network name, while sCurrentNetwork and the open network are shared by
// all of them. A command therefore checks its path against its object's name and, when another
// object has moved the shared network, opens its own again before routing. The resolved object is
// set throughout, so a 20005 here comes from the path check and not from the route hook.
TEST_F(NetworkConnectionTest, ACommandActsOnlyOnTheNetworkItsObjectOpened)
{
    control().addNetwork(QStringLiteral("Plant"));
    control().addNetwork(QStringLiteral("Plant2"));
    resolved = std::make_shared<FakeObjectServer::Interface>(QStringLiteral("Block"));
    auto first = create();
    auto second = create();
    first->setNetworkName(QStringLiteral("Plant"));
    second->setNetworkName(QStringLiteral("Plant2"));
    EXPECT_EQ(first->networkName(), QStringLiteral("Plant"));

    // The other object moved the process to its network: this one's command moves it
    // back before its path is resolved.
    takeCalls();
    EXPECT_FALSE(
        failureOf([&] { first->SendCommand(13, 28, QStringLiteral("Plant/Sys/Sub/Dev/Block")); }));
    EXPECT_EQ(routedSlots.size(), 1);
    EXPECT_EQ(state.sCurrentNetwork, QStringLiteral("Plant"));
    EXPECT_EQ(control().log.count(QStringLiteral("network.Open(Plant)")), 1);
    EXPECT_FALSE(failureOf(
        [&] { second->SendCommand(13, 28, QStringLiteral("Plant2/Sys/Sub/Dev/Block")); }));
    EXPECT_EQ(routedSlots.size(), 2);
    EXPECT_EQ(state.sCurrentNetwork, QStringLiteral("Plant2"));

    // Another network's path, in any spelling, finds nothing and opens nothing.
    takeCalls();
    // The first part of the path must equal the object's network name exactly. Another name,
    // another letter case, a leading blank, a missing network part and a leading slash each break
    // that.
    for (const QString &path :
         {QStringLiteral("Plant2/Sys/Sub/Dev/Block"), QStringLiteral("plant/Sys/Sub/Dev/Block"),
          QStringLiteral(" Plant/Sys/Sub/Dev/Block"), QStringLiteral("Sub/Dev/Block"),
          QStringLiteral("/Plant/Sys/Sub/Dev/Block")}) {
        SCOPED_TRACE(path.toStdString());
        const auto error = failureOf([&] { first->SendCommand(13, 28, path); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->number(), 20005);
        EXPECT_EQ(error->description(), QStringLiteral("Object not found"));
    }
    // The shared network is still Plant2 at this point, so an empty log shows that the path is
    // checked before any move back to Plant.
    EXPECT_TRUE(takeCalls().isEmpty());
    EXPECT_EQ(routedSlots.size(), 2);

    // After a failed open this object has no network: its old one is not used.
    EXPECT_TRUE(failureOf([&] { first->setNetworkName(QStringLiteral("Missing")); }));
    EXPECT_EQ(first->networkName(), QString());
    takeCalls();
    EXPECT_TRUE(failureOf([&] { first->SendCommand(13, 28, QStringLiteral("Plant/S/Sub/D/B")); }));
    EXPECT_EQ(control().log.count(QStringLiteral("network.Open(Plant)")), 0);
    // The first object's failed open leaves the second one's name alone, and the command after it
    // still reaches routing.
    EXPECT_EQ(second->networkName(), QStringLiteral("Plant2"));
    EXPECT_FALSE(failureOf(
        [&] { second->SendCommand(13, 28, QStringLiteral("Plant2/Sys/Sub/Dev/Block")); }));
    EXPECT_EQ(routedSlots.size(), 3);

    // Its network gone while another object's was current: the director is told it cannot
    // be opened (not that its object is unknown), and a later command tries again.
    auto third = create();
    third->setNetworkName(QStringLiteral("Plant"));
    // Makes Plant2 the shared network, so the third object's next command has to open Plant again
    // instead of finding it current.
    EXPECT_FALSE(failureOf(
        [&] { second->SendCommand(13, 28, QStringLiteral("Plant2/Sys/Sub/Dev/Block")); }));
    auto &networks = control().networks->items;
    // Plant was added first, so it is at the front. The entry is kept to be put back for the
    // retry.
    const auto plant = networks.front();
    networks.erase(networks.begin());
    const auto gone =
        failureOf([&] { third->SendCommand(13, 28, QStringLiteral("Plant/Sys/Sub/Dev/Block")); });
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->number(), 20006) << gone->description().toStdString();
    // A failed put of the name empties it, but a failed reopening during a command keeps it. That
    // is what allows the later command to try again.
    EXPECT_EQ(third->networkName(), QStringLiteral("Plant"));
    networks.insert(networks.begin(), plant);
    EXPECT_FALSE(
        failureOf([&] { third->SendCommand(13, 28, QStringLiteral("Plant/Sys/Sub/Dev/Block")); }));
    // Three routed before, one more from the second object and one from the retry; the failed
    // command added none.
    EXPECT_EQ(routedSlots.size(), 5);
}

// One interface name with the complete flag value expected afterwards, and whether the name should
// take the Internet path instead of selecting an interface.
struct RemoteCase
{
    const char *interfaceName;
    qint32 flags;
    bool internet;
};

class RemoteInterfaceTest : public NetworkConnectionTest,
                            public ::testing::WithParamInterface<RemoteCase>
{
};

// "Internet" is compared as exact text: any other name is an ordinary interface.
TEST_P(RemoteInterfaceTest, SetsItsFlagBitAndConnection)
{
    const RemoteCase &c = GetParam();
    const QString interfaceName = QString::fromLatin1(c.interfaceName);
    // The control starts in remote mode, which the flag bits depend on; a control that starts
    // local does not get them written.
    control().remote = true;
    control().flags = 0xFF;
    control().addNetwork(QStringLiteral("Plant"));
    // An interface spelled in lower case exists, so "internet" can be selected like any other and
    // is not refused as missing.
    control().addInterface(QStringLiteral("internet"));
    control().addInterface(QStringLiteral("LON1"));
    auto api = create();
    api->setNetworkInterfaceName(interfaceName);
    api->setNetworkName(QStringLiteral("Plant"));
    EXPECT_EQ(control().flags, c.flags);
    const QStringList calls = control().log.calls;
    EXPECT_EQ(calls.contains(QStringLiteral("activeNI=") + interfaceName), !c.internet);
    EXPECT_EQ(calls.contains(QStringLiteral("system.grouping=1")), c.internet);
    if (c.internet) {
        // The three calls must stand directly one after another: the value is written while
        // grouping is on, and grouping is switched off again at once.
        const qsizetype on = calls.indexOf(QStringLiteral("system.grouping=1"));
        EXPECT_EQ(calls.mid(on, 3), QStringList({QStringLiteral("system.grouping=1"),
                                                 QStringLiteral("system.second=0"),
                                                 QStringLiteral("system.grouping=0")}));
    }
}

// Starting from 0xFF shows that only the two bits in 48 are replaced: 255 without 48 is 207,
// giving 223 with 16 set and 239 with 32 set.
INSTANTIATE_TEST_SUITE_P(Interfaces, RemoteInterfaceTest,
                         ::testing::Values(RemoteCase{"Internet", (0xFF & ~48) | 16, true},
                                           RemoteCase{"internet", (0xFF & ~48) | 32, false},
                                           RemoteCase{"LON1", (0xFF & ~48) | 32, false}));

TEST_F(NetworkConnectionTest, AnInterfaceOnALocalControlSwitchesItToRemote)
{
    // The control starts open in local mode, so the switch has to close it, change the mode and
    // open it again before an interface can be looked up.
    control().open = true;
    control().addNetwork(QStringLiteral("Plant"));
    control().addInterface(QStringLiteral("LON1"));
    auto api = create();
    api->setNetworkInterfaceName(QStringLiteral("LON1"));
    api->setNetworkName(QStringLiteral("Plant"));
    const QStringList calls = control().log.calls;
    EXPECT_EQ(calls.mid(0, 6), QStringList({QStringLiteral("Close"), QStringLiteral("remote=1"),
                                            QStringLiteral("singleUser=0"), QStringLiteral("Open"),
                                            QStringLiteral("interfaces.Item(LON1)"),
                                            QStringLiteral("activeNI=LON1")}));
    // The flag bits follow the remote mode the control had before.
    EXPECT_EQ(control().log.count(QStringLiteral("flags=32")), 0);
    EXPECT_TRUE(api->Remote());
}

// The mode is changed between Close and Open when the control is open. On a closed control only
// the mode is written, nothing is opened, and the shared flag ends up false.
TEST_F(NetworkConnectionTest, SetRemoteReopensAnOpenControl)
{
    auto api = create();
    control().open = true;
    api->setNetworkInterfaceName(QStringLiteral("Internet"));
    api->setRemote(true);
    EXPECT_EQ(takeCalls(), QStringList({QStringLiteral("Close"), QStringLiteral("flags=16"),
                                        QStringLiteral("remote=1"), QStringLiteral("Open")}));
    EXPECT_TRUE(state.bServerOpen);

    control().open = false;
    api->setNetworkInterfaceName(QString());
    api->setRemote(false);
    EXPECT_EQ(takeCalls(), QStringList{QStringLiteral("remote=0")});
    EXPECT_FALSE(state.bServerOpen);

    // The control's own failure reaches the caller as it is.
    control().open = true;
    control().log.failing.append(QStringLiteral("Open"));
    const auto error = failureOf([&] { api->setRemote(true); });
    ASSERT_TRUE(error);
    // The number stays 4001 and is not turned into the 20006 that a failed network open gives.
    EXPECT_EQ(error->number(), 4001);
}

} // namespace
