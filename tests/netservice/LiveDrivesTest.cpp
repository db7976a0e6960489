// tarvos-netdb's running-drive commands as an instructor runs them: the built tool on a
// private session bus, which starts the built network service for the test's networks
// folder. The window's own fault reset is the plug-in's client writing the drive's
// reset switch.
#include "TestSupport.h"

#include "PrivateBus.h"

#include "DriveTexts.h"
#include "NetworkStore.h"
#include "ServiceDriveHost.h"
#include "ServiceProtocol.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct ToolRun
{
    int code = -1;
    QString out;
    QString err;
};

// A meter without a drive family: a device that runs no drive.
const char *const kMeterXif = "File: METER.XIF\n"
                              "A plain meter\n"
                              "\n"
                              "80:00:08:99:01:02:03:04 2 64 1 0 5 0\n"
                              "block Meter\n"
                              "nv nvoCount output SNVT_count = 0\n";

class LiveDrivesTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int instances = 0;
        folder = QDir(testStateDir()).filePath(QStringLiteral("live-%1").arg(++instances));
        networks = folder + QStringLiteral("/networks");
        ASSERT_TRUE(QDir().mkpath(networks));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARVOS_NETWORKS_DIR"), networks);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
        environment.insert(QStringLiteral("WELVANE_REGISTRY_DIR"),
                           folder + QStringLiteral("/registry"));
        startBus(serviceFolder());
        const ToolRun demo = netdb(
            {QStringLiteral("init-demo"), QStringLiteral("--xif"), QStringLiteral(VSD_XIF_DIR)});
        ASSERT_EQ(demo.code, 0) << demo.err.toStdString();
    }

    void TearDown() override { stopBus(); }

    // The daemon, and so the service it starts, has the test's networks folder.
    void startBus(const QString &serviceDir)
    {
        stopBus();
        bus = std::make_unique<PrivateBus>(environment, serviceDir);
        ASSERT_TRUE(bus->isUp());
    }

    // A service left running would outlive the test: it must end with its bus.
    void stopBus()
    {
        if (!bus)
            return;
        const qint64 service = bus->pidOf(NetworkServiceProtocol::kService);
        const QString errors = bus->daemonErrors();
        EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer")) ||
                     errors.contains(QStringLiteral("runtime error")))
            << errors.toStdString();
        bus.reset();
        EXPECT_TRUE(waitForProcessEnd(service, 20000)) << "the network service outlived its bus";
    }

    ToolRun netdb(const QStringList &args, const QProcessEnvironment &changed = {})
    {
        QProcessEnvironment run = bus ? bus->environment() : environment;
        run.insert(QStringLiteral("TARVOS_NETWORKS_DIR"), networks);
        run.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
        run.insert(QStringLiteral("WELVANE_REGISTRY_DIR"), folder + QStringLiteral("/registry"));
        for (const QString &key : changed.keys())
            run.insert(key, changed.value(key));
        QProcess process;
        process.setProcessEnvironment(run);
        process.start(QStringLiteral(VSD_NETDB), args);
        ToolRun result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    ToolRun show(const QString &device)
    {
        return netdb({QStringLiteral("show"), QStringLiteral("Demo"), device});
    }

    // What the drive window does: the plug-in's client of the service writes a drive
    // variable of the device.
    void writeAsTheWindow(const QString &device, const QString &variable, const QString &text)
    {
        const QString file = NetworkStore::fileFor(networks, QStringLiteral("Demo"));
        const std::optional<qint64> id = NetworkStore::open(file)->findDevice(device);
        ASSERT_TRUE(id.has_value());
        ServiceDriveHost window(bus->connection(), networks);
        window.write(file, *id, variable, text);
    }

    QString folder;
    QString networks;
    QProcessEnvironment environment;
    std::unique_ptr<PrivateBus> bus;
};

// The line of a status word in `show`: name, hex value, names of the set bits.
QString wordLine(const QString &out, const QString &word)
{
    const QRegularExpression line(u"(?m)^  "_s + word + u" +(0x[0-9A-F]{4}  .*)$"_s);
    return line.match(out).captured(1);
}

} // namespace

TEST_F(LiveDrivesTool, ShowTripShowAndTheWindowsFaultResetClearsIt)
{
    ToolRun before = show(QStringLiteral("Drives/RZT1"));
    ASSERT_EQ(before.code, 0) << before.err.toStdString();
    EXPECT_TRUE(before.out.startsWith(
        u"Drive:     Drives/RZT1 in network Demo (RZT)\nRun state: stopped\n"
        u"Speed:     0.0 % of maximum frequency\nOnline:    yes\nTripped:   no\n"
        u"Adapting:  no\n"_s))
        << before.out.toStdString();
    EXPECT_EQ(wordLine(before.out, u"nvoAlarmword"_s), u"0x0000  -"_s);
    EXPECT_EQ(wordLine(before.out, u"nvoStatusword"_s),
              u"0x0207  Control Ready, Drive Ready, Safety Interlock Closed, Auto Mode"_s);
    EXPECT_EQ(wordLine(before.out, u"nvoDigitlInput"_s), u"0x0008  Digital Input 27"_s);
    EXPECT_TRUE(before.out.endsWith(u"Working parameters: all as stored.\n"_s));

    const ToolRun drives = netdb({QStringLiteral("drives")});
    ASSERT_EQ(drives.code, 0) << drives.err.toStdString();
    EXPECT_EQ(drives.out, u"Demo\tDrives/RZT1\n"_s) << "show started the drive, and only it";

    const ToolRun trip = netdb({QStringLiteral("trip"), QStringLiteral("Demo"),
                                QStringLiteral("Drives/RZT1"), QStringLiteral("over-current")});
    ASSERT_EQ(trip.code, 0) << trip.err.toStdString();
    EXPECT_TRUE(trip.out.startsWith(
        u"Tripped Drives/RZT1 in network Demo: nvoAlarmword bit 8 (Over Current)"_s))
        << trip.out.toStdString();

    // A working value that was not stored shows as a difference.
    writeAsTheWindow(u"Drives/RZT1"_s, u"nviParamCmd"_s,
                     u"LN_LEARN_CURRENT 202 <"_s + DriveTexts::valueBytes(600) + u"> 0 0:0:0:0"_s);
    const ToolRun tripped = show(QStringLiteral("Drives/RZT1"));
    ASSERT_EQ(tripped.code, 0) << tripped.err.toStdString();
    EXPECT_TRUE(tripped.out.contains(u"\nTripped:   yes\n"_s)) << tripped.out.toStdString();
    EXPECT_EQ(wordLine(tripped.out, u"nvoAlarmword"_s), u"0x0100  Over Current"_s);
    EXPECT_EQ(wordLine(tripped.out, u"nvoDrvStatus"_s), u"0x8000  Alarm"_s);
    EXPECT_EQ(wordLine(tripped.out, u"nvoStatusword"_s),
              u"0x020D  Control Ready, Safety Interlock Closed, Alarm, Auto Mode"_s);
    EXPECT_TRUE(tripped.out.endsWith(u"Working parameters that differ from the stored copy:\n"
                                     u"parameter\tworking\tstored\tname\n"
                                     u"202\t600\t500\tMaximum frequency (0.1 Hz)\n"_s))
        << tripped.out.toStdString();

    // The window's Reset Fault button on an RZT drive.
    writeAsTheWindow(u"Drives/RZT1"_s, u"nviResetFault"_s, u"ST_ON"_s);
    const ToolRun reset = show(QStringLiteral("Drives/RZT1"));
    ASSERT_EQ(reset.code, 0) << reset.err.toStdString();
    EXPECT_TRUE(reset.out.contains(u"\nTripped:   no\n"_s)) << reset.out.toStdString();
    EXPECT_EQ(wordLine(reset.out, u"nvoAlarmword"_s), u"0x0000  -"_s);
    EXPECT_EQ(wordLine(reset.out, u"nvoStatusword"_s),
              u"0x0207  Control Ready, Drive Ready, Safety Interlock Closed, Auto Mode"_s);
}

TEST_F(LiveDrivesTool, AQxDriveShowsItsFourWordsAndKeepsATripLockThroughAFaultReset)
{
    for (const QString &kind : {u"motor-over-temperature"_s, u"over-voltage"_s, u"bit:1"_s}) {
        const ToolRun trip = netdb({u"trip"_s, u"Demo"_s, u"Drives/QX1"_s, kind});
        ASSERT_EQ(trip.code, 0) << kind.toStdString() << ": " << trip.err.toStdString();
    }
    const ToolRun lock = netdb({u"trip"_s, u"Demo"_s, u"Drives/QX1"_s, u"bit:1"_s});
    EXPECT_TRUE(lock.out.contains(u"nvoAlarmword bit 1 (Trip Lock)"_s)) << lock.out.toStdString();
    EXPECT_TRUE(lock.out.contains(u"only a device reset clears it"_s)) << lock.out.toStdString();

    const ToolRun tripped = show(u"Drives/QX1"_s);
    ASSERT_EQ(tripped.code, 0) << tripped.err.toStdString();
    EXPECT_EQ(wordLine(tripped.out, u"nvoAlarmword"_s),
              u"0x4802  Trip Lock, Motor Thermal, Overvoltage"_s);
    EXPECT_EQ(wordLine(tripped.out, u"nvoWarning"_s), u"0x0000  -"_s);
    EXPECT_FALSE(tripped.out.contains(u"nvoWarning1"_s)) << tripped.out.toStdString();
    EXPECT_FALSE(tripped.out.contains(u"nvoWarning2"_s)) << tripped.out.toStdString();
    EXPECT_FALSE(tripped.out.contains(u"nvoDigitlInput"_s)) << tripped.out.toStdString();

    // The window's Reset Fault on a QX drive: the trip lock stays.
    writeAsTheWindow(u"Drives/QX1"_s, u"nviResetFault"_s, u"1,1 1"_s);
    const ToolRun reset = show(u"Drives/QX1"_s);
    EXPECT_TRUE(reset.out.contains(u"\nTripped:   yes\n"_s)) << reset.out.toStdString();
    EXPECT_EQ(wordLine(reset.out, u"nvoAlarmword"_s), u"0x0002  Trip Lock"_s);

    // A drive that is offline takes the trip and says when it will show it.
    const ToolRun offline = netdb({u"trip"_s, u"Demo"_s, u"Drives/RZT2"_s, u"over-current"_s});
    ASSERT_EQ(offline.code, 0) << offline.err.toStdString();
    EXPECT_TRUE(offline.out.contains(u"The drive is offline"_s)) << offline.out.toStdString();

    const ToolRun drives = netdb({u"drives"_s});
    EXPECT_EQ(drives.out.split(u'\n', Qt::SkipEmptyParts),
              QStringList({u"Demo\tDrives/QX1"_s, u"Demo\tDrives/RZT2"_s}));
}

TEST_F(LiveDrivesTool, RefusalsSayWhyWithTheToolsExitCodes)
{
    QFile meter(folder + QStringLiteral("/METER.XIF"));
    ASSERT_TRUE(meter.open(QIODevice::WriteOnly));
    meter.write(kMeterXif);
    meter.close();
    for (const QStringList &step :
         {QStringList{u"import"_s, u"Demo"_s, meter.fileName(), u"Meter"_s},
          QStringList{u"add-subsystem"_s, u"Demo"_s, u"Meters"_s},
          QStringList{u"add-device"_s, u"Demo"_s, u"Meters"_s, u"M1"_s, u"Meter"_s}}) {
        const ToolRun run = netdb(step);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
    }
    // Another folder with a network of the same name, which the service does not keep.
    const QString otherFolder = folder + QStringLiteral("/other");
    ASSERT_EQ(
        netdb({u"--dir"_s, otherFolder, u"init-demo"_s, u"--xif"_s, QStringLiteral(VSD_XIF_DIR)})
            .code,
        0);
    QProcessEnvironment noBus;
    noBus.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + folder + u"/no-bus"_s);

    struct Case
    {
        QStringList args;
        QProcessEnvironment changed;
        int code;
        QString says;
    };
    const Case cases[] = {
        {{u"show"_s, u"Nowhere"_s, u"Drives/RZT1"_s}, {}, 1, u"does not exist"_s},
        {{u"show"_s, u"Demo"_s, u"Drives/RZT9"_s}, {}, 1, u"has no device Drives/RZT9"_s},
        {{u"trip"_s, u"Demo"_s, u"Meters/M1"_s, u"over-current"_s},
         {},
         1,
         u"The device Meters/M1 is no drive"_s},
        {{u"show"_s, u"Demo"_s, u"Meters/M1"_s}, {}, 1, u"is no drive"_s},
        {{u"trip"_s, u"Demo"_s, u"Drives/RZT1"_s, u"melt"_s},
         {},
         2,
         u"unknown trip kind \"melt\"; the kinds are over-current, "_s},
        {{u"trip"_s, u"Demo"_s, u"Drives/RZT1"_s, u"bit:16"_s}, {}, 2, u"0 to 15"_s},
        {{u"trip"_s, u"Demo"_s, u"Drives/RZT1"_s, u"bit:"_s}, {}, 2, u"0 to 15"_s},
        {{u"show"_s, u"Demo"_s}, {}, 2, u"expected: show <network> <device path>"_s},
        {{u"drives"_s, u"Demo"_s}, {}, 2, u"expected: drives"_s},
        {{u"show"_s, u"Demo"_s, u"Drives/RZT1"_s}, noBus, 1, u"There is no session bus"_s},
        {{u"drives"_s}, noBus, 1, u"There is no session bus"_s},
        {{u"--dir"_s, otherFolder, u"show"_s, u"Demo"_s, u"Drives/RZT1"_s},
         {},
         1,
         u"The network service of this session keeps the networks of "_s},
    };
    for (const Case &c : cases) {
        const ToolRun run = netdb(c.args, c.changed);
        EXPECT_EQ(run.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.says))
            << c.args.join(u' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_EQ(netdb({u"drives"_s}).out, QString()) << "no refused call started a drive";

    // A bus that cannot start the service, or does not know it.
    const QString services = folder + QStringLiteral("/services");
    ASSERT_TRUE(QDir().mkpath(services));
    startBus(services);
    const ToolRun unknown = show(u"Drives/RZT1"_s);
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains(u"The session bus does not know the network service"_s))
        << unknown.err.toStdString();
    QFile file(services + QStringLiteral("/Tarvos.NetworkService.service"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The service refuses an argument and ends at once.
    file.write("[D-BUS Service]\nName=Tarvos.NetworkService\nExec=" VSD_NETD " --bogus\n");
    file.close();
    startBus(services);
    const ToolRun failed = show(u"Drives/RZT1"_s);
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(failed.err.contains(u"The session bus could not start the network service"_s))
        << failed.err.toStdString();
}
