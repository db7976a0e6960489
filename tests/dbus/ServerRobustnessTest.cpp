// The plug-in server as careless or hostile clients use it: extreme values, calls on
// other clients' objects, pipelined calls, calls that create nothing, and directors
// that come right after the last one left.
#include "TestSupport.h"

#include "PrivateBus.h"

#include "PlugInNames.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace PlugInNames;
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
const QString kInvalidValue = QStringLiteral("Quorvex.Error.X800A017C");
const QString kObjectNotFound = QStringLiteral("Quorvex.Error.X800A4E25");
constexpr int kWaitMs = 20000;
// Every call of a long pipeline waits for all before it to be served.
constexpr int kPipelineWaitMs = 300000;

QDBusMessage setCall(const QString &path, const QString &name, const QVariant &value)
{
    return methodCall(path, kProperties, QStringLiteral("Set"),
                      {kObjectInterface, name, QVariant::fromValue(QDBusVariant(value))});
}

QDBusMessage getCall(const QString &path, const QString &name)
{
    return methodCall(path, kProperties, QStringLiteral("Get"), {kObjectInterface, name});
}

QDBusMessage sendCommandCall(const QString &path)
{
    return methodCall(path, kObjectInterface, QStringLiteral("SendCommand"),
                      {13, QVariant::fromValue(qint16(28)), QStringLiteral("Sub/Device/Block")});
}

QString objectPathOf(const QDBusMessage &reply)
{
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

QVariant valueOf(const QDBusMessage &reply)
{
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// Another client on the same bus.
class Client
{
public:
    Client(const QString &address, const QString &name)
        : m_name(name)
        , m_connection(QDBusConnection::connectToBus(address, name))
    {
    }
    ~Client() { QDBusConnection::disconnectFromBus(m_name); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    QDBusConnection &connection() { return m_connection; }
    QDBusMessage call(const QDBusMessage &message) { return m_connection.call(message); }

private:
    QString m_name;
    QDBusConnection m_connection;
};

class ServerRobustnessTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(bus.isUp()) << "no private bus"; }

    QString create()
    {
        const QDBusMessage reply = bus.connection().call(createCall());
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        bus.notePlugIn();
        return objectPathOf(reply);
    }

    PrivateBus bus;
};

TEST_F(ServerRobustnessTest, AnObjectAnswersOnlyTheConnectionThatCreatedIt)
{
    const QString mine = create();
    const qint64 pid = bus.notePlugIn();
    ASSERT_EQ(bus.connection().call(setCall(mine, QStringLiteral("Left"), 17)).type(),
              QDBusMessage::ReplyMessage);

    Client other(bus.address(), QStringLiteral("other-client"));
    const QDBusMessage calls[] = {
        methodCall(mine, kObjectInterface, QStringLiteral("Release")),
        methodCall(mine, kObjectInterface, QStringLiteral("ErrorInfo")),
        sendCommandCall(mine),
        getCall(mine, QStringLiteral("Left")),
        setCall(mine, QStringLiteral("Left"), 99),
        setCall(mine, QStringLiteral("Visible"), true),
        methodCall(mine, kProperties, QStringLiteral("GetAll"), {kObjectInterface}),
    };
    for (const QDBusMessage &call : calls) {
        SCOPED_TRACE(call.member().toStdString());
        EXPECT_EQ(other.call(call).errorName(), kAccessDenied);
    }

    // Nothing changed: the object is there and still answers its creator as before.
    EXPECT_EQ(bus.objectNodes(), QStringList{mine});
    EXPECT_EQ(valueOf(bus.getProperty(mine, QStringLiteral("Left"))).toInt(), 17);
    EXPECT_EQ(valueOf(bus.getProperty(mine, QStringLiteral("Visible"))).toBool(), false);

    // The other client has objects of its own.
    const QString theirs = objectPathOf(other.call(createCall()));
    ASSERT_FALSE(theirs.isEmpty());
    EXPECT_EQ(bus.call(theirs, kObjectInterface, QStringLiteral("Release")).errorName(),
              kAccessDenied);
    EXPECT_EQ(other.call(methodCall(theirs, kObjectInterface, QStringLiteral("Release"))).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(bus.call(mine, kObjectInterface, QStringLiteral("Release")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
}

// The crashes seen: a size that overflows a subtraction, sizes of gigabytes, positions
// the window system cannot hold. Refused ones change nothing; the rest read back as
// held.
TEST_F(ServerRobustnessTest, ExtremeGeometryNeitherCrashesNorExhaustsMemory)
{
    const QString path = create();
    const qint64 pid = bus.notePlugIn();
    constexpr qint32 kMin = std::numeric_limits<qint32>::min();
    constexpr qint32 kMax = std::numeric_limits<qint32>::max();
    struct Case
    {
        const char *property;
        qint32 value;
        bool refused;
    };
    const Case cases[] = {
        {"Height", kMin, true},  {"Width", kMin, true},  {"Height", -1, true},
        {"Left", kMin, true},    {"Top", kMax, true},    {"Left", 32768, true},
        {"Height", kMax, false}, {"Width", kMax, false}, {"Height", 1000000, false},
        {"Left", 32767, false},  {"Top", 32767, false},  {"Width", 700, false},
        {"Left", -32768, false},
    };
    for (const bool visible : {false, true}) {
        ASSERT_EQ(bus.setProperty(path, QStringLiteral("Visible"), visible).type(),
                  QDBusMessage::ReplyMessage);
        for (const Case &c : cases) {
            const QString property = QString::fromLatin1(c.property);
            SCOPED_TRACE(testing::Message() << c.property << " " << c.value << " " << visible);
            const int before = valueOf(bus.getProperty(path, property)).toInt();
            const QDBusMessage reply = bus.setProperty(path, property, c.value);
            const int after = valueOf(bus.getProperty(path, property)).toInt();
            if (c.refused) {
                EXPECT_EQ(reply.errorName(), kInvalidValue);
                EXPECT_EQ(reply.errorMessage(), QStringLiteral("Invalid property value"));
                EXPECT_EQ(after, before);
            } else {
                EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
                    << reply.errorMessage().toStdString();
                // A window system may keep a visible frame from leaving the screen's
                // left or top edge; within it the value reads back as set.
                if (c.value >= 32768) {
                    EXPECT_LT(after, 32768);
                } else if (c.value >= 0) {
                    EXPECT_EQ(after, c.value);
                }
            }
        }
    }
    // A size held while hidden is shown held.
    bus.setProperty(path, QStringLiteral("Visible"), false);
    bus.setProperty(path, QStringLiteral("Height"), kMax);
    bus.setProperty(path, QStringLiteral("Visible"), true);
    EXPECT_LT(valueOf(bus.getProperty(path, QStringLiteral("Height"))).toInt(), 32768);
    EXPECT_EQ(bus.pidOf(kService), pid);
    bus.setProperty(path, QStringLiteral("Visible"), false);
    EXPECT_EQ(bus.call(path, kObjectInterface, QStringLiteral("Release")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
}

// Commands let pending calls run; calls that pile up meanwhile must neither nest
// without end nor be lost. Served nested without a bound, this many calls overflow
// the server's stack. Each client keeps fewer calls open than the bus allows one
// connection.
TEST_F(ServerRobustnessTest, ThousandsOfPipelinedCommandsAreAllAnswered)
{
    constexpr int kClients = 40;
    constexpr int kCallsEach = 125;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<QString> paths;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(
            std::make_unique<Client>(bus.address(), QStringLiteral("piler-%1").arg(i)));
        const QDBusMessage reply = clients.back()->call(createCall());
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        paths.push_back(objectPathOf(reply));
    }
    const qint64 pid = bus.notePlugIn();

    std::vector<QDBusPendingCall> pending;
    pending.reserve(kClients * kCallsEach);
    for (int round = 0; round < kCallsEach; ++round)
        for (int i = 0; i < kClients; ++i)
            pending.push_back(clients[size_t(i)]->connection().asyncCall(
                sendCommandCall(paths[size_t(i)]), kPipelineWaitMs));
    int answered = 0;
    for (QDBusPendingCall &call : pending) {
        call.waitForFinished();
        if (call.reply().errorName() == kObjectNotFound)
            ++answered;
        else
            ADD_FAILURE() << call.reply().errorName().toStdString() << ": "
                          << call.reply().errorMessage().toStdString();
    }
    EXPECT_EQ(answered, kClients * kCallsEach);
    EXPECT_EQ(bus.pidOf(kService), pid);
    for (int i = 0; i < kClients; ++i)
        EXPECT_EQ(
            clients[size_t(i)]
                ->call(methodCall(paths[size_t(i)], kObjectInterface, QStringLiteral("Release")))
                .type(),
            QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
}

// The ending server gives its name up before it stops serving: a create right after
// the last release starts a fresh server, and one that reaches the ending server first
// is served there, and that server stays.
TEST_F(ServerRobustnessTest, CreateRightAfterTheLastReleaseNeverFails)
{
    QString path = create();
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(bus.call(path, kObjectInterface, QStringLiteral("Release")).type(),
                  QDBusMessage::ReplyMessage);
        path = create();
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(bus.getProperty(path, QStringLiteral("Version")).type(),
                  QDBusMessage::ReplyMessage);
    }
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QDBusPendingCall released = bus.connection().asyncCall(
            methodCall(path, kObjectInterface, QStringLiteral("Release")));
        QDBusPendingCall created = bus.connection().asyncCall(createCall());
        released.waitForFinished();
        created.waitForFinished();
        EXPECT_EQ(released.reply().type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(created.reply().type(), QDBusMessage::ReplyMessage)
            << created.reply().errorName().toStdString() << ": "
            << created.reply().errorMessage().toStdString();
        path = objectPathOf(created.reply());
        bus.notePlugIn();
        EXPECT_EQ(bus.getProperty(path, QStringLiteral("Version")).type(),
                  QDBusMessage::ReplyMessage);
    }
    const qint64 pid = bus.notePlugIn();
    EXPECT_EQ(bus.call(path, kObjectInterface, QStringLiteral("Release")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
}

// A server started by a call that creates nothing ends by itself after a short grace.
TEST_F(ServerRobustnessTest, AServerThatNoDirectorUsesEnds)
{
    const QDBusMessage calls[] = {
        methodCall(kFactoryPath, QStringLiteral("org.freedesktop.DBus.Peer"),
                   QStringLiteral("Ping")),
        getCall(kFactoryPath + QStringLiteral("/77"), QStringLiteral("Name")),
    };
    for (const QDBusMessage &call : calls) {
        SCOPED_TRACE(call.member().toStdString());
        bus.connection().call(call);
        const qint64 pid = bus.notePlugIn();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
        EXPECT_FALSE(bus.hasOwner(kService));
    }
}

} // namespace
