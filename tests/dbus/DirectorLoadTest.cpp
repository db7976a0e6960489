// Directors that send bad input, call while a command pauses, vanish in the middle of a
// call, or come fifty at a time: the plug-in answers each call with its result or an
// error, never crashes, and ends when the last object is released with the window
// hidden.
#include "TestSupport.h"

#include "NetDbTool.h"
#include "NetworkStore.h"
#include "PrivateBus.h"
#include "SimObjectServer.h"
#include "StoreChecks.h"

#include "PlugInNames.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace PlugInNames;
// The standard interface for reading and writing properties, followed by two standard error names.
// The tests expect UnknownMethod when the arguments do not fit a method in type or number, and
// InvalidArgs when a property is set to a value of the wrong type.
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
// Errors of the plug-in's own: the first for an object name that leads to nothing, the second for
// a name with far too many components.
const QString kObjectNotFound = QStringLiteral("Quorvex.Error.X800A4E25");
const QString kOverflow = QStringLiteral("Quorvex.Error.X800A0006");
// Two drives of the demo network that SetUp() creates.
const QString kRzt1 = QStringLiteral("Demo/System/Drives/RZT1/VSD");
const QString kQx1 = QStringLiteral("Demo/System/Drives/QX1/VSD");
// Generous: a sanitizer build serving many callers.
constexpr int kCallWaitMs = 120000;
constexpr int kEndWaitMs = 30000;

// Only builds the message, so a test can send it blocking, without waiting, or over another
// director's connection. The class is wrapped as qint16 because Qt derives the D-Bus type from the
// variant: a plain int would go out as a 32-bit argument.
QDBusMessage sendCommand(const QString &path, qint32 command, qint16 objectClass,
                         const QString &objectName)
{
    return methodCall(path, kObjectInterface, QStringLiteral("SendCommand"),
                      {command, QVariant::fromValue(objectClass), objectName});
}

// Set takes its value as a D-Bus variant, hence the QDBusVariant inside the QVariant; without it
// the value would be sent as its bare type.
QDBusMessage setCall(const QString &path, const QString &name, const QVariant &value)
{
    return methodCall(path, kProperties, QStringLiteral("Set"),
                      {kObjectInterface, name, QVariant::fromValue(QDBusVariant(value))});
}

QDBusMessage getCall(const QString &path, const QString &name)
{
    return methodCall(path, kProperties, QStringLiteral("Get"), {kObjectInterface, name});
}

QDBusMessage releaseCall(const QString &path)
{
    return methodCall(path, kObjectInterface, QStringLiteral("Release"));
}

// A reply or an error of the plug-in's own or of the bus layer's checks: anything but a
// call that got no answer.
bool answered(const QDBusMessage &reply)
{
    // These errors are raised when no answer came: the wait ran out, the connection was lost, or
    // nobody owns the service name. A plug-in that dies during a call shows up here.
    static const QStringList unanswered = {
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")};
    // A message of any other type, such as the invalid one, counts as unanswered too.
    return reply.type() == QDBusMessage::ReplyMessage ||
           (reply.type() == QDBusMessage::ErrorMessage && !unanswered.contains(reply.errorName()));
}

QString describe(const QDBusMessage &reply)
{
    // Cut short because some tests send names of several megabytes, which an error text might
    // repeat.
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage().left(200);
}

QString pathOf(const QDBusMessage &reply)
{
    // An error or a reply without arguments gives an empty path, since value(0) then holds no
    // object path. Callers test for the empty string to notice a failed creation.
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

// Another director on the same bus, with a connection of its own.
class Director
{
public:
    // Qt keeps connections by name for the whole process, and a second connectToBus() with a name
    // in use returns the existing connection. Each director therefore needs a name of its own, or
    // two would share one connection and look like a single caller.
    Director(const QString &address, const QString &name)
        : m_name(name)
        , m_connection(QDBusConnection::connectToBus(address, name))
    {
    }
    // Takes the name out of Qt's list. The connection itself closes when the last QDBusConnection
    // referring to it goes, here m_connection right after this body.
    ~Director() { QDBusConnection::disconnectFromBus(m_name); }
    // A destroyed copy would disconnect the name under the remaining object, so copying is ruled
    // out.
    Director(const Director &) = delete;
    Director &operator=(const Director &) = delete;

    QDBusMessage call(const QDBusMessage &message)
    {
        return m_connection.call(message, QDBus::Block, kCallWaitMs);
    }
    // Returns without waiting, so several calls of one director can be under way together; the
    // answer is collected later from the pending call.
    QDBusPendingCall send(const QDBusMessage &message)
    {
        return m_connection.asyncCall(message, kCallWaitMs);
    }

private:
    QString m_name;
    QDBusConnection m_connection;
};

// Gives each test a bus and the demo network. The tests share one pattern: hold() creates an
// object that keeps the plug-in running and notes its process id, the test then puts load on it,
// and releaseLast() checks that the same process is still there, that no other object is left and
// that it ends.
class DirectorLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isUp());
        // The tests of one program share their state folder.
        if (QFile::exists(NetworkStore::fileFor(networksFolder(), QStringLiteral("Demo"))))
            return;
        QString output;
        QTextStream out(&output);
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on without
        // its network. The tool's output and its errors go into one string, which is shown when it
        // fails.
        ASSERT_EQ(
            runNetDbTool({QStringLiteral("--dir"), networksFolder(), QStringLiteral("init-demo")},
                         out, out),
            0)
            << output.toStdString();
    }

    // An object of the test's own that keeps the server up; its process id.
    QString hold(qint64 &pid)
    {
        const QDBusMessage reply = bus.createInstance();
        // The fatal ASSERT macros return without a value and cannot be used in a function that
        // returns one. A failed creation is therefore only recorded here, and the path comes back
        // empty.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << describe(reply).toStdString();
        pid = bus.notePlugIn();
        return pathOf(reply);
    }

    // Hides the window through the held object, releases it and waits for the end.
    void releaseLast(const QString &path, qint64 pid)
    {
        // Has to come before the calls below: a process started in place of a dead one could
        // answer some of them and hide the crash.
        EXPECT_EQ(bus.pidOf(kService), pid) << "the plug-in was replaced: it ended or crashed";
        EXPECT_EQ(bus.setProperty(path, QStringLiteral("Visible"), false).type(),
                  QDBusMessage::ReplyMessage);
        // Only the held object may be left. One forgotten by a test, or kept for a director that
        // is gone, would show here and would also keep the plug-in from ending.
        EXPECT_EQ(bus.objectNodes(), QStringList{path});
        EXPECT_EQ(bus.call(path, kObjectInterface, QStringLiteral("Release")).type(),
                  QDBusMessage::ReplyMessage);
        EXPECT_TRUE(waitForProcessEnd(pid, kEndWaitMs));
    }

    PrivateBus bus;
};

TEST_F(DirectorLoadTest, BadInputGetsAnAnswerAndTheServerServesOn)
{
    qint64 pid = 0;
    const QString path = hold(pid);
    ASSERT_EQ(bus.setProperty(path, QStringLiteral("networkName"), QStringLiteral("Demo")).type(),
              QDBusMessage::ReplyMessage);
    // 4 * 1024 * 1024 gives 4,194,304 characters.
    const QString megabytes(4 * 1024 * 1024, u'N');
    QString components = QStringLiteral("a");
    // Starts at 1 because the text already holds the first component: 1 + 99,999 makes 100,000, in
    // 199,999 characters.
    for (int i = 1; i < 100000; ++i)
        components += QStringLiteral("/a");

    // One call and the answer it must get; the description labels the failures of its case.
    struct Case
    {
        const char *what;
        QDBusMessage call;
        // Empty: any answer will do (the plug-in's own result or error).
        QString errorName;
    };
    // Calls with a wrong number or type of arguments come first and must be refused before any
    // command runs. The later ones have fitting types but extreme values, and expect the error
    // that belongs to the value. They need networkName to be set to the demo network, which is why
    // the case that tries to replace it stands last.
    const Case cases[] = {
        {"command id as text",
         methodCall(path, kObjectInterface, QStringLiteral("SendCommand"),
                    {QStringLiteral("13"), QVariant::fromValue(qint16(28)), kRzt1}),
         kUnknownMethod},
        {"object name as number",
         methodCall(path, kObjectInterface, QStringLiteral("SendCommand"),
                    {13, QVariant::fromValue(qint16(28)), 5}),
         kUnknownMethod},
        {"too few arguments",
         methodCall(path, kObjectInterface, QStringLiteral("SendCommand"), {13}), kUnknownMethod},
        {"too many arguments",
         methodCall(path, kObjectInterface, QStringLiteral("SendCommand"),
                    {13, QVariant::fromValue(qint16(28)), kRzt1, kRzt1}),
         kUnknownMethod},
        {"create with an argument",
         methodCall(kFactoryPath, kFactoryInterface, QStringLiteral("CreateInstance"), {1}),
         kUnknownMethod},
        {"no such method", methodCall(path, kObjectInterface, QStringLiteral("Explode")),
         kUnknownMethod},
        {"Visible as text", setCall(path, QStringLiteral("Visible"), QStringLiteral("yes")),
         kInvalidArgs},
        {"Left as a fraction", setCall(path, QStringLiteral("Left"), 1.5), kInvalidArgs},
        {"Width as 64 bits", setCall(path, QStringLiteral("Width"), qint64(1) << 40), kInvalidArgs},
        {"networkName as number", setCall(path, QStringLiteral("networkName"), 7), kInvalidArgs},
        {"property of megabytes", getCall(path, megabytes),
         QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty")},
        {"extreme command and class",
         sendCommand(path, std::numeric_limits<qint32>::min(), -32768, {}),
         QStringLiteral("Quorvex.Error.X800A4E23")},
        {"object name of megabytes", sendCommand(path, 13, 28, megabytes), kObjectNotFound},
        {"device name of megabytes",
         sendCommand(path, 13, 28, QStringLiteral("Demo/System/Drives/") + megabytes + u"/VSD"),
         kObjectNotFound},
        {"leading component of megabytes",
         sendCommand(path, 13, 28, megabytes + QStringLiteral("/System/Drives/RZT1/VSD")),
         kObjectNotFound},
        {"100,000 components", sendCommand(path, 13, 28, components), kOverflow},
        {"network name of megabytes", setCall(path, QStringLiteral("networkName"), megabytes),
         QStringLiteral("Quorvex.Error.X800A4E26")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Blocking, so one case is finished before the next starts and a crash can be put down to
        // the call that caused it.
        const QDBusMessage reply = bus.connection().call(c.call, QDBus::Block, kCallWaitMs);
        EXPECT_TRUE(answered(reply)) << describe(reply).toStdString();
        if (!c.errorName.isEmpty()) {
            EXPECT_EQ(reply.errorName(), c.errorName) << describe(reply).toStdString();
        }
        // Fatal, because after a restart the path would name an object of a process that is gone
        // and the remaining cases would prove nothing.
        ASSERT_EQ(bus.pidOf(kService), pid);
    }
    // Still serving as before.
    ASSERT_EQ(bus.setProperty(path, QStringLiteral("networkName"), QStringLiteral("Demo")).type(),
              QDBusMessage::ReplyMessage);
    // Same command and class as the refused calls above, but with a name that exists: this one
    // must succeed.
    EXPECT_EQ(
        bus.connection().call(sendCommand(path, 13, 28, kQx1), QDBus::Block, kCallWaitMs).type(),
        QDBusMessage::ReplyMessage);
    releaseLast(path, pid);
}

// A Configure pauses while the drive answers; calls that arrive meanwhile, from the same
// director and from others, are all answered, and so is the Configure.
TEST_F(DirectorLoadTest, CallsArrivingWhileACommandPausesAreAnswered)
{
    qint64 pid = 0;
    const QString path = hold(pid);
    // The second connection makes the plug-in see a different caller, with an object of its own.
    Director other(bus.address(), QStringLiteral("other-director"));
    const QString theirs = pathOf(other.call(createCall()));
    ASSERT_FALSE(theirs.isEmpty());
    ASSERT_EQ(bus.setProperty(path, QStringLiteral("networkName"), QStringLiteral("Demo")).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_EQ(
        other.call(setCall(theirs, QStringLiteral("networkName"), QStringLiteral("Demo"))).type(),
        QDBusMessage::ReplyMessage);

    // Calls under way with their labels, one list per director. The labels later decide which kind
    // of answer is required.
    std::vector<std::pair<QString, QDBusPendingCall>> mine;
    std::vector<std::pair<QString, QDBusPendingCall>> others;
    // Does not wait for the answer, so the calls that follow can reach the plug-in while the first
    // Configure is still pausing. With blocking calls each would arrive only after the previous
    // one had been answered.
    auto mineSend = [&](const char *what, const QDBusMessage &message) {
        mine.emplace_back(QString::fromLatin1(what),
                          bus.connection().asyncCall(message, kCallWaitMs));
    };
    auto otherSend = [&](const char *what, const QDBusMessage &message) {
        others.emplace_back(QString::fromLatin1(what), other.send(message));
    };
    mineSend("configure", sendCommand(path, 13, 28, kRzt1));
    // Three rounds give 1 + 3 * 4 = 13 calls of the first director and 3 * 5 = 15 of the second.
    for (int round = 0; round < 3; ++round) {
        mineSend("get Visible", getCall(path, QStringLiteral("Visible")));
        mineSend("set Left", setCall(path, QStringLiteral("Left"), 10 + round));
        mineSend("second configure", sendCommand(path, 13, 28, kQx1));
        mineSend("register", sendCommand(path, 50, 0, QStringLiteral("x")));
        otherSend("create", createCall());
        otherSend("get Version", getCall(theirs, QStringLiteral("Version")));
        otherSend("configure", sendCommand(theirs, 13, 28, kQx1));
        otherSend("bad path", sendCommand(theirs, 13, 28, QStringLiteral("Demo/x/y/z")));
        otherSend("hide", setCall(theirs, QStringLiteral("Visible"), false));
    }
    // Collected only after everything has been sent. Each pending call keeps its own reply, so the
    // order of waiting here need not be the order in which the answers arrive.
    for (auto *calls : {&mine, &others}) {
        for (auto &[what, call] : *calls) {
            SCOPED_TRACE(what.toStdString());
            call.waitForFinished();
            EXPECT_TRUE(answered(call.reply())) << describe(call.reply()).toStdString();
            // These calls must succeed. The comparison with "configure" is exact, so "second
            // configure" is not among them: like "set Left", "register" and "hide" it may end in a
            // result or in an error, as long as it is answered.
            if (what == QStringLiteral("configure") || what == QStringLiteral("create") ||
                what.startsWith(QStringLiteral("get"))) {
                EXPECT_EQ(call.reply().type(), QDBusMessage::ReplyMessage)
                    << describe(call.reply()).toStdString();
            }
            if (what == QStringLiteral("bad path")) {
                EXPECT_EQ(call.reply().errorName(), kObjectNotFound);
            }
            // Each round created one more object. They are released by the director that made
            // them, since any left over would fail the check of the object list in releaseLast().
            if (what == QStringLiteral("create")) {
                EXPECT_EQ(other.call(releaseCall(pathOf(call.reply()))).type(),
                          QDBusMessage::ReplyMessage);
            }
        }
    }
    EXPECT_EQ(other.call(releaseCall(theirs)).type(), QDBusMessage::ReplyMessage);
    releaseLast(path, pid);
}

// Directors killed at random moments of a Configure: the plug-in lets their objects go
// and serves on.
TEST_F(DirectorLoadTest, DirectorsKilledInTheMiddleOfACallLeaveNothingBehind)
{
    qint64 pid = 0;
    const QString path = hold(pid);
    const QStringList script = {QStringLiteral("create"), QStringLiteral("set networkName Demo"),
                                QStringLiteral("send 13 28 ") + kRzt1,
                                QStringLiteral("send 13 28 ") + kQx1,
                                QStringLiteral("get Visible")};
    // One undisturbed run of the script gives its duration, the upper bound for the random moments
    // below.
    const auto lifetime = TimeRun(directorProgram(), script, bus.environment());
    std::mt19937 random = KillRandom();
    // Spread over the whole run, so a kill can hit the creation, the setting of the name, either
    // Configure or the final read.
    std::uniform_int_distribution<qint64> point(0, lifetime.count());
    const int rounds = KillRounds(6);
    int landed = 0;
    // The count is printed but not checked: a moment drawn near the end can come after the program
    // has already finished, so the number differs from run to run.
    for (int i = 0; i < rounds; ++i)
        landed += RunAndKill(directorProgram(), script, bus.environment(),
                             std::chrono::microseconds(point(random)));
    std::cout << "directors killed in a call: " << landed << " of " << rounds << std::endl;
    // The bus tells the plug-in of each director that left before this call gets there.
    ASSERT_EQ(bus.setProperty(path, QStringLiteral("networkName"), QStringLiteral("Demo")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(
        bus.connection().call(sendCommand(path, 13, 28, kQx1), QDBus::Block, kCallWaitMs).type(),
        QDBusMessage::ReplyMessage);
    // The check of the object list in here is what shows that no object of a killed director is
    // left.
    releaseLast(path, pid);
}

// Percentiles of the latencies, in milliseconds.
struct Latencies
{
    // Must be sorted in ascending order before at() is called; at() does not sort.
    std::vector<double> milliseconds;
    // Takes the value at the rounded-up rank. With 5 values, 0.5 gives ceil(2.5) - 1 = 2, the
    // middle one, and 0.99 gives ceil(4.95) - 1 = 4, the last. The fraction must be above 0,
    // because the subtraction is unsigned.
    double at(double fraction) const
    {
        // Has to come first: with no values both subtractions below would wrap around and the
        // index would lie far outside.
        if (milliseconds.empty())
            return 0;
        const size_t index = size_t(std::ceil(fraction * double(milliseconds.size()))) - 1;
        return milliseconds[std::min(index, milliseconds.size() - 1)];
    }
};

// Fifty directors, each on a connection and a thread of its own, create an object,
// configure a drive of the demo network, read properties, hide the window and release,
// again and again for a fixed time (VSD_LOAD_SECONDS, 3 by default).
TEST_F(DirectorLoadTest, FiftyDirectorsAreServedUnderLoad)
{
    constexpr int kDirectors = 50;
    // A value that is zero, negative or no number ends up as 1 second here.
    const int seconds = std::max(1, qEnvironmentVariableIntValue("VSD_LOAD_SECONDS"));
    // The default of 3 applies only when the variable is not set at all: "10" gives 10, "0" gives
    // 1.
    const int loadSeconds = qEnvironmentVariableIsSet("VSD_LOAD_SECONDS") ? seconds : 3;
    qint64 pid = 0;
    // Keeps the plug-in up at moments when no director holds an object; otherwise it could end in
    // the middle of the run and be replaced.
    const QString anchor = hold(pid);
    const QString drives[] = {kRzt1, kQx1};
    const QString properties[] = {QStringLiteral("Visible"), QStringLiteral("Left"),
                                  QStringLiteral("Width"), QStringLiteral("networkName"),
                                  QStringLiteral("Version")};

    // Guards the two maps below. The counters are atomic and are raised without it.
    std::mutex mutex;
    std::map<QString, Latencies> latencies;
    std::map<QString, int> outcomes;
    std::atomic<int> unanswered = 0;
    std::atomic<int> loops = 0;
    // Fixed before the threads start, so the time for connecting counts as well. It is looked at
    // only between loops: a loop begun in time runs to its end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(loadSeconds);
    // The body of one thread. Connection, times and outcomes are its own, so no lock is taken
    // between calls; the results are merged once at the end.
    auto director = [&](int number) {
        Director self(bus.address(), QStringLiteral("load-director-%1").arg(number));
        std::map<QString, std::vector<double>> mine;
        std::map<QString, int> seen;
        // Sends one blocking call, books its duration under the kind and its outcome under the
        // result or error name, and returns the reply so that the new object's path can be read
        // from it.
        auto timed = [&](const QString &kind, const QDBusMessage &message) {
            const auto started = std::chrono::steady_clock::now();
            const QDBusMessage reply = self.call(message);
            mine[kind].push_back(std::chrono::duration<double, std::milli>(
                                     std::chrono::steady_clock::now() - started)
                                     .count());
            // All successful replies share the key "result". The check at the end relies on this:
            // exactly one outcome then means that no error occurred.
            ++seen[reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("result")
                                                              : reply.errorName()];
            if (!answered(reply))
                ++unanswered;
            return reply;
        };
        for (int loop = 0; std::chrono::steady_clock::now() < deadline; ++loop) {
            const QString path = pathOf(timed(QStringLiteral("CreateInstance"), createCall()));
            // Without an object the other calls have no target. The failure is already booked, and
            // the loop is not counted.
            if (path.isEmpty())
                continue;
            timed(QStringLiteral("Set networkName"),
                  setCall(path, QStringLiteral("networkName"), QStringLiteral("Demo")));
            // The sum alternates the drives for each director and sets neighbours on different
            // ones: director 3 starts with index 1 and goes on with 0.
            timed(QStringLiteral("SendCommand Configure"),
                  sendCommand(path, 13, 28, drives[(number + loop) % 2]));
            for (const QString &property : properties)
                timed(QStringLiteral("Get"), getCall(path, property));
            timed(QStringLiteral("Set Visible false"),
                  setCall(path, QStringLiteral("Visible"), false));
            timed(QStringLiteral("Release"), releaseCall(path));
            ++loops;
        }
        // Taken once per thread, after its last call, so waiting for the lock does not enter the
        // measured times.
        const std::lock_guard lock(mutex);
        for (auto &[kind, values] : mine) {
            auto &all = latencies[kind].milliseconds;
            all.insert(all.end(), values.begin(), values.end());
        }
        for (const auto &[outcome, count] : seen)
            outcomes[outcome] += count;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kDirectors; ++i)
        threads.emplace_back(director, i);
    // The threads use the test's local variables by reference, so all must have ended before these
    // are read without the lock, let alone go out of scope.
    for (std::thread &thread : threads)
        thread.join();

    Latencies all;
    std::cout << "load: " << kDirectors << " directors, " << loadSeconds << " s, " << loops
              << " create-configure-read-release loops\n";
    std::cout << std::fixed << std::setprecision(1);
    for (auto &[kind, values] : latencies) {
        // Needed by at(), and by back(), which serves as the maximum. A kind gets its entry only
        // together with a first value, so back() has one to return.
        std::sort(values.milliseconds.begin(), values.milliseconds.end());
        all.milliseconds.insert(all.milliseconds.end(), values.milliseconds.begin(),
                                values.milliseconds.end());
        std::cout << "  " << std::left << std::setw(22) << kind.toStdString() << std::right
                  << std::setw(7) << values.milliseconds.size() << " calls  p50 " << values.at(0.5)
                  << "  p95 " << values.at(0.95) << "  p99 " << values.at(0.99) << "  max "
                  << values.milliseconds.back() << " ms\n";
    }
    // Sorted lists put one behind the other are not sorted as a whole, so the joined list is
    // sorted again.
    std::sort(all.milliseconds.begin(), all.milliseconds.end());
    std::cout << "  " << std::left << std::setw(22) << "all" << std::right << std::setw(7)
              << all.milliseconds.size() << " calls  p50 " << all.at(0.5) << "  p95 "
              << all.at(0.95) << "  p99 " << all.at(0.99) << "  max "
              << (all.milliseconds.empty() ? 0.0 : all.milliseconds.back()) << " ms\n";
    for (const auto &[outcome, count] : outcomes)
        std::cout << "  " << outcome.toStdString() << ": " << count << "\n";
    std::cout << std::flush;

    EXPECT_EQ(unanswered, 0);
    // Compares the sum over all threads, so it asks for one complete loop per director on average,
    // not for one from each.
    EXPECT_GE(loops, kDirectors);
    // Everything the directors did went well.
    EXPECT_EQ(outcomes.size(), 1u) << "errors besides results";
    releaseLast(anchor, pid);
}

} // namespace
