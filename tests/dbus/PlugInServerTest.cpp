/*
 * Runs the plug-in server and the director program as real processes on a private D-Bus and checks
 * what they answer, print and leave behind. The fixture brings up the bus, and the first object
 * created on it starts the server. From there a test either calls the object directly or runs a
 * director whose output lines and exit code it compares. The server's life is part of what is
 * tested: it must last while an object lives and end after the last release. A pid must therefore
 * be noted while the server still runs, because the bus name has no owner afterwards.
 */
#include "TestSupport.h"

#include "NetDbTool.h"
#include "NetworkStore.h"
#include "PrivateBus.h"
#include "SimObjectServer.h"

#include "PlugInNames.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTextStream>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace PlugInNames;
// The plug-in gives this one text both as the value of its Name property and as the source of its
// errors, so a change here touches both kinds of check.
const QString kSource = QStringLiteral("Brontell Variable Speed Drive plug-in");
// Limit in milliseconds for a single wait. Loops that read output start it anew with each chunk
// that arrives, so a whole test may take longer than these 20 seconds.
constexpr int kWaitMs = 20000;

// What a finished director leaves to be checked. The lines come from standard output alone, so a
// usage message on standard error does not appear in them.
struct DirectorRun
{
    int exitCode = -1;
    QStringList lines;
};

// GoogleTest builds a new fixture for each test, so no server carries over from one test to the
// next. The expected object paths ending in /1 rely on this.
class PlugInServerTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test makes calls on a bus that
    // is down.
    void SetUp() override { ASSERT_TRUE(bus.isUp()) << "no private bus"; }

    // Asks for a new object, which also starts the server if none is running, and returns the
    // object's path. It uses EXPECT because ASSERT cannot be used in a function that returns a
    // value. If the call fails, the path comes out empty and the later checks of the test fail
    // too.
    QString create()
    {
        const QDBusMessage reply = bus.createInstance();
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
        bus.notePlugIn();
        return path;
    }

    // Hands back the whole reply, so that a test can tell a normal answer from an error. The path
    // must not be used again afterwards: later calls on it get UnknownObject.
    QDBusMessage release(const QString &path)
    {
        return bus.call(path, kObjectInterface, QStringLiteral("Release"));
    }

    // Runs a director from start to end, one command per argument. A test that has to act while
    // the director is still running starts its own QProcess instead.
    DirectorRun runDirector(const QStringList &arguments)
    {
        QProcess director;
        // Without this environment the director would not look for its bus where the test has its
        // own.
        director.setProcessEnvironment(bus.environment());
        director.start(directorProgram(), arguments);
        DirectorRun run;
        // A director that hangs is killed and reaped before the QProcess goes out of scope.
        // ADD_FAILURE does not return, so the caller still gets the lines printed so far for its
        // messages.
        if (!director.waitForFinished(kWaitMs)) {
            director.kill();
            director.waitForFinished();
            ADD_FAILURE() << "the director did not finish";
        }
        run.exitCode = director.exitCode();
        // Text ending in a newline splits into one extra empty part: "a\nb\n" gives "a", "b" and
        // "", and the last is dropped. Empty output gives a single empty part, so last() is valid
        // and the list ends up empty.
        run.lines = QString::fromUtf8(director.readAllStandardOutput()).split(u'\n');
        if (run.lines.last().isEmpty())
            run.lines.removeLast();
        return run;
    }

    PrivateBus bus;
};

TEST_F(PlugInServerTest, FirstCallStartsTheServerAndUnservedCommandsGiveTheirErrors)
{
    // The name must be free at first; otherwise the check after create() would not show that the
    // call started the server.
    EXPECT_FALSE(bus.hasOwner(kService));
    const QString path = create();
    EXPECT_TRUE(path.startsWith(QStringLiteral("/Quorvex/TarvosPlugInAPI/")));
    EXPECT_TRUE(bus.hasOwner(kService));
    const qint64 pid = bus.notePlugIn();
    ASSERT_GT(pid, 0);

    // One failing command and the error it must give. The integer widths matter, since they decide
    // the D-Bus types of the arguments.
    struct Case
    {
        qint32 commandId;
        qint16 objectClassId;
        QString errorName;
        quint32 code;
        QString description;
    };
    // The command is judged first, then the class, then the name: 12 with class 28 fails as a
    // command although 13 accepts that class, 13 with class 7 fails on the class, and 13 with 28
    // gets as far as looking for a/b. The error name repeats the hex digits of the code, as in
    // X800A4E23 for 0x800A4E23.
    const Case cases[] = {
        {0, 0, QStringLiteral("Quorvex.Error.X800A4E23"), 0x800A4E23u,
         QStringLiteral("Command not supported")},
        {12, 28, QStringLiteral("Quorvex.Error.X800A4E23"), 0x800A4E23u,
         QStringLiteral("Command not supported")},
        {13, 7, QStringLiteral("Quorvex.Error.X800A4E24"), 0x800A4E24u,
         QStringLiteral("Object type not supported for this command")},
        {13, 28, QStringLiteral("Quorvex.Error.X800A4E25"), 0x800A4E25u,
         QStringLiteral("Object not found")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.commandId << "," << c.objectClassId);
        // The class goes through fromValue to stay a 16-bit number. Put straight into the list, it
        // would be promoted to int and sent as 32 bits.
        const QDBusMessage reply =
            bus.call(path, kObjectInterface, QStringLiteral("SendCommand"),
                     {c.commandId, QVariant::fromValue(c.objectClassId), QStringLiteral("a/b")});
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), c.errorName);
        EXPECT_EQ(reply.errorMessage(), c.description);
        // The object keeps its last error, so ErrorInfo must be asked on the same path and before
        // the next command. The size is asserted because at() must not be called beyond the end of
        // the list.
        const QDBusMessage info = bus.call(path, kObjectInterface, QStringLiteral("ErrorInfo"));
        ASSERT_EQ(info.arguments().size(), 3);
        EXPECT_EQ(info.arguments().at(0).toUInt(), c.code);
        EXPECT_EQ(info.arguments().at(1).toString(), kSource);
        EXPECT_EQ(info.arguments().at(2).toString(), c.description);
    }

    // The object class travels as a 16-bit number; anything else is no such method.
    const QDBusMessage wrongType = bus.call(path, kObjectInterface, QStringLiteral("SendCommand"),
                                            {13, 28, QStringLiteral("a/b")});
    // The plain 28 is an int, so the call carries the signature iis where the method takes ins.
    EXPECT_EQ(wrongType.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));

    // Register without an open network registers nothing and says so, whatever the class.
    const QDBusMessage registered = bus.call(path, kObjectInterface, QStringLiteral("SendCommand"),
                                             {50, QVariant::fromValue(qint16(99)), QString()});
    EXPECT_EQ(registered.errorName(), QStringLiteral("Quorvex.Error.X800A4E26"));
    EXPECT_TRUE(registered.errorMessage().startsWith(QStringLiteral("No network is open")));

    // This was the only object, so its release has to end the process noted above.
    EXPECT_EQ(release(path).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
}

// Uses two objects to tell an ordinary release from the last one: after the first the same process
// must still answer, after the second it must end and give up its name.
TEST_F(PlugInServerTest, TheServerStaysWhileAnObjectLivesAndEndsWithTheLastRelease)
{
    const QString first = create();
    const QString second = create();
    const qint64 pid = bus.notePlugIn();
    EXPECT_NE(first, second);
    // The comparison is also one of order: the nodes are expected in the order of creation.
    EXPECT_EQ(bus.objectNodes(), QStringList({first, second}));

    EXPECT_EQ(release(first).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(bus.objectNodes(), QStringList{second});
    const QDBusMessage name = bus.getProperty(second, QStringLiteral("Name"));
    // A property arrives wrapped in a D-Bus variant, hence the two steps: take the QDBusVariant
    // out of the argument, then the value out of that.
    EXPECT_EQ(name.arguments().value(0).value<QDBusVariant>().variant().toString(), kSource);
    // An unchanged pid shows that the server stayed up, and was not ended and started again
    // between the calls.
    EXPECT_EQ(bus.pidOf(kService), pid);
    // A released object is gone for good.
    EXPECT_EQ(bus.getProperty(first, QStringLiteral("Name")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));

    EXPECT_EQ(release(second).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
    EXPECT_FALSE(bus.hasOwner(kService));
}

// Kills a director with SIGKILL, so that it cannot release anything itself. The plug-in has to
// drop the dead client's object on its own and keep the one that belongs to the test.
TEST_F(PlugInServerTest, ADirectorThatDiesLeavesNoObjectBehind)
{
    QProcess director;
    director.setProcessEnvironment(bus.environment());
    director.start(directorProgram(), {QStringLiteral("create"), QStringLiteral("hold")});
    QString output;
    // Output may come in pieces, so it is collected until the word is complete. The loop also ends
    // on a timeout or when the director exits, and the assertion after it then shows what was
    // printed.
    while (!output.contains(QStringLiteral("holding")) && director.waitForReadyRead(kWaitMs))
        output += QString::fromUtf8(director.readAllStandardOutput());
    ASSERT_TRUE(output.contains(QStringLiteral("holding"))) << output.toStdString();
    bus.notePlugIn();

    // This object belongs to the test's own connection. It keeps the server alive after the
    // director's death, so there is still someone to ask for the remaining nodes.
    const QString mine = create();
    ASSERT_EQ(bus.objectNodes().size(), 2);
    // The director's bus name can only be looked up from its pid while it is still connected, so
    // this comes before the kill.
    const QString directorName = bus.uniqueNameOf(director.processId());
    ASSERT_FALSE(directorName.isEmpty());

    // Watcher and spy are in place before the kill, or the signal could pass unseen.
    QDBusServiceWatcher watcher(directorName, bus.connection(),
                                QDBusServiceWatcher::WatchForUnregistration);
    QSignalSpy gone(&watcher, &QDBusServiceWatcher::serviceUnregistered);
    ::kill(pid_t(director.processId()), SIGKILL);
    director.waitForFinished(kWaitMs);
    // The signal may already have come in during waitForFinished. The count is looked at first,
    // because wait() waits for a further signal and would run into its timeout.
    ASSERT_TRUE(gone.count() > 0 || gone.wait(kWaitMs));

    // The bus told the plug-in before this call reaches it.
    EXPECT_EQ(bus.objectNodes(), QStringList{mine});
    const qint64 pid = bus.pidOf(kService);
    EXPECT_EQ(release(mine).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
}

TEST_F(PlugInServerTest, TheServerEndsWhenItsBusGoesAway)
{
    // The object is deliberately not released, so that losing the bus is the only reason for the
    // server to end.
    create();
    const qint64 pid = bus.notePlugIn();
    ASSERT_GT(pid, 0);
    bus.stopDaemon();
    EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
}

TEST_F(PlugInServerTest, PropertiesTheirTypesAndTheReadOnlyRule)
{
    const QString path = create();
    // Each of these is read, written with a string and read again: the error alone would not prove
    // that the value stayed as it was.
    const QString readOnly[] = {
        QStringLiteral("ManufacturerID"), QStringLiteral("ManufacturerName"),
        QStringLiteral("DrosselVersion"), QStringLiteral("Version"), QStringLiteral("Name")};
    for (const QString &name : readOnly) {
        SCOPED_TRACE(name.toStdString());
        const QVariant before =
            bus.getProperty(path, name).arguments().value(0).value<QDBusVariant>().variant();
        const QDBusMessage reply = bus.setProperty(path, name, QStringLiteral("changed"));
        EXPECT_EQ(reply.errorName(), QStringLiteral("Quorvex.Error.X800A4E22"));
        EXPECT_EQ(reply.errorMessage(), QStringLiteral("Attempt to write to read-only property"));
        EXPECT_EQ(bus.getProperty(path, name).arguments().value(0).value<QDBusVariant>().variant(),
                  before);
    }

    // A value of the wrong type is refused by the bus layer, not taken.
    EXPECT_EQ(bus.setProperty(path, QStringLiteral("Width"), QStringLiteral("wide")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(bus.getProperty(path, QStringLiteral("Colour")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));

    // Only the shape is checked, a map from names to variants. An error reply would fail here as
    // well, since its signature differs.
    const QDBusMessage all = bus.call(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QStringLiteral("GetAll"), {kObjectInterface});
    EXPECT_EQ(all.signature(), QStringLiteral("a{sv}"));
    release(path);
}

// A wrong command line is a usage error before any command runs.
TEST_F(PlugInServerTest, TheDirectorRefusesAWrongCommandLineAndRunsNothing)
{
    // In turn: no command, --file without its value, an unknown long option, an unknown short one,
    // and a script that does not exist. The last four also hold a valid create, so a director that
    // ran commands before checking its arguments would print a line.
    const QStringList wrong[] = {
        {},
        {QStringLiteral("create"), QStringLiteral("--file")},
        {QStringLiteral("--colour"), QStringLiteral("create")},
        {QStringLiteral("-x"), QStringLiteral("create")},
        {QStringLiteral("--file"), QStringLiteral("/nonexistent/script"), QStringLiteral("create")},
    };
    for (const QStringList &arguments : wrong) {
        const DirectorRun run = runDirector(arguments);
        // Exit code 2 is kept apart from 1, which a director gives when a command of its run has
        // failed.
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join(u'\n').toStdString();
    }
}

// Runs one long script, then a short clean run on the same bus. Together they show that a failed
// command does not stop the script but does turn the exit code from 0 into 1.
TEST_F(PlugInServerTest, TheDirectorDrivesGeometryMinimiseAndReadOnlyRules)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Minimized is set while the window is hidden: that gives an error, yet the value is kept and
    // applied by show. Left is then refused until Minimized is false again. So Left ends as 5,
    // from the last set, while Top keeps the 40 set before show.
    file.write("# geometry of the hidden window, smaller than the design, then shown\n"
               "create\n"
               "set Name Another\n"
               "get Name\n"
               "set Width 200\n"
               "set Height 300\n"
               "set Left 30\n"
               "set Top 40\n"
               "set Minimized true\n"
               "show\n"
               "get Minimized\n"
               "set Left 5\n"
               "set Minimized false\n"
               "set Left 5\n"
               "get Left\n"
               "get Top\n"
               "get Width\n"
               "get Height\n"
               "get Visible\n"
               "send 13 7 x\n"
               "error-info\n"
               "hide\n");
    // Closing writes out what is still buffered, so the director reads the whole script.
    file.close();

    const DirectorRun run = runDirector({QStringLiteral("--file"), script});
    // Compared letter by letter, so the spelling has to stay exactly as the plug-in sends it.
    const QString minimizeText =
        QStringLiteral("Can not modify the minimzed property when invisble. The property will be "
                       "applied the next time the plug-in is made visible");
    // A set, show or hide that succeeds prints nothing, so 21 commands give 13 lines. The
    // fourteenth, "released o1", comes from the director letting go of its object at the end,
    // without a release command.
    const QStringList expected = {
        QStringLiteral("created o1 /Quorvex/TarvosPlugInAPI/1"),
        QStringLiteral("error: set Name Another: code 0x800A4E22 source \"%1\" description "
                       "\"Attempt to write to read-only property\"")
            .arg(kSource),
        QStringLiteral("Name = \"%1\"").arg(kSource),
        QStringLiteral(
            "error: set Minimized true: code 0x800A4E26 source \"%1\" description \"%2\"")
            .arg(kSource, minimizeText),
        QStringLiteral("Minimized = true"),
        QStringLiteral("error: set Left 5: code 0x800A4E26 source \"%1\" description \"Plug-in "
                       "can't be moved or sized while minimized or maximized\"")
            .arg(kSource),
        QStringLiteral("Left = 5"),
        QStringLiteral("Top = 40"),
        QStringLiteral("Width = 200"),
        QStringLiteral("Height = 300"),
        QStringLiteral("Visible = true"),
        QStringLiteral("error: send 13 7 x: code 0x800A4E24 source \"%1\" description \"Object "
                       "type not supported for this command\"")
            .arg(kSource),
        QStringLiteral("code 0x800A4E24 source \"%1\" description \"Object type not supported for "
                       "this command\"")
            .arg(kSource),
        QStringLiteral("released o1"),
    };
    EXPECT_EQ(run.lines, expected);
    EXPECT_EQ(run.exitCode, 1);
    // The director let go and the window was hidden: the plug-in has ended.
    EXPECT_TRUE(waitForProcessEnd(bus.notePlugIn(), kWaitMs));

    // The path ends in /1 again because the earlier plug-in has ended and a new process starts its
    // numbering afresh.
    const DirectorRun clean =
        runDirector({QStringLiteral("create"), QStringLiteral("get Version")});
    EXPECT_EQ(clean.lines,
              QStringList({QStringLiteral("created o1 /Quorvex/TarvosPlugInAPI/1"),
                           QStringLiteral("Version = \"1.3\""), QStringLiteral("released o1")}));
    EXPECT_EQ(clean.exitCode, 0);
}

// Follows one object through setting, repeating, changing and failing to set networkName. The
// order matters, as each step depends on which network the one before left open.
TEST_F(PlugInServerTest, NetworkNameOpensASimulatedNetworkByItsExactName)
{
    // The plug-in finds the networks in the same folder: it inherits this
    // environment through the bus.
    const QString folder = networksFolder();
    QDir().mkpath(folder);
    // Two names that differ only in letter case, so a lookup that ignored case could open the
    // wrong one.
    NetworkStore::create(folder, QStringLiteral("Plant"));
    NetworkStore::create(folder, QStringLiteral("PLANT"));
    const QString path = create();
    const auto networkName = [&] {
        return bus.getProperty(path, QStringLiteral("networkName"))
            .arguments()
            .value(0)
            .value<QDBusVariant>()
            .variant()
            .toString();
    };

    EXPECT_EQ(bus.setProperty(path, QStringLiteral("networkName"), QStringLiteral("Plant")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(networkName(), QStringLiteral("Plant"));

    // With its file gone, the open network can only be set again without opening.
    const QString file = NetworkStore::fileFor(folder, QStringLiteral("Plant"));
    // The empty suffix stands for the network file itself; the other two are the names SQLite
    // gives its side files. Those need not exist, so the result of remove is not looked at.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    EXPECT_EQ(bus.setProperty(path, QStringLiteral("networkName"), QStringLiteral("Plant")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(networkName(), QStringLiteral("Plant"));

    // Another letter case is another network, opened as such.
    EXPECT_EQ(bus.setProperty(path, QStringLiteral("networkName"), QStringLiteral("PLANT")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(networkName(), QStringLiteral("PLANT"));

    const QDBusMessage failed =
        bus.setProperty(path, QStringLiteral("networkName"), QStringLiteral("Missing"));
    EXPECT_EQ(failed.errorName(), QStringLiteral("Quorvex.Error.X800A4E26"));
    EXPECT_EQ(failed.errorMessage(), QStringLiteral("Cannot open the network Missing"));
    // A failed open leaves no network open: the name is empty and does not fall back to PLANT.
    EXPECT_EQ(networkName(), QString());

    // After a failure the name that was open before is opened again.
    EXPECT_EQ(bus.setProperty(path, QStringLiteral("networkName"), QStringLiteral("PLANT")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(networkName(), QStringLiteral("PLANT"));
    release(path);
}

// Sends a command and the release of its object back to back. The command must still get its own
// answer, the release must succeed, and the process must end.
TEST_F(PlugInServerTest, ReleasingAnObjectWhileItsCommandRunsEndsCleanly)
{
    const QString path = create();
    const qint64 pid = bus.notePlugIn();
    // Both go out before either answer: the release may arrive while the command lets
    // pending calls run.
    QDBusMessage command = QDBusMessage::createMethodCall(kService, path, kObjectInterface,
                                                          QStringLiteral("SendCommand"));
    command.setArguments({13, QVariant::fromValue(qint16(28)), QStringLiteral("Sub/Device/Block")});
    // asyncCall returns without waiting for the answer, and both calls use one connection, so the
    // command is sent ahead of the release.
    QDBusPendingCall commandCall = bus.connection().asyncCall(command);
    QDBusPendingCall releaseCall = bus.connection().asyncCall(QDBusMessage::createMethodCall(
        kService, path, kObjectInterface, QStringLiteral("Release")));
    commandCall.waitForFinished();
    releaseCall.waitForFinished();
    // The ordinary "not found" error shows that the command ran to its end although its object was
    // being released.
    EXPECT_EQ(commandCall.reply().errorName(), QStringLiteral("Quorvex.Error.X800A4E25"));
    EXPECT_EQ(releaseCall.reply().type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
}

// wait-window ends when the window is hidden, and tells so; a director stopped while
// it waits says nothing of the window, which is still open.
TEST_F(PlugInServerTest, TheDirectorKeepsItsObjectUntilTheWindowIsHidden)
{
    // The two ways out of wait-window. Both run on the same bus, and each pass waits for its
    // plug-in to end, so the second starts with a new one.
    const struct
    {
        const char *ending;
        bool stopped;
    } endings[] = {{"another director hides the window", false},
                   {"the director is stopped with SIGTERM", true}};
    for (const auto &ending : endings) {
        SCOPED_TRACE(ending.ending);
        QProcess director;
        director.setProcessEnvironment(bus.environment());
        director.start(directorProgram(),
                       {QStringLiteral("create"), QStringLiteral("show"),
                        QStringLiteral("get Visible"), QStringLiteral("wait-window")});
        QString output;
        // Waiting for this line makes sure the window is shown before the test hides it or stops
        // the director. Hiding it too early would let the later show open it again.
        while (!output.contains(QStringLiteral("Visible = true")) &&
               director.waitForReadyRead(kWaitMs))
            output += QString::fromUtf8(director.readAllStandardOutput());
        ASSERT_TRUE(output.contains(QStringLiteral("Visible = true"))) << output.toStdString();
        const qint64 pid = bus.notePlugIn();
        ASSERT_EQ(bus.objectNodes().size(), 1);

        // Another director's object: it hides the one window, or keeps the plug-in
        // (whose window is shown) to be looked at after the first director has gone.
        const QString mine = create();
        if (ending.stopped)
            ::kill(pid_t(director.processId()), SIGTERM);
        else
            EXPECT_EQ(bus.setProperty(mine, QStringLiteral("Visible"), false).type(),
                      QDBusMessage::ReplyMessage);
        ASSERT_TRUE(director.waitForFinished(kWaitMs));
        output += QString::fromUtf8(director.readAllStandardOutput());
        if (ending.stopped) {
            // Matching both lines as one piece proves that no "window closed" was printed between
            // them.
            EXPECT_TRUE(output.endsWith(QStringLiteral("Visible = true\nreleased o1\n")))
                << output.toStdString();
            EXPECT_EQ(director.exitCode(), 1);
            EXPECT_TRUE(bus.getProperty(mine, QStringLiteral("Visible"))
                            .arguments()
                            .value(0)
                            .value<QDBusVariant>()
                            .variant()
                            .toBool());
            // The stopped director left the window open, so the test hides it before letting go of
            // the last object.
            EXPECT_EQ(bus.setProperty(mine, QStringLiteral("Visible"), false).type(),
                      QDBusMessage::ReplyMessage);
        } else {
            EXPECT_TRUE(output.endsWith(QStringLiteral("window closed\nreleased o1\n")))
                << output.toStdString();
            EXPECT_EQ(director.exitCode(), 0);
        }
        // The plug-in ends when the other director lets go too.
        EXPECT_EQ(release(mine).type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
    }
}

// A plug-in that ends under a holding director (here killed; the operator's Exit in
// the end-to-end tests): the first call on its objects, a command of the script or the
// release on the way out, says so once, fails the run, and starts no new plug-in.
TEST_F(PlugInServerTest, ACallOnAnEndedPlugInIsReportedOnceWithoutStartingAnother)
{
    // The commands that follow hold, and the command the error line must name. With none, the
    // first call to fail is the release on the way out.
    const struct
    {
        QStringList after;
        QString failedLine;
    } cases[] = {{{}, QStringLiteral("release o1")},
                 {{QStringLiteral("get Visible"), QStringLiteral("release")},
                  QStringLiteral("get Visible")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failedLine.toStdString());
        QProcess director;
        director.setProcessEnvironment(bus.environment());
        // Two objects are created so that the single error line has to list both of them as gone.
        director.start(directorProgram(),
                       QStringList{QStringLiteral("create"), QStringLiteral("create"),
                                   QStringLiteral("hold")} +
                           c.after);
        QString output;
        while (!output.contains(QStringLiteral("holding")) && director.waitForReadyRead(kWaitMs))
            output += QString::fromUtf8(director.readAllStandardOutput());
        ASSERT_TRUE(output.contains(QStringLiteral("holding"))) << output.toStdString();
        const qint64 pid = bus.notePlugIn();
        ASSERT_GT(pid, 0);
        ::kill(pid_t(pid), SIGKILL);
        ASSERT_TRUE(waitForProcessEnd(pid, kWaitMs));

        // The test sends the director nothing more; it has to finish by itself within the wait.
        ASSERT_TRUE(director.waitForFinished(kWaitMs));
        output += QString::fromUtf8(director.readAllStandardOutput());
        QStringList expected = {QStringLiteral("created o1 /Quorvex/TarvosPlugInAPI/1"),
                                QStringLiteral("created o2 /Quorvex/TarvosPlugInAPI/2"),
                                QStringLiteral("holding"),
                                QStringLiteral("error: ") + c.failedLine +
                                    QStringLiteral(": the plug-in has ended; its objects are "
                                                   "gone: o1, o2")};
        // A later release finds no object left to release.
        if (c.after.contains(QStringLiteral("release")))
            expected.append(QStringLiteral("error: release: no object to release"));
        EXPECT_EQ(output.split(u'\n', Qt::SkipEmptyParts), expected);
        EXPECT_EQ(director.exitCode(), 1);
        // Any call that had started a plug-in would have been answered by it, which
        // then still owns the name.
        EXPECT_FALSE(bus.hasOwner(kService));
    }
}

// Checks the effect of a command in the stored data and not only in the replies: a director has
// two drives opened, then the test reads the network from the same folder with a server object of
// its own.
TEST_F(PlugInServerTest, ConfigureThroughTheDirectorOpensADriveOfTheDemoNetwork)
{
    const QString folder = networksFolder();
    QString output;
    QTextStream out(&output);
    ASSERT_EQ(
        runNetDbTool({QStringLiteral("--dir"), folder, QStringLiteral("init-demo")}, out, out), 0)
        << output.toStdString();

    // The second path names the system Sys where the first has System, yet both devices are looked
    // up under the same system below.
    const DirectorRun run =
        runDirector({QStringLiteral("create"), QStringLiteral("set networkName Demo"),
                     QStringLiteral("send 13 28 Demo/System/Drives/RZT1/VSD"),
                     QStringLiteral("send 13 28 Demo/Sys/Drives/QX1/VSD")});
    EXPECT_EQ(run.exitCode, 0) << run.lines.join(u'\n').toStdString();
    EXPECT_TRUE(run.lines.filter(QStringLiteral("error")).isEmpty())
        << run.lines.join(u'\n').toStdString();

    // The plug-in opened both drives: each device now has its two option records.
    SimServerOptions options;
    options.networksFolder = folder;
    // Created only after the director has finished, so it reads what the plug-in stored. Server,
    // network and system are each opened before anything below them is looked up.
    const std::unique_ptr<ObjectServer> server = createSimulatedObjectServer(options);
    server->Open();
    const Ref<Network> network = server->Networks()->Item(QStringLiteral("Demo"));
    network->Open();
    const Ref<NetSystem> system = network->Systems()->Item(1);
    system->Open();
    const Ref<Collection<AppDevice>> devices =
        system->Subsystems()->Item(QStringLiteral("Drives"))->AppDevices();
    // Item throws when there is no such entry, so a lookup that does not throw is the proof that
    // the record exists.
    for (const QString &device : {QStringLiteral("RZT1"), QStringLiteral("QX1")}) {
        for (const QString &record : {QStringLiteral("SINGLE_MOTOR"), QStringLiteral("USE_FILTER")})
            EXPECT_NO_THROW(devices->Item(device)->DeviceRecords()->Item(record))
                << device.toStdString() << " " << record.toStdString();
    }
    // The counter-check: RZT2 was not sent to the plug-in and has no such record, which ties the
    // records above to the opening of their drives.
    EXPECT_ANY_THROW(devices->Item(QStringLiteral("RZT2"))
                         ->DeviceRecords()
                         ->Item(QStringLiteral("SINGLE_MOTOR")));
}

TEST_F(PlugInServerTest, APathOfTooManyComponentsIsAnErrorForTheDirectorOnly)
{
    const QString path = create();
    const qint64 pid = bus.notePlugIn();
    // Builds a/a/a and so on: one component plus 40000 more makes 40001, in a string of 80001
    // characters.
    QString objectName = QStringLiteral("a");
    for (int i = 0; i < 40000; ++i)
        objectName += QStringLiteral("/a");
    const QDBusMessage reply = bus.call(path, kObjectInterface, QStringLiteral("SendCommand"),
                                        {13, QVariant::fromValue(qint16(28)), objectName});
    // The overflow has to come back as a normal error reply, with its own code and text.
    EXPECT_EQ(reply.errorName(), QStringLiteral("Quorvex.Error.X800A0006"));
    EXPECT_EQ(reply.errorMessage(), QStringLiteral("Overflow"));

    // The plug-in goes on serving.
    const QDBusMessage next =
        bus.call(path, kObjectInterface, QStringLiteral("SendCommand"),
                 {13, QVariant::fromValue(qint16(28)), QStringLiteral("a/b/c")});
    // The same object answers a short path with the usual error, so the overflow harmed neither it
    // nor the process.
    EXPECT_EQ(next.errorMessage(), QStringLiteral("Object not found"));
    EXPECT_EQ(release(path).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
}

} // namespace
