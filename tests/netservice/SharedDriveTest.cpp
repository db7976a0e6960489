// One drive for every program: clients on connections of their own, programs and
// client processes that come and go, and a network service that is killed. The drives
// run in a real tarvos-netd on the real clock, so waits here are bounded real waits.
#include "DriveTexts.h"
#include "LiveDrives.h"
#include "NetDbTool.h"
#include "NetsimFixture.h"
#include "NetworkStore.h"
#include "PlatformError.h"
#include "PrivateBus.h"
#include "ServiceDriveHost.h"
#include "SimErrors.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

const QString kDevice = QStringLiteral("RZT1");
const QString kBlockPath = QStringLiteral("Demo/System/Drives/RZT1/VSD");
constexpr int kWaitMs = 20000;

// Lets the event loop run until `done` or the time is up.
bool waitUntil(const std::function<bool()> &done, int milliseconds = kWaitMs)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// One program's view: its own bus connection, its own object server.
struct Client
{
    Client(const QString &address, const QString &folder)
        : name(QStringLiteral("client-%1").arg(++count))
        , connection(QDBusConnection::connectToBus(address, name))
    {
        SimServerOptions options;
        options.networksFolder = folder;
        const QDBusConnection bus = connection;
        options.driveHost = [bus](const SimServerOptions &effective) {
            return std::unique_ptr<DriveHost>(
                std::make_unique<ServiceDriveHost>(bus, effective.networksFolder));
        };
        server = createSimulatedObjectServer(options);
        openDemoOn(*server, network, system);
        QObject::connect(server.get(), &ObjectServer::variableUpdated, server.get(),
                         [this](qint32 tag, const QString &value) { updates[tag] = value; });
    }
    ~Client()
    {
        system.reset();
        network.reset();
        server.reset();
        QDBusConnection::disconnectFromBus(name);
    }
    Ref<NetworkVariable> variable(const QString &nv) const
    {
        return driveVariableOn(system, kDevice, nv);
    }
    double output() const { return variable(QStringLiteral("nvoOutputPcnt"))->value().toDouble(); }
    // The drive's answer to a recall of `index`.
    QString recall(int index)
    {
        const Ref<NetworkVariable> response = variable(QStringLiteral("nvoParamResp"));
        response->setUpdateTag(77);
        updates.remove(77);
        variable(QStringLiteral("nviParamCmd"))
            ->setValue(QStringLiteral("LN_RECALL %1 <0 0 0 0> 0 0:0:0:0").arg(index));
        const QString prefix = QStringLiteral("LN_RECALL %1 <").arg(index);
        waitUntil([&] { return updates.value(77).startsWith(prefix); });
        response->setUpdateTag(0);
        return updates.value(77);
    }

    static inline int count = 0;
    QString name;
    QDBusConnection connection;
    std::unique_ptr<ObjectServer> server;
    Ref<Network> network;
    Ref<NetSystem> system;
    QHash<qint32, QString> updates;
};

class SharedDrives : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int instances = 0;
        folder = QDir(testStateDir()).filePath(QStringLiteral("shared-%1").arg(++instances));
        networks = folder + QStringLiteral("/networks");
        ASSERT_TRUE(QDir().mkpath(networks));
        QString output;
        QTextStream out(&output);
        ASSERT_EQ(runNetDbTool({QStringLiteral("--dir"), networks, QStringLiteral("init-demo")},
                               out, out),
                  0)
            << output.toStdString();
        QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        own.insert(QStringLiteral("TARVOS_NETWORKS_DIR"), networks);
        own.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
        if (idleSeconds > 0)
            own.insert(QStringLiteral("TARVOS_NETD_IDLE_SECONDS"), QString::number(idleSeconds));
        bus = std::make_unique<PrivateBus>(own);
        ASSERT_TRUE(bus->isUp());
        environment = bus->environment();
        for (const QString &name : own.keys())
            environment.insert(name, own.value(name));
    }

    std::unique_ptr<Client> client() { return std::make_unique<Client>(bus->address(), networks); }
    qint64 servicePid() { return bus->pidOf(NetworkServiceProtocol::kService); }
    qint64 deviceId()
    {
        return NetworkStore::open(NetworkStore::fileFor(networks, QStringLiteral("Demo")))
            ->findDevice(QStringLiteral("Drives/RZT1"))
            .value_or(0);
    }

    // A client process that sets the maximum receive time (803, seconds) with the
    // time-out function "stop" (804 = 2), runs the motor at 100 % and keeps giving it
    // input until it is killed.
    QProcess *startMotorProcess(int receiveTime)
    {
        auto *process = new QProcess;
        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("VSD_TEST_MOTOR_CLIENT"), QString::number(receiveTime));
        // The test program's own start gives every run a folder of its own.
        env.insert(QStringLiteral("VSD_TEST_NETWORKS"), networks);
        process->setProcessEnvironment(env);
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=MotorClient.RunsUntilKilled")});
        return process;
    }

    QString folder;
    QString networks;
    int idleSeconds = 0;
    std::unique_ptr<PrivateBus> bus;
    QProcessEnvironment environment;
};

// A service that ends soon after it is no longer needed.
class IdleService : public SharedDrives
{
protected:
    IdleService() { idleSeconds = 1; }
};

TEST_F(SharedDrives, TwoProgramsSeeOneDriveAndOnlyATaggerHearsOfIt)
{
    auto window = client();
    auto other = client();
    // The other program monitors; the window only commands.
    other->variable(QStringLiteral("nvoOutputPcnt"))->setUpdateTag(5);
    other->variable(QStringLiteral("nvoDrvStatus"))->setUpdateTag(6);
    window->variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("60"));
    window->variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_ON"));

    EXPECT_TRUE(waitUntil([&] { return other->updates.value(5).toDouble() == 60.0; }))
        << other->updates.value(5).toStdString();
    EXPECT_TRUE(bitsOf(other->updates.value(6)) & 0x2000) << "bit 13, running";
    EXPECT_DOUBLE_EQ(other->output(), 60.0);
    EXPECT_TRUE(window->updates.isEmpty()) << "the window tagged nothing";

    // A tag taken away stops the updates; the other's tags stay its own.
    other->variable(QStringLiteral("nvoOutputPcnt"))->setUpdateTag(0);
    other->updates.clear();
    window->variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("20"));
    EXPECT_TRUE(waitUntil([&] { return window->output() == 20.0; }));
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(other->updates.contains(5));

    // A program that starts later finds the motor running.
    auto third = client();
    EXPECT_DOUBLE_EQ(third->output(), 20.0);
    window->variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_OFF"));
    EXPECT_TRUE(waitUntil([&] { return third->output() == 0.0; }));
}

TEST_F(SharedDrives, EveryWatcherHearsOfEveryInputWriteWithTheWritersProgram)
{
    auto window = client();
    auto other = client();
    auto bystander = client();
    QList<InputWrite> heard;
    QList<InputWrite> bystanderHeard;
    QObject::connect(window->server.get(), &ObjectServer::inputWritten, window->server.get(),
                     [&heard](const InputWrite &write) { heard.append(write); });
    QObject::connect(bystander->server.get(), &ObjectServer::inputWritten, bystander->server.get(),
                     [&bystanderHeard](const InputWrite &write) { bystanderHeard.append(write); });
    const auto device = [](Client &of) {
        return of.system->Subsystems()->Item(QStringLiteral("Drives"))->AppDevices()->Item(kDevice);
    };
    device(*window)->setInputWriteTag(31);

    other->variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("25"));
    window->variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_OFF"));
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= 2; }));
    // The service names the program of the writer's process: both clients live in this
    // test, so the name is this test's; only the connection tells them apart.
    const QString program = programOfProcess(QCoreApplication::applicationPid());
    EXPECT_EQ(heard[0].tag, 31);
    EXPECT_EQ(heard[0].variable, QStringLiteral("nviRefPcnt"));
    EXPECT_EQ(heard[0].value, QStringLiteral("25"));
    EXPECT_EQ(heard[0].program, program);
    EXPECT_FALSE(heard[0].own);
    EXPECT_EQ(heard[1].variable, QStringLiteral("nviStartStop"));
    EXPECT_TRUE(heard[1].own);
    EXPECT_TRUE(bystanderHeard.isEmpty()) << "only a watcher hears";

    // Watching ends with tag 0; a device without a drive cannot be watched.
    device(*window)->setInputWriteTag(0);
    other->variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("30"));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(heard.size(), 2);
    QDBusMessage watch = QDBusMessage::createMethodCall(
        NetworkServiceProtocol::kService, NetworkServiceProtocol::kPath,
        NetworkServiceProtocol::kInterface, QStringLiteral("WatchInputs"));
    watch << QStringLiteral("Demo") << qint64(999999) << true
          << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/x")));
    const QDBusMessage refused = window->connection.call(watch);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
}

TEST_F(SharedDrives, ARestoreByAnotherProgramIsWhatTheWindowRecalls)
{
    auto window = client();
    EXPECT_TRUE(window->recall(206).startsWith(QStringLiteral("LN_RECALL 206 <0 0 0 3>")))
        << window->updates.value(77).toStdString();
    const QString file = folder + QStringLiteral("/ramp.txt");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("family: RZT\npath: Demo/System/Drives/RZT1/VSD\n206 45\n");
    }
    QProcess params;
    params.setProcessEnvironment(environment);
    params.start(QStringLiteral(VSD_PARAMS), {QStringLiteral("seal"), file});
    ASSERT_TRUE(params.waitForFinished(kWaitMs));
    params.start(QStringLiteral(VSD_PARAMS),
                 {QStringLiteral("restore"), QStringLiteral("Demo"), kBlockPath, file});
    ASSERT_TRUE(params.waitForFinished(60000));
    ASSERT_EQ(params.exitCode(), 0) << params.readAllStandardError().toStdString();

    EXPECT_TRUE(window->recall(206).startsWith(QStringLiteral("LN_RECALL 206 <0 0 0 2D>")))
        << window->updates.value(77).toStdString();
}

// The client process of the tests below (skipped when run on its own).
TEST(MotorClient, RunsUntilKilled)
{
    const QByteArray receiveTime = qgetenv("VSD_TEST_MOTOR_CLIENT");
    if (receiveTime.isEmpty())
        GTEST_SKIP() << "run by the killed-client tests";
    SimServerOptions options;
    options.networksFolder = qEnvironmentVariable("VSD_TEST_NETWORKS");
    auto server = createSharedObjectServer(options);
    Ref<Network> network;
    Ref<NetSystem> system;
    openDemoOn(*server, network, system);
    const auto variable = [&](const QString &name) {
        return driveVariableOn(system, kDevice, name);
    };
    variable(QStringLiteral("nviParamCmd"))
        ->setValue(QStringLiteral("LN_LEARN_CURRENT 803 <%1> 0 0:0:0:0")
                       .arg(DriveTexts::valueBytes(receiveTime.toInt())));
    variable(QStringLiteral("nviParamCmd"))
        ->setValue(QStringLiteral("LN_LEARN_CURRENT 804 <0 0 0 2> 0 0:0:0:0"));
    variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("100"));
    variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_ON"));
    // A live client keeps giving the drive input, as a window does; it says when the
    // motor is at full speed.
    bool told = false;
    for (;;) {
        waitUntil([] { return false; }, 300);
        variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("100"));
        if (!told && variable(QStringLiteral("nvoOutputPcnt"))->value().toDouble() == 100.0) {
            std::fputs("running\n", stdout);
            std::fflush(stdout);
            told = true;
        }
    }
}

TEST_F(SharedDrives, AKilledClientsMotorStopsOnlyWithAMaximumReceiveTime)
{
    struct Case
    {
        int receiveTime;
        bool stops;
    };
    for (const Case &c : {Case{2, true}, Case{0, false}}) {
        SCOPED_TRACE(c.receiveTime);
        std::unique_ptr<QProcess> process(startMotorProcess(c.receiveTime));
        QByteArray said;
        ASSERT_TRUE(waitUntil(
            [&] {
                said += process->readAllStandardOutput();
                return said.contains("running\n") || process->state() == QProcess::NotRunning;
            },
            60000));
        ASSERT_TRUE(said.contains("running\n"))
            << said.toStdString() << process->readAllStandardError().toStdString();
        auto watcher = client();
        EXPECT_DOUBLE_EQ(watcher->output(), 100.0);
        ::kill(pid_t(process->processId()), SIGKILL);
        process->waitForFinished();

        // The ramp down (3 s from 100 %) starts once the receive time has passed.
        const bool stopped =
            waitUntil([&] { return watcher->output() == 0.0; }, (c.receiveTime + 3) * 1000 + 3000);
        EXPECT_EQ(stopped, c.stops) << watcher->output();
        if (c.stops) {
            EXPECT_TRUE(bitsOf(watcher->variable(QStringLiteral("nvoWarning1"))->value()) & 0x8)
                << "receive timeout warned";
        } else {
            EXPECT_DOUBLE_EQ(watcher->output(), 100.0);
            watcher->variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_OFF"));
            EXPECT_TRUE(waitUntil([&] { return watcher->output() == 0.0; }));
        }
    }
}

TEST_F(SharedDrives, ADeviceStateSetByTheNetworkToolReachesItsRunningDrive)
{
    auto window = client();
    window->variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("40"));
    window->variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_ON"));
    ASSERT_TRUE(waitUntil([&] { return window->output() == 40.0; }));

    const QString toolBus = QStringLiteral("netdb-tool");
    const QString address = bus->address();
    const LiveDriveAccessFactory live = [&](const QString &folder) {
        return std::unique_ptr<LiveDriveAccess>(
            std::make_unique<LiveDrives>(QDBusConnection::connectToBus(address, toolBus), folder));
    };
    const auto netdb = [&](const QStringList &args) {
        QString output;
        QTextStream out(&output);
        const int status =
            runNetDbTool(QStringList{QStringLiteral("--dir"), networks} + args, out, out, live);
        out.flush();
        EXPECT_EQ(status, 0) << output.toStdString();
        return output;
    };
    const auto state = [&] {
        return LiveDrives(QDBusConnection::connectToBus(address, toolBus), networks)
            .driveState(QStringLiteral("Demo"), QStringLiteral("Drives/RZT1"));
    };

    // Offline: the motor stops at once, the last outputs stay, no input is taken.
    EXPECT_TRUE(netdb({QStringLiteral("set-state"), QStringLiteral("Demo"),
                       QStringLiteral("Drives/RZT1"), QStringLiteral("soft-offline")})
                    .contains(QStringLiteral("follows the new state")));
    LiveDriveState now = state();
    EXPECT_FALSE(now.online);
    EXPECT_FALSE(now.running);
    EXPECT_DOUBLE_EQ(window->output(), 40.0) << "an offline drive keeps its last outputs";
    try {
        window->variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("20"));
        ADD_FAILURE() << "an offline drive took an input";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.number(), SimError::DeviceUnreachable) << error.description().toStdString();
    }

    // Online again it waits for a new start; not commissioned it answers nothing.
    netdb({QStringLiteral("set-state"), QStringLiteral("Demo"), QStringLiteral("Drives/RZT1"),
           QStringLiteral("online")});
    now = state();
    EXPECT_TRUE(now.online);
    EXPECT_FALSE(now.running);
    window->variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_ON"));
    ASSERT_TRUE(waitUntil([&] { return window->output() == 40.0; }));
    netdb({QStringLiteral("set-commissioned"), QStringLiteral("Demo"),
           QStringLiteral("Drives/RZT1"), QStringLiteral("no")});
    EXPECT_FALSE(state().running);
    const qint64 id = deviceId();
    ServiceDriveHost host(QDBusConnection::connectToBus(address, toolBus), networks);
    try {
        host.read(NetworkStore::fileFor(networks, QStringLiteral("Demo")), id,
                  QStringLiteral("nvoOutputPcnt"));
        ADD_FAILURE() << "a drive that is not commissioned answered";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.number(), SimError::DeviceUnreachable) << error.description().toStdString();
    }
    QDBusConnection::disconnectFromBus(toolBus);
}

TEST_F(SharedDrives, AKilledServiceComesBackAsAfterAPowerCycle)
{
    auto window = client();
    auto monitor = client();
    monitor->variable(QStringLiteral("nvoOutputPcnt"))->setUpdateTag(9);
    window->variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("40"));
    window->variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_ON"));
    ASSERT_TRUE(waitUntil([&] { return monitor->updates.value(9).toDouble() == 40.0; }));

    const qint64 first = servicePid();
    ASSERT_GT(first, 0);
    ::kill(pid_t(first), SIGKILL);
    ASSERT_TRUE(waitForProcessEnd(first, kWaitMs));

    // The next call starts a new service: the drive lost its working memory, and the
    // monitor's tag was given again and reports where the drive is now.
    EXPECT_DOUBLE_EQ(window->output(), 0.0);
    EXPECT_NE(servicePid(), first);
    EXPECT_TRUE(waitUntil([&] { return monitor->updates.value(9).toDouble() == 0.0; }));
    // Its inputs start from their defaults too: the reference must be given again.
    window->variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_ON"));
    window->variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("30"));
    EXPECT_TRUE(waitUntil([&] { return monitor->updates.value(9).toDouble() == 30.0; }))
        << monitor->updates.value(9).toStdString();
}

TEST_F(SharedDrives, ANetworkMadeAgainUnderItsNameHasNoneOfTheOldDrives)
{
    {
        auto window = client();
        window->variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("70"));
        window->variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_ON"));
        ASSERT_TRUE(waitUntil([&] { return window->output() > 0.0; }));
    }
    NetworkStore::removeFiles(NetworkStore::fileFor(networks, QStringLiteral("Demo")));
    QString output;
    QTextStream out(&output);
    ASSERT_EQ(
        runNetDbTool({QStringLiteral("--dir"), networks, QStringLiteral("init-demo")}, out, out), 0)
        << output.toStdString();
    // The new network's RZT1 is a drive of its own, at rest, whatever its id.
    auto later = client();
    EXPECT_DOUBLE_EQ(later->output(), 0.0);
    EXPECT_EQ(later->variable(QStringLiteral("nviRefPcnt"))->value().toDouble(), 0.0);
}

TEST_F(IdleService, EndsOnlyWithoutClientsAndWithEveryMotorAtRest)
{
    auto window = client();
    window->variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("30"));
    window->variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_ON"));
    const qint64 service = servicePid();
    ASSERT_GT(service, 0);
    // The window goes, the motor runs on: the service stays.
    window.reset();
    EXPECT_FALSE(waitForProcessEnd(service, 3000));

    // Stopped by another program that then goes too: now it ends, and the next
    // program's drive comes back from its stored copy.
    auto other = client();
    other->variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_OFF"));
    ASSERT_TRUE(waitUntil([&] { return other->output() == 0.0; }));
    other.reset();
    EXPECT_TRUE(waitForProcessEnd(service, 10000));
    auto later = client();
    EXPECT_EQ(later->variable(QStringLiteral("nviRefPcnt"))->value().toDouble(), 0.0);
    EXPECT_NE(servicePid(), service);
}

TEST_F(SharedDrives, HostileCallsGetClearErrors)
{
    QDBusConnection &connection = bus->connection();
    const qint64 device = deviceId();
    ASSERT_GT(device, 0);
    const auto call = [&](const QString &member, const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            NetworkServiceProtocol::kService, NetworkServiceProtocol::kPath,
            NetworkServiceProtocol::kInterface, member);
        message.setArguments(arguments);
        return connection.call(message, QDBus::Block, kWaitMs);
    };
    const QVariant id = QVariant::fromValue(device);
    const QDBusObjectPath path(QStringLiteral("/probe"));
    struct Case
    {
        const char *what;
        QString member;
        QVariantList arguments;
        QString error;
    };
    const QString big(5000, u'x');
    const QList<Case> cases = {
        {"a path outside the folder",
         QStringLiteral("Read"),
         {QStringLiteral("../../etc/passwd"), id, QStringLiteral("nvoDrvStatus")},
         QStringLiteral("Tarvos.Error.E4002")},
        {"an absolute file",
         QStringLiteral("Read"),
         {NetworkStore::fileFor(networks, QStringLiteral("Demo")), id,
          QStringLiteral("nvoDrvStatus")},
         QStringLiteral("Tarvos.Error.E4002")},
        {"an unknown device",
         QStringLiteral("Read"),
         {QStringLiteral("Demo"), QVariant::fromValue(qint64(1) << 60),
          QStringLiteral("nvoDrvStatus")},
         QStringLiteral("Tarvos.Error.E4001")},
        {"an unknown variable",
         QStringLiteral("Read"),
         {QStringLiteral("Demo"), id, QStringLiteral("nvoNothing")},
         QStringLiteral("Tarvos.Error.E4001")},
        {"a text the input cannot take",
         QStringLiteral("Write"),
         {QStringLiteral("Demo"), id, QStringLiteral("nviRefPcnt"), QStringLiteral("1e999")},
         QStringLiteral("Tarvos.Error.E4006")},
        {"a huge text",
         QStringLiteral("Write"),
         {QStringLiteral("Demo"), id, QStringLiteral("nviRefPcnt"), big},
         QStringLiteral("Tarvos.Error.E4006")},
        {"an output written",
         QStringLiteral("Write"),
         {QStringLiteral("Demo"), id, QStringLiteral("nvoOutputPcnt"), QStringLiteral("5")},
         QStringLiteral("Tarvos.Error.E4011")},
        {"wrong argument types",
         QStringLiteral("Read"),
         {1, 2, 3},
         QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")},
        {"a tag on what the drive lacks",
         QStringLiteral("SetTag"),
         {QStringLiteral("Demo"), id, QStringLiteral("nvoNothing"), 3, QVariant::fromValue(path)},
         QStringLiteral("Tarvos.Error.E4001")},
        {"an alarm bit out of range",
         QStringLiteral("Trip"),
         {QStringLiteral("Demo"), QStringLiteral("Drives/RZT1"), 99},
         QStringLiteral("Tarvos.Error.E4008")},
        {"a drive fault on a device there is not",
         QStringLiteral("SetDriveFault"),
         {QStringLiteral("Demo"), QStringLiteral("Drives/Nobody"), QStringLiteral("NoAnswer")},
         QStringLiteral("Tarvos.Error.E4001")},
        {"an unknown method",
         QStringLiteral("Format"),
         {},
         QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QDBusMessage reply = call(c.member, c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), c.error) << reply.errorMessage().toStdString();
    }

    // A client object whose last tag goes is freed: programs that come and go on one
    // connection never run out of them.
    for (int i = 0; i < 2 * NetworkServiceProtocol::kMaxClientsPerConnection; ++i) {
        const QVariant object =
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/passing/%1").arg(i)));
        for (int tag : {1, 0}) {
            const QDBusMessage reply =
                call(QStringLiteral("SetTag"),
                     {QStringLiteral("Demo"), id, QStringLiteral("nvoDrvStatus"), tag, object});
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
                << i << reply.errorMessage().toStdString();
        }
    }
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        NetworkServiceProtocol::kService, NetworkServiceProtocol::kPath,
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    EXPECT_TRUE(connection.call(introspect)
                    .arguments()
                    .value(0)
                    .toString()
                    .contains(QStringLiteral("<method name=\"SetTag\">")));

    // Tags are bounded per connection: client objects beyond the limit are refused,
    // and the refused ones cost nothing.
    QString refused;
    for (int i = 0; i < NetworkServiceProtocol::kMaxClientsPerConnection + 5 && refused.isEmpty();
         ++i) {
        const QDBusMessage reply =
            call(QStringLiteral("SetTag"),
                 {QStringLiteral("Demo"), id, QStringLiteral("nvoDrvStatus"), 1,
                  QVariant::fromValue(QDBusObjectPath(QStringLiteral("/probe/%1").arg(i)))});
        if (reply.type() == QDBusMessage::ErrorMessage)
            refused = reply.errorName();
    }
    EXPECT_EQ(refused, QStringLiteral("Tarvos.Error.E4014"));

    // The service still serves, and a client of its own sees the drive as before.
    auto window = client();
    EXPECT_DOUBLE_EQ(window->output(), 0.0);
}

TEST_F(SharedDrives, AClientOfAnotherNetworksFolderIsTurnedAway)
{
    // The same network name in another folder would be another drive under one name.
    const QString elsewhere = folder + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QString output;
    QTextStream out(&output);
    ASSERT_EQ(
        runNetDbTool({QStringLiteral("--dir"), elsewhere, QStringLiteral("init-demo")}, out, out),
        0);
    Client stranger(bus->address(), elsewhere);
    try {
        stranger.output();
        FAIL() << "a drive of another folder was served";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.number(), SimError::ServiceFailure);
        EXPECT_TRUE(
            error.description().contains(QStringLiteral("keeps the networks of ") + networks))
            << error.description().toStdString();
    }
}

} // namespace
