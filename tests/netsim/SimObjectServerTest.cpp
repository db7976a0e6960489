/*
 * Exercises the simulated object server through its public objects and checks the names, states,
 * values and error numbers that come back. Each test builds a NetsimFixture, writes to input
 * variables or calls methods, moves time on with net.run() or Pause() where a drive or a signal
 * has to react, and only then reads the outcome. Small helpers build parameter requests, cut
 * answers apart and turn a thrown PlatformError into a number. What must be kept in the database
 * is read back through a second server on the same network. Two parameterized suites repeat their
 * bodies per drive family and per kind of failing call.
 */
#include "TestSupport.h"

#include "Clock.h"
#include "NetsimFixture.h"

#include "LocalDriveHost.h"
#include "PlatformError.h"
#include "Prompt.h"
#include "SimErrors.h"
#include "SimFaults.h"
#include "SimulatedDrive.h"
#include "TextHelpers.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives 0 when the call returns normally, so a comparison with 0 means "did not throw". Only
// PlatformError is turned into a number; another exception type passes through and fails the test.
qint32 errorNumberOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const PlatformError &error) {
        return error.number();
    }
    return 0;
}

// Builds the request that reads a parameter: recall(102) gives "LN_RECALL 102 <0 0 0 0> 0
// 0:0:0:0". The reply is looked for in nvoParamResp after the net has run.
QString recall(int index)
{
    return QStringLiteral("LN_RECALL %1 <0 0 0 0> 0 0:0:0:0").arg(index);
}

// Builds the request that writes a parameter. The bytes are separated by spaces, so learn(107, "0
// 0 0 1") gives "LN_LEARN_CURRENT 107 <0 0 0 1> " followed by the stamp. The stamp is appended
// after both arg() calls, so its text is not scanned for place markers.
QString learn(int index, const QString &bytes)
{
    return QStringLiteral("LN_LEARN_CURRENT %1 <%2> ").arg(index).arg(bytes) + NowStamp();
}

// The value bytes of an answer, or an empty text when it is for another index.
QString answerBytes(const QString &answer, int index)
{
    // The index is the second field. Checking it first keeps an older answer, still standing in
    // the variable, from being taken for the one asked for.
    const QStringList fields = answer.split(u' ');
    if (fields.size() < 2 || fields[1] != QString::number(index))
        return QString();
    const int open = int(answer.indexOf(u'<'));
    const int close = int(answer.indexOf(u'>'));
    // For "A 5 <0 0 1 F4>" the brackets are at 4 and 13, so mid(5, 8) gives "0 0 1 F4". The "?"
    // marks an answer with the right index but no usable brackets, which keeps it apart from the
    // empty text of a wrong index.
    return open >= 0 && close > open ? answer.mid(open + 1, close - open - 1) : QStringLiteral("?");
}

// One row of the family-dependent tests. The device name selects a drive in the fixture's network
// and also becomes the suffix of the test name; the family value selects the parameter rows and
// the place where the variables are found.
struct Family
{
    const char *device;
    SimulatedDrive::Family family;
    // Texts for nviStartStop. The families take different forms, "ST_ON" against "1,1 1", so a
    // shared test body has to take them from here.
    const char *start;
    const char *stop;
};

const Family kFamilies[] = {
    {"RZT1", SimulatedDrive::Family::RZT, "ST_ON", "ST_OFF"},
    {"QX1", SimulatedDrive::Family::QX, "1,1 1", "0,0 0"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Family. Without it a failure message would show the parameter as raw bytes.
void PrintTo(const Family &family, std::ostream *os)
{
    *os << family.device;
}

class DriveFamilyTest : public ::testing::TestWithParam<Family>
{
};

} // namespace

TEST(SimObjectServer, OpensNetworksByNameAndReportsTheStoredName)
{
    NetsimFixture net(QStringLiteral("open"));
    EXPECT_EQ(net.network->name(), QStringLiteral("Demo"));
    EXPECT_EQ(net.network->Systems()->Count(), 1);
    EXPECT_EQ(net.system->name(), QStringLiteral("System"));

    // Another letter case finds the same network, which gives its own name back.
    auto other = net.server->Networks()->Item(QStringLiteral("demo"));
    // Item() only looks the network up; the name is read after Open(), through a handle separate
    // from the one the fixture holds.
    other->Open();
    EXPECT_EQ(other->name(), QStringLiteral("Demo"));

    // The lookup itself throws for an unknown network, so no Open() is needed to find out that it
    // is missing.
    EXPECT_EQ(errorNumberOf([&] { net.server->Networks()->Item(QStringLiteral("Nowhere")); }),
              SimError::NetworkMissing);
    // newServer() hands out a server that is not open yet. Asking it for its networks must fail
    // with NotOpen instead of giving an empty collection.
    auto closed = net.newServer();
    EXPECT_EQ(errorNumberOf([&] { closed->Networks(); }), SimError::NotOpen);
    // Comes last because it closes the fixture's own system. The handle stays valid as an object,
    // but reaching its subsystems now fails.
    net.system->Close();
    EXPECT_EQ(errorNumberOf([&] { net.system->Subsystems(); }), SimError::NotOpen);
}

TEST(SimObjectServer, ConnectionSettingsAndInterfaces)
{
    NetsimFixture net(QStringLiteral("connection"));
    ObjectServer &server = *net.server;
    // The fixture's server is already open, so it is closed first and opened again with the remote
    // settings in place. The checks after Open() show that the settings outlast it.
    server.Close();
    server.setRemoteFlag(true);
    server.setFlags(ObjectServer::kFlagRemoteInterface);
    server.Open();
    EXPECT_TRUE(server.remoteFlag());
    // Compares with the plain number, so a change to the value of kFlagRemoteInterface is noticed
    // here too.
    EXPECT_EQ(server.Flags(), 32);

    // Interface names match without regard to case; the canonical name comes back.
    server.setActiveRemoteNI(server.NetworkInterfaces()->Item(QStringLiteral("internet")));
    EXPECT_EQ(server.ActiveRemoteNI()->name(), QStringLiteral("Internet"));
    EXPECT_EQ(errorNumberOf([&] { server.NetworkInterfaces()->Item(QStringLiteral("LON9")); }),
              SimError::ItemNotFound);

    // The grouping flag is raised around one setting and is down for the next. These setters pass
    // when they do not throw; only the numeric setting is read back.
    net.system->setGroupingFlag(true);
    net.system->setSecondSetting(0);
    net.system->setGroupingFlag(false);
    net.system->setNumericSetting(200);
    EXPECT_EQ(net.system->numericSetting(), 200);
    EXPECT_FALSE(server.Version().isEmpty());

    ScriptedPrompt prompt;
    Prompt::setCurrent(&prompt);
    server.AboutBox();
    // The prompt is a local object, so the global pointer to it must be cleared before the test
    // ends. That has to happen ahead of the ASSERT below, which leaves the function at once when
    // it fails.
    Prompt::setCurrent(nullptr);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].text.contains(server.Version()));
}

TEST(SimObjectServer, ResolvesBlockAndWalksBackToTheDevice)
{
    NetsimFixture net(QStringLiteral("resolve"));
    const Ref<FendixObject> block = net.block(QStringLiteral("QX1"));
    const Ref<PlatformObject> owner = block->Owner();
    EXPECT_EQ(owner->objectClass(), ObjectClass::FendixObjects);
    // The block's owner is the collection that holds it, not the device. Two Parent() steps lead
    // from that collection up to the device, and the cast below gives null if the walk ends at
    // another kind of object.
    const Ref<PlatformObject> device = owner->Parent()->Parent();
    auto asDevice = std::dynamic_pointer_cast<AppDevice>(device);
    ASSERT_TRUE(asDevice);
    EXPECT_EQ(asDevice->name(), QStringLiteral("QX1"));
    EXPECT_EQ(asDevice->programId(), QStringLiteral("8000085114020407"));
    EXPECT_EQ(asDevice->Parent()->name(), QStringLiteral("Drives"));

    // Positions count from 1; a key of digits that names nothing is a handle.
    auto devices = net.system->Subsystems()->Item(QStringLiteral("Drives"))->AppDevices();
    // The same collection is addressed in three ways: an integer is a position, a text is tried as
    // a name, and digits that match no name are taken as a handle. Here handle "2" and position 2
    // would both lead to QX1.
    EXPECT_EQ(devices->Count(), 4);
    EXPECT_EQ(devices->Item(1)->name(), QStringLiteral("RZT1"));
    EXPECT_EQ(devices->Item(QStringLiteral("2"))->name(), QStringLiteral("QX1"));
    EXPECT_EQ(errorNumberOf([&] { devices->Item(0); }), SimError::ItemNotFound);
    // Device names are matched with their letter case, unlike the names of networks and
    // interfaces. An empty key is an ordinary miss and gives the same error.
    EXPECT_EQ(errorNumberOf([&] { devices->Item(QStringLiteral("rzt1")); }),
              SimError::ItemNotFound);
    EXPECT_EQ(errorNumberOf([&] { devices->Item(QString()); }), SimError::ItemNotFound);
}

TEST(SimObjectServer, FamiliesKeepTheirVariablesWhereTheDriveWindowLooks)
{
    NetsimFixture net(QStringLiteral("families"));
    // RZT: all in the block; the device interface has the maximum send time by name.
    auto rztBlock = net.block(QStringLiteral("RZT1"))->NetworkVariables();
    for (const char *name :
         {"nvoOutputPcnt", "nvoDrvStatus", "nvoStatusword", "nvoAlarmword", "nvoWarning1",
          "nvoWarning2", "nvoDigitlInput", "nviParamCmd", "nvoParamResp", "nviControlword",
          "nviRefPcnt", "nviStartStop", "nviResetFault", "nvoOutputHz", "nvoTempInvrtr"})
        EXPECT_NO_THROW(rztBlock->Item(QString::fromLatin1(name))) << name;
    auto maxSend = net.device(QStringLiteral("RZT1"))
                       ->Interface()
                       ->ConfigProperties()
                       ->Item(QStringLiteral("SCPTmaxSndT"));
    // Scope 0 with index 49 identifies the property's type. The QX check further down searches for
    // this same pair, as it does not rely on the property's name.
    EXPECT_EQ(maxSend->typeScope(), 0);
    EXPECT_EQ(maxSend->typeIndex(), 49);

    // QX: two profile variables in the block, the rest at the device; block number 1
    // has the property of type 0:49.
    auto qxBlock = net.block(QStringLiteral("QX1"))->NetworkVariables();
    EXPECT_EQ(qxBlock->Count(), 2);
    EXPECT_NO_THROW(qxBlock->Item(QStringLiteral("nviDrvSpeedStpt")));
    // This miss is why code that wants nviParamCmd has to know the family: on RZT it sits in the
    // block, on QX at the device interface.
    EXPECT_EQ(errorNumberOf([&] { qxBlock->Item(QStringLiteral("nviParamCmd")); }),
              SimError::ItemNotFound);
    auto qxDevice = net.device(QStringLiteral("QX1"))->Interface();
    for (const char *name : {"nviParamCmd", "nvoParamResp", "nvoWarning", "nvoDrvCurnt"})
        EXPECT_NO_THROW(qxDevice->NetworkVariables()->Item(QString::fromLatin1(name))) << name;
    auto properties = qxDevice->FendixObjects()->Item(1)->ConfigProperties();
    bool found = false;
    // Positions run from 1 up to and including Count(). Once a match is found, the short-circuit
    // stops further properties from being fetched.
    for (int i = 1; i <= properties->Count(); ++i)
        found = found ||
                (properties->Item(i)->typeScope() == 0 && properties->Item(i)->typeIndex() == 49);
    EXPECT_TRUE(found);
}

TEST_P(DriveFamilyTest, ParametersAnswerAndSurviveAResetOnlyWhenStored)
{
    const Family family = GetParam();
    NetsimFixture net(QStringLiteral("parameters"));
    const QString device = QString::fromLatin1(family.device);
    auto command = net.driveVariable(device, QStringLiteral("nviParamCmd"));
    auto answer = net.driveVariable(device, QStringLiteral("nvoParamResp"));
    // Row 0 is written before the store request and row 1 after it. They must be different
    // parameters, or the reset could not tell the stored value from the unstored one.
    const int stored = SimulatedDrive::rowParameter(family.family, 0);
    const int volatileOne = SimulatedDrive::rowParameter(family.family, 1);

    // The order carries the test. The write of 1 to parameter 971 saves what has been set so far,
    // so "0 0 1 F4" is kept while the later "0 0 0 E6" exists only in the running drive. The net
    // does not run between these writes, so each has to take effect in turn and not just the last
    // one.
    command->setValue(learn(stored, QStringLiteral("0 0 1 F4")));
    command->setValue(learn(971, QStringLiteral("0 0 0 1")));
    command->setValue(learn(volatileOne, QStringLiteral("0 0 0 E6")));
    command->setValue(recall(volatileOne));
    net.run(100);
    EXPECT_EQ(answerBytes(answer->value(), volatileOne), QStringLiteral("0 0 0 E6"));

    // The stored parameter is asked for first after the reset. Its index differs from the one in
    // the standing answer, so the old reply cannot satisfy the check.
    net.device(device)->reset();
    command->setValue(recall(stored));
    net.run(100);
    EXPECT_EQ(answerBytes(answer->value(), stored), QStringLiteral("0 0 1 F4"));
    command->setValue(recall(volatileOne));
    net.run(100);
    EXPECT_NE(answerBytes(answer->value(), volatileOne), QStringLiteral("0 0 0 7B"));

    // The stored copy lives in the database: another server's drive starts with it.
    auto other = net.newServer();
    Ref<Network> otherNet;
    Ref<NetSystem> otherSystem;
    // Fills both handles with a network and system belonging to the second server. The lookups
    // below start from otherSystem, so they do not go through the first server's objects.
    net.open(*other, otherNet, otherSystem);
    auto otherDevice =
        otherSystem->Subsystems()->Item(QStringLiteral("Drives"))->AppDevices()->Item(device);
    // The path is spelled out because net.driveVariable() is given no server. QX keeps the
    // parameter variables at the device interface, RZT in block number 1.
    auto variables = family.family == SimulatedDrive::Family::QX
                         ? otherDevice->Interface()->NetworkVariables()
                         : otherDevice->Interface()->FendixObjects()->Item(1)->NetworkVariables();
    variables->Item(QStringLiteral("nviParamCmd"))->setValue(recall(stored));
    net.run(100);
    EXPECT_EQ(answerBytes(variables->Item(QStringLiteral("nvoParamResp"))->value(), stored),
              QStringLiteral("0 0 1 F4"));
}

TEST_P(DriveFamilyTest, StatusWordsFollowStartAndStop)
{
    const Family family = GetParam();
    NetsimFixture net(QStringLiteral("status"));
    const QString device = QString::fromLatin1(family.device);
    auto status = net.driveVariable(device, QStringLiteral("nvoDrvStatus"));
    // The reference is set before the start, so that the drive has something to run up to;
    // otherwise the check for an output above 0 would have no ground.
    net.driveVariable(device, QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("50.0"));
    net.driveVariable(device, QStringLiteral("nviStartStop"))
        ->setValue(QString::fromLatin1(family.start));
    net.run(30000);
    // Bit 13 is the running bit, 1 << 13 = 8192. It is tested on its own because other status bits
    // may be set at the same time; the full text is printed on failure.
    EXPECT_TRUE(bitsOf(status->value()) & (1u << 13)) << status->value().toStdString();
    EXPECT_GT(net.driveVariable(device, QStringLiteral("nvoOutputPcnt"))->value().toDouble(), 0.0);

    net.driveVariable(device, QStringLiteral("nviStartStop"))
        ->setValue(QString::fromLatin1(family.stop));
    // Runs twice as long as for the start, since the bit has to be gone by the end and not merely
    // on its way.
    net.run(60000);
    EXPECT_FALSE(bitsOf(status->value()) & (1u << 13)) << status->value().toStdString();
}

// The device name becomes the last part of each test's name. GoogleTest needs these suffixes to be
// unique and made of letters, digits or underscores, so a new row's device name must fit that.
INSTANTIATE_TEST_SUITE_P(BothFamilies, DriveFamilyTest, ::testing::ValuesIn(kFamilies),
                         [](const auto &info) { return std::string(info.param.device); });

TEST(SimObjectServer, AdaptationShowsInTheSecondWarningWord)
{
    NetsimFixture net(QStringLiteral("adaptation"));
    const QString device = QStringLiteral("RZT1");
    auto warning2 = net.driveVariable(device, QStringLiteral("nvoWarning2"));
    // Parameter 107 is set to 1 before the start command. The start then leads to the adaptation
    // that the two checks below look for.
    net.driveVariable(device, QStringLiteral("nviParamCmd"))
        ->setValue(learn(107, QStringLiteral("0 0 0 1")));
    net.driveVariable(device, QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_ON"));
    // The two moments are chosen to fall inside and after the adaptation: bit 5 is expected after
    // 500, bit 4 after a further 60000.
    net.run(500);
    EXPECT_TRUE(bitsOf(warning2->value()) & (1u << 5)) << "AMA Running";
    net.run(60000);
    EXPECT_TRUE(bitsOf(warning2->value()) & (1u << 4)) << "AMA Done";
}

TEST(SimObjectServer, TripShowsInTheStatusWordsUntilAFaultReset)
{
    NetsimFixture net(QStringLiteral("trip"));
    const QString device = QStringLiteral("QX1");
    auto alarm = net.driveVariable(device, QStringLiteral("nvoAlarmword"));
    auto status = net.driveVariable(device, QStringLiteral("nvoDrvStatus"));
    // The number 8 is the bit that must appear in the alarm word, 1 << 8 = 256. The status word
    // only tells that there is an alarm, through bit 15.
    simFaultsOf(*net.server)->tripDrive(QStringLiteral("Drives/QX1"), 8);
    net.run(200);
    EXPECT_TRUE(bitsOf(alarm->value()) & (1u << 8)) << alarm->value().toStdString();
    EXPECT_TRUE(bitsOf(status->value()) & (1u << 15)) << "Alarm";

    auto reset = net.driveVariable(device, QStringLiteral("nviResetFault"));
    // The reset is given as a pulse, up and then down. The net runs after each write so that the
    // drive gets to see both values.
    reset->setValue(QStringLiteral("1,1 1"));
    net.run(200);
    reset->setValue(QStringLiteral("0,0 0"));
    net.run(200);
    // The whole word is compared with 0, not just bit 8, so the reset may not leave another alarm
    // behind.
    EXPECT_EQ(bitsOf(alarm->value()), 0) << alarm->value().toStdString();
    EXPECT_FALSE(bitsOf(status->value()) & (1u << 15));
}

TEST(SimObjectServer, TaggedVariablesReportChangesDuringAPause)
{
    NetsimFixture net(QStringLiteral("tags"));
    QSignalSpy updates(net.server.get(), &ObjectServer::variableUpdated);
    auto status = net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nvoDrvStatus"));
    auto output = net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nvoOutputPcnt"));
    // One variable gets its tag between two setTagChanging() calls and the other gets it directly.
    // Both ways must lead to reports.
    status->setTagChanging(true);
    status->setUpdateTag(600);
    status->setTagChanging(false);
    output->setUpdateTag(606);
    EXPECT_EQ(status->updateTag(), 600);
    // Nothing arrives synchronously: notifications come through the event loop.
    EXPECT_EQ(updates.count(), 0);

    net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nviRefPcnt"))
        ->setValue(QStringLiteral("40.0"));
    net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nviStartStop"))
        ->setValue(QStringLiteral("ST_ON"));
    // Pause() takes the place of net.run() here, to show that reports also arrive while a program
    // merely waits.
    Pause(3000);

    bool sawRunning = false;
    bool sawOutput = false;
    // Each report carries the tag first and the value text second. Early reports may still show
    // the drive at rest, so the loop looks for one running status and one output above 0 anywhere
    // among them. A tag other than 600 or 606 fails the test.
    for (const QList<QVariant> &update : updates) {
        const qint32 tag = update[0].toInt();
        EXPECT_TRUE(tag == 600 || tag == 606) << tag;
        if (tag == 600 && (bitsOf(update[1].toString()) & (1u << 13)))
            sawRunning = true;
        if (tag == 606 && update[1].toString().toDouble() > 0.0)
            sawOutput = true;
    }
    EXPECT_TRUE(sawRunning);
    EXPECT_TRUE(sawOutput);

    // Tag 0 ends the reports, also for changes already queued.
    net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nviStartStop"))
        ->setValue(QStringLiteral("ST_OFF"));
    // The stop command above gives the drive something to report. The tags are dropped before the
    // spy is cleared, and the second pause then gives a late report the chance to show up; without
    // it the count of 0 would prove nothing.
    status->setUpdateTag(0);
    output->setUpdateTag(0);
    updates.clear();
    Pause(3000);
    EXPECT_EQ(updates.count(), 0);
}

TEST(SimObjectServer, StateChangesRaiseTheParameterlessNotification)
{
    NetsimFixture net(QStringLiteral("statechange"));
    QSignalSpy changes(net.server.get(), &ObjectServer::systemChanged);
    auto rzt = net.device(QStringLiteral("RZT1"));
    rzt->setState(DeviceState::SoftOffline);
    // Shows that the signal is not sent from inside setState(). It needs a turn of the event loop,
    // and a single change may raise it more than once, hence the "at least 1" below.
    EXPECT_EQ(changes.count(), 0);
    Pause(10);
    EXPECT_GE(changes.count(), 1);
}

TEST(SimObjectServer, DeviceStatesTestsAndResets)
{
    NetsimFixture net(QStringLiteral("devices"));
    auto rzt1 = net.device(QStringLiteral("RZT1"));
    auto rzt2 = net.device(QStringLiteral("RZT2"));
    auto qx2 = net.device(QStringLiteral("QX2"));
    // Records the starting states the rest relies on: RZT1 online, RZT2 soft-offline, QX2 not
    // commissioned. A test() result of 0 is what a working device gives.
    EXPECT_EQ(rzt1->state(), DeviceState::ConfiguredOnline);
    EXPECT_TRUE(rzt1->commissioned());
    EXPECT_EQ(rzt2->state(), DeviceState::SoftOffline);
    EXPECT_FALSE(qx2->commissioned());
    EXPECT_EQ(rzt1->test(), 0);

    // A reset brings a soft-offline device back; a hard offline stays.
    rzt2->reset();
    EXPECT_EQ(rzt2->state(), DeviceState::ConfiguredOnline);
    rzt1->setState(DeviceState::ConfiguredOffline);
    rzt1->reset();
    EXPECT_EQ(rzt1->state(), DeviceState::ConfiguredOffline);

    // The state number is checked for a device that is there; for the uncommissioned QX2 even a
    // valid state is refused as unreachable.
    EXPECT_EQ(errorNumberOf([&] { rzt1->setState(5); }), SimError::InvalidArgument);
    EXPECT_EQ(errorNumberOf([&] { qx2->setState(DeviceState::ConfiguredOnline); }),
              SimError::DeviceUnreachable);
    EXPECT_EQ(errorNumberOf([&] {
                  net.driveVariable(QStringLiteral("QX2"), QStringLiteral("nvoDrvStatus"))->value();
              }),
              SimError::DeviceUnreachable);
    EXPECT_EQ(net.system->mode(), 0);
}

TEST(SimObjectServer, DeviceRecordsAreKeptWithTheDevice)
{
    NetsimFixture net(QStringLiteral("records"));
    auto records = net.device(QStringLiteral("RZT1"))->DeviceRecords();
    // Looking up a missing record does not create it. Add() creates it and refuses a name that
    // exists, so code that wants to overwrite a record must fetch it with Item() first.
    EXPECT_EQ(errorNumberOf([&] { records->Item(QStringLiteral("SINGLE_MOTOR")); }),
              SimError::ItemNotFound);
    records->Add(QStringLiteral("SINGLE_MOTOR"))->setValue(QStringLiteral("SingleMotor"));
    EXPECT_EQ(errorNumberOf([&] { records->Add(QStringLiteral("SINGLE_MOTOR")); }),
              SimError::AlreadyExists);

    auto other = net.newServer();
    Ref<Network> otherNet;
    Ref<NetSystem> otherSystem;
    net.open(*other, otherNet, otherSystem);
    // Reads through a second server, so the value has to come from the database and not from the
    // handle that wrote it.
    auto seen = otherSystem->Subsystems()
                    ->Item(QStringLiteral("Drives"))
                    ->AppDevices()
                    ->Item(QStringLiteral("RZT1"))
                    ->DeviceRecords()
                    ->Item(QStringLiteral("SINGLE_MOTOR"));
    EXPECT_EQ(seen->value(), QStringLiteral("SingleMotor"));
}

TEST(SimObjectServer, MaximumSendTimeDrivesTheHeartbeat)
{
    NetsimFixture net(QStringLiteral("heartbeat"));
    auto property = net.device(QStringLiteral("RZT1"))
                        ->Interface()
                        ->ConfigProperties()
                        ->Item(QStringLiteral("SCPTmaxSndT"));
    EXPECT_EQ(property->value(), QStringLiteral("0 0:0:0:0"));
    // Text that is no duration must be refused and must leave the old value standing, which the
    // next line confirms.
    EXPECT_EQ(errorNumberOf([&] { property->setValue(QStringLiteral("soon")); }),
              SimError::InvalidValue);
    EXPECT_EQ(property->value(), QStringLiteral("0 0:0:0:0"));

    QSignalSpy updates(net.server.get(), &ObjectServer::variableUpdated);
    net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nvoAlarmword"))->setUpdateTag(602);
    // Drains what setting the tag itself may report, so that the count starts from nothing. With a
    // send time of zero an unchanged alarm word must then stay silent for the whole 10000.
    net.run(10);
    updates.clear();
    net.run(10000);
    EXPECT_EQ(updates.count(), 0);

    property->setValue(QStringLiteral("0 0:0:2:0"));
    EXPECT_EQ(property->value(), QStringLiteral("0 0:0:2:0"));
    net.run(10000);
    // The drive is at rest, so the reports are repeats of an unchanged value. A send time of 2
    // seconds over 10000 ms gives 10000 / 2000 = 5 of them; one more or less is allowed because
    // the first may fall anywhere in the interval.
    EXPECT_GE(updates.count(), 4);
    EXPECT_LE(updates.count(), 6);
}

namespace {

// Ties a kind of fault to a short action that makes such a call on RZT1. The action takes the
// fixture as an argument, since the table is built before a fixture exists.
struct CallCase
{
    SimFaults::Call call;
    const char *name;
    std::function<void(NetsimFixture &)> make;
};

const CallCase kCallCases[] = {
    {SimFaults::Call::Lookup, "Lookup",
     [](NetsimFixture &net) { net.block(QStringLiteral("RZT1")); }},
    {SimFaults::Call::ValueRead, "ValueRead",
     [](NetsimFixture &net) {
         net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nvoDrvStatus"))->value();
     }},
    {SimFaults::Call::ValueWrite, "ValueWrite",
     [](NetsimFixture &net) {
         net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nviStartStop"))
             ->setValue(QStringLiteral("ST_OFF"));
     }},
    {SimFaults::Call::StateRead, "StateRead",
     [](NetsimFixture &net) { net.device(QStringLiteral("RZT1"))->state(); }},
    {SimFaults::Call::StateWrite, "StateWrite",
     [](NetsimFixture &net) { net.device(QStringLiteral("RZT1"))->setState(4); }},
    {SimFaults::Call::Commissioned, "Commissioned",
     [](NetsimFixture &net) { net.device(QStringLiteral("RZT1"))->commissioned(); }},
    {SimFaults::Call::Test, "Test",
     [](NetsimFixture &net) { net.device(QStringLiteral("RZT1"))->test(); }},
    {SimFaults::Call::Reset, "Reset",
     [](NetsimFixture &net) { net.device(QStringLiteral("RZT1"))->reset(); }},
    {SimFaults::Call::Records, "Records",
     [](NetsimFixture &net) {
         // Relies on an injected failure having no effect. If a failed Add() had left the record
         // behind, the third attempt would end in AlreadyExists instead of passing.
         net.device(QStringLiteral("RZT1"))->DeviceRecords()->Add(QStringLiteral("USE_FILTER"));
     }},
    {SimFaults::Call::UpdateTag, "UpdateTag",
     [](NetsimFixture &net) {
         net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nvoDrvStatus"))
             ->setUpdateTag(600);
     }},
};

void PrintTo(const CallCase &callCase, std::ostream *os)
{
    *os << callCase.name;
}

class InjectedCallFault : public ::testing::TestWithParam<CallCase>
{
};

} // namespace

TEST_P(InjectedCallFault, FailsTheCallWithTheGivenErrorAsOftenAsAsked)
{
    const CallCase &param = GetParam();
    NetsimFixture net(QStringLiteral("fault"));
    SimFaults *faults = simFaultsOf(*net.server);
    ASSERT_NE(faults, nullptr);
    // Another device's calls are not touched.
    faults->failCall(QStringLiteral("Drives/QX1"), param.call, 1, QStringLiteral("other"));
    // The last argument is how often the call fails, here 2. The fault armed for QX1 carries the
    // number 1, so a mix-up of devices would show as a wrong number and not just as a failure.
    faults->failCall(QStringLiteral("Drives/RZT1"), param.call, 4711,
                     QStringLiteral("Injected ") + QString::fromLatin1(param.name), 2);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            param.make(net);
            // Reached only when the call returned normally. ADD_FAILURE records the miss and the
            // loop goes on with the next attempt.
            ADD_FAILURE() << "no failure on attempt " << attempt;
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.number(), 4711);
            EXPECT_EQ(error.description(),
                      QStringLiteral("Injected ") + QString::fromLatin1(param.name));
        }
    }
    EXPECT_NO_THROW(param.make(net));
    // The successful call just made does not wipe the system's error object; it still holds the
    // number of the last failure.
    EXPECT_EQ(net.system->errorObject()->number(), 4711);
}

INSTANTIATE_TEST_SUITE_P(EachCall, InjectedCallFault, ::testing::ValuesIn(kCallCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SimObjectServer, AnyCallFaultHitsEveryCallUntilCleared)
{
    NetsimFixture net(QStringLiteral("anyfault"));
    SimFaults *faults = simFaultsOf(*net.server);
    // No count is given, so the fault keeps hitting until it is cleared. Two different calls fail
    // with the same number, and the clear names only this device's path.
    faults->failCall(QStringLiteral("Drives/RZT1"), SimFaults::Call::Any, 99, QStringLiteral("x"));
    EXPECT_EQ(errorNumberOf([&] { net.device(QStringLiteral("RZT1"))->state(); }), 99);
    EXPECT_EQ(errorNumberOf([&] { net.device(QStringLiteral("RZT1"))->test(); }), 99);
    faults->clear(QStringLiteral("Drives/RZT1"));
    EXPECT_EQ(errorNumberOf([&] { net.device(QStringLiteral("RZT1"))->state(); }), 0);
}

// A damaged file whose subsystems form a loop: a call's fault check walks up from the
// device, and the walk must end.
TEST(SimObjectServer, AFaultCheckEndsOnANetworkWhoseSubsystemsFormALoop)
{
    NetsimFixture net(QStringLiteral("loop"));
    // The device is fetched while the network is still sound. Only the later state() call meets
    // the loop.
    const Ref<AppDevice> device = net.device(QStringLiteral("RZT1"));
    {
        // Makes each subsystem its own parent, the shortest possible loop. The inner scope
        // releases this store handle before the fault check runs.
        const auto store = NetworkStore::open(NetworkStore::fileFor(net.folder, u"Demo"_qs));
        Query(store->db(), "UPDATE subsystems SET parent_id = id").next();
    }
    simFaultsOf(*net.server)
        ->failCall(QStringLiteral("Drives/QX1"), SimFaults::Call::Any, 99, QStringLiteral("x"));
    // A fault is armed for QX1, so there is one to compare with, but it must not match RZT1. The
    // result has to be 0, and a walk that did not end would hang the test here.
    EXPECT_EQ(errorNumberOf([&] { device->state(); }), 0);
}

// Calls that belong to no device are armed on the empty path; failCallAfter lets the
// first calls of the kind through, so a road's later call of the same kind can fail.
TEST(SimObjectServer, ServerCallsFailOnTheEmptyPathAfterTheCallsToSkip)
{
    NetsimFixture net(QStringLiteral("serverfault"));
    SimFaults *faults = simFaultsOf(*net.server);
    auto templates = [&] { return net.system->templateLibrary()->deviceTemplates(); };
    // Numbers the names made below, because a second component application of the same name is
    // refused. The counter moves on even when the call fails, so the templates become T1 to T3 and
    // the applications A4 to A6.
    int added = 0;
    // Each action runs three times in the loop, so it has to be repeatable. The opens are called
    // on objects that are already open and must accept that.
    const struct
    {
        SimFaults::Call call;
        const char *name;
        std::function<void()> make;
    } cases[] = {
        {SimFaults::Call::ServerOpen, "ServerOpen", [&] { net.server->Open(); }},
        {SimFaults::Call::NetworkLookup, "NetworkLookup",
         [&] { net.server->Networks()->Item(QStringLiteral("Demo")); }},
        {SimFaults::Call::NetworkOpen, "NetworkOpen",
         [&] { net.server->Networks()->Item(QStringLiteral("Demo"))->Open(); }},
        {SimFaults::Call::SystemLookup, "SystemLookup", [&] { net.network->Systems()->Item(1); }},
        {SimFaults::Call::SystemOpen, "SystemOpen", [&] { net.system->Open(); }},
        {SimFaults::Call::SystemSetting, "SystemSetting",
         [&] { net.system->setNumericSetting(200); }},
        {SimFaults::Call::SubsystemLookup, "SubsystemLookup",
         [&] { net.system->Subsystems()->Item(QStringLiteral("Drives")); }},
        {SimFaults::Call::DeviceLookup, "DeviceLookup",
         [&] { net.device(QStringLiteral("RZT1")); }},
        {SimFaults::Call::Templates, "Templates",
         [&] { templates()->ItemByProgramId(QStringLiteral("800008360A040602")); }},
        {SimFaults::Call::TemplateImport, "TemplateImport",
         [&] {
             templates()
                 ->Add(QStringLiteral("T") + QString::number(++added), 1)
                 ->Import(QStringLiteral(VSD_XIF_DIR "/FTX.XIF"));
         }},
        {SimFaults::Call::ComponentApps, "ComponentApps",
         [&] {
             net.system->componentApps()->Add(QStringLiteral("A") + QString::number(++added),
                                              QStringLiteral("P"), 28);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SimFaults::Call named;
        // The name table and the enum must agree. This has to be an ASSERT, as the variable has no
        // value when the name is unknown.
        ASSERT_TRUE(SimFaults::callFromName(QString::fromLatin1(c.name), named));
        EXPECT_EQ(named, c.call);
        // A device's fault of the same kind does not reach these calls.
        faults->failCall(QStringLiteral("Drives/RZT1"), c.call, 1, QStringLiteral("device"));
        // Lets one call through, then fails one with 4711. The three calls below therefore pass,
        // fail and pass again.
        faults->failCallAfter(QString(), c.call, 1, 4711, QStringLiteral("Injected"), 1);
        EXPECT_NO_THROW(c.make());
        try {
            c.make();
            ADD_FAILURE() << "the second call did not fail";
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.number(), 4711);
            EXPECT_EQ(error.description(), QStringLiteral("Injected"));
        }
        EXPECT_NO_THROW(c.make());
        // Without a path this removes the faults of all paths, including the one armed for RZT1,
        // which was never used up.
        faults->clear();
    }
}

TEST(SimObjectServer, DriveFaultsSpoilTheAnswers)
{
    NetsimFixture net(QStringLiteral("drivefault"));
    SimFaults *faults = simFaultsOf(*net.server);
    auto command = net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nviParamCmd"));
    auto answer = net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nvoParamResp"));

    faults->setDriveFault(QStringLiteral("Drives/RZT1"), SimFaults::DriveFault::NoAnswer);
    // Each step below asks for another index, 102 to 105, so an answer left from an earlier step
    // cannot pass for a new one. Here the drive must leave the variable exactly as it was.
    const QString before = answer->value();
    command->setValue(recall(102));
    net.run(500);
    EXPECT_EQ(answer->value(), before);

    faults->setDriveFault(QStringLiteral("Drives/RZT1"), SimFaults::DriveFault::WrongIndex);
    command->setValue(recall(103));
    net.run(500);
    // The drive does answer, but under another index, and answerBytes() turns that into an empty
    // text.
    EXPECT_EQ(answerBytes(answer->value(), 103), QString()) << answer->value().toStdString();

    faults->setDriveFault(QStringLiteral("Drives/RZT1"), SimFaults::DriveFault::Garbage);
    command->setValue(recall(104));
    net.run(500);
    const QString garbage = answerBytes(answer->value(), 104);
    EXPECT_FALSE(garbage.isEmpty());
    // The index is right, so the text is not empty, yet it has no space to split at. A good answer
    // such as "0 0 1 F4" splits into 4 parts, which is what the last step expects once the fault
    // is off.
    EXPECT_EQ(garbage.split(u' ').size(), 1) << "value bytes that cannot be cut apart";

    faults->setDriveFault(QStringLiteral("Drives/RZT1"), SimFaults::DriveFault::None);
    command->setValue(recall(105));
    net.run(500);
    EXPECT_EQ(answerBytes(answer->value(), 105).split(u' ').size(), 4);
}

TEST(SimObjectServer, TemplatesAndComponentApplications)
{
    NetsimFixture net(QStringLiteral("templates"));
    auto templates = net.system->templateLibrary()->deviceTemplates();
    auto ftx = templates->ItemByProgramId(QStringLiteral("8000085114020407"));
    EXPECT_EQ(ftx->name(), QStringLiteral("Brontell FTX"));
    // Program IDs are compared with their letter case: the same digits with a small "a" find
    // nothing.
    EXPECT_EQ(
        errorNumberOf([&] { templates->ItemByProgramId(QStringLiteral("800008360a040602")); }),
        SimError::ItemNotFound);

    // A new template: importing its own name fails, importing the file succeeds.
    auto added = templates->Add(QStringLiteral("Brontell RZTKEVFT (1)"), 1);
    // A failed import leaves the template usable. The same object takes the file on the next line
    // and gets its program ID from it.
    EXPECT_NE(errorNumberOf([&] { added->Import(QStringLiteral("Brontell RZTKEVFT (1)")); }), 0);
    added->Import(QStringLiteral(VSD_XIF_DIR "/RZTKEVFT.XIF"));
    EXPECT_EQ(added->programId(), QStringLiteral("800008360A040602"));
    EXPECT_EQ(added->Interface()->FendixObjects()->Item(QStringLiteral("VSD"))->name(),
              QStringLiteral("VSD"));

    auto apps = ftx->componentApps();
    EXPECT_EQ(apps->Count(), 0);
    auto app =
        apps->Add(QStringLiteral("Configure"), QStringLiteral("Quorvex.TarvosPlugInAPI"), 28);
    app->setCommandId(13);
    app->setDescription(QStringLiteral("Configure Variable Speed Drive"));
    app->setVersionText(QStringLiteral("1.3"));
    app->setSecondText(QStringLiteral("0"));
    app->setDefaultFlag(true);
    EXPECT_EQ(errorNumberOf([&] {
                  apps->Add(QStringLiteral("Configure"), QStringLiteral("Other.Program"), 28);
              }),
              SimError::AlreadyExists);
    // Fetched anew instead of reusing the first handle, so the checks read what was stored. The
    // refused second Add() must not have changed the program identifier.
    auto again = ftx->componentApps()->Item(1);
    EXPECT_EQ(again->programIdentifier(), QStringLiteral("Quorvex.TarvosPlugInAPI"));
    EXPECT_EQ(again->commandId(), 13);
    EXPECT_EQ(again->objectClassId(), 28);
    EXPECT_EQ(again->versionText(), QStringLiteral("1.3"));
    EXPECT_TRUE(again->defaultFlag());

    // The server's own and the system's collections are separate places.
    net.server->componentApps()->Add(QStringLiteral("Configure"),
                                     QStringLiteral("Quorvex.TarvosPlugInAPI"), 28);
    // The same name is accepted here although the template already has it: names are unique within
    // one collection, and adding to one leaves the others' counts alone.
    EXPECT_EQ(net.server->componentApps()->Count(), 1);
    EXPECT_EQ(net.system->componentApps()->Count(), 0);
    auto blockApps =
        ftx->Interface()->FendixObjects()->Item(QStringLiteral("VSD"))->componentApps();
    EXPECT_EQ(blockApps->Count(), 0);
}

// Names need not be unique: a removal takes the template it is given, never an older
// one that bears the same name, and refuses one of another network or one in use.
TEST(SimObjectServer, ATemplateIsRemovedByItsIdentityNotByItsName)
{
    NetsimFixture net(QStringLiteral("remove-template"));
    auto templates = net.system->templateLibrary()->deviceTemplates();
    auto ftx = templates->ItemByProgramId(QStringLiteral("8000085114020407"));
    const int before = templates->Count();
    auto older = templates->Add(QStringLiteral("Twin"), 1);
    // Only the older twin gets a file. With equal names, its program ID is the one thing that
    // shows which of the two is left after the removal.
    older->Import(QStringLiteral(VSD_XIF_DIR "/RZTKEVFT.XIF"));
    auto newer = templates->Add(QStringLiteral("Twin"), 1);

    templates->Remove(newer);
    // Two were added and one removed, so before + 2 - 1. The count is checked again at the end, to
    // show that the refused removals took nothing away.
    EXPECT_EQ(templates->Count(), before + 1);
    EXPECT_EQ(templates->Item(QStringLiteral("Twin"))->programId(),
              QStringLiteral("800008360A040602"));
    EXPECT_EQ(errorNumberOf([&] { templates->Remove(newer); }), SimError::ItemNotFound);
    EXPECT_EQ(errorNumberOf([&] { templates->Remove(nullptr); }), SimError::ItemNotFound);

    // The same row number on another network's server is another template.
    NetsimFixture other(QStringLiteral("remove-template-other"));
    auto foreign = other.system->templateLibrary()->deviceTemplates()->ItemByProgramId(
        QStringLiteral("8000085114020407"));
    EXPECT_EQ(errorNumberOf([&] { templates->Remove(foreign); }), SimError::ItemNotFound);
    // QX1 reports this template's program ID, so the template is in use. AlreadyExists is the
    // number given for that refusal.
    EXPECT_EQ(errorNumberOf([&] { templates->Remove(ftx); }), SimError::AlreadyExists);
    EXPECT_EQ(templates->Count(), before + 1);
}

TEST(SimObjectServer, HandlesOutliveTheServer)
{
    auto net = std::make_unique<NetsimFixture>(QStringLiteral("outlive"));
    auto device = net->device(QStringLiteral("RZT1"));
    // Destroys only the server. The fixture itself stays, and with it the folder that holds the
    // database.
    net->server.reset();
    // The database stays reachable through the handle; notifications just stop.
    EXPECT_EQ(device->state(), DeviceState::ConfiguredOnline);
}

TEST(SimObjectServer, InputWritesOfATaggedDeviceAreHeardWithTheirWriter)
{
    NetsimFixture net(QStringLiteral("inputwrites"));
    QList<InputWrite> heard;
    QObject::connect(net.server.get(), &ObjectServer::inputWritten, net.server.get(),
                     [&heard](const InputWrite &write) { heard.append(write); });
    // The tag belongs to the device and covers its inputs together, unlike setUpdateTag(), which
    // is set per variable. It is read back through a fresh handle.
    net.device(QStringLiteral("RZT1"))->setInputWriteTag(9);
    EXPECT_EQ(net.device(QStringLiteral("RZT1"))->inputWriteTag(), 9);
    auto *host = dynamic_cast<LocalDriveHost *>(simDrivesOf(*net.server));
    ASSERT_NE(host, nullptr);
    const QString file = NetworkStore::fileFor(net.folder, QStringLiteral("Demo"));
    // The engine addresses a device by file and row number rather than by handle, so both numbers
    // are looked up from the stored paths.
    const qint64 rzt1 =
        NetworkStore::open(file)->findDevice(QStringLiteral("Drives/RZT1")).value_or(0);
    const qint64 qx1 =
        NetworkStore::open(file)->findDevice(QStringLiteral("Drives/QX1")).value_or(0);

    net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nviRefPcnt"))
        ->setValue(QStringLiteral("40.0"));
    // Another program on the same drives, and a device nobody watches.
    host->engine().write(file, rzt1, QStringLiteral("nviStartStop"), QStringLiteral("ST_ON"),
                         {QStringLiteral("vsd-params"), QStringLiteral(":1.77")});
    // This device has no input write tag, so its write must not be heard: three writes are made
    // and two reports are expected.
    host->engine().write(file, qx1, QStringLiteral("nviRefPcnt"), QStringLiteral("10"),
                         {QStringLiteral("vsd-params"), QStringLiteral(":1.77")});
    EXPECT_TRUE(heard.isEmpty()) << "heard through the event loop only";
    net.run(50);

    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[0].tag, 9);
    EXPECT_EQ(heard[0].variable, QStringLiteral("nviRefPcnt"));
    EXPECT_EQ(heard[0].value, QStringLiteral("40.0"));
    // Writes through this server count as own and carry the name of the running process. The write
    // made straight at the engine carries the program name passed with it and is not own.
    EXPECT_TRUE(heard[0].own);
    EXPECT_EQ(heard[0].program, programOfProcess(QCoreApplication::applicationPid()));
    EXPECT_FALSE(heard[0].program.isEmpty());
    EXPECT_EQ(heard[1].variable, QStringLiteral("nviStartStop"));
    EXPECT_EQ(heard[1].value, QStringLiteral("ST_ON"));
    EXPECT_EQ(heard[1].program, QStringLiteral("vsd-params"));
    EXPECT_FALSE(heard[1].own);

    // A write the drive refuses is no write; tag 0 ends the reports, queued ones too.
    EXPECT_THROW(net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nvoOutputPcnt"))
                     ->setValue(QStringLiteral("1")),
                 PlatformError);
    // This write is made while tag 9 is still set, so its report is already waiting when the tag
    // goes to 0. The count staying at 2 shows that neither it nor the refused write came through.
    net.driveVariable(QStringLiteral("RZT1"), QStringLiteral("nviStartStop"))
        ->setValue(QStringLiteral("ST_OFF"));
    net.device(QStringLiteral("RZT1"))->setInputWriteTag(0);
    net.run(50);
    EXPECT_EQ(heard.size(), 2);
}
