#include "TestSupport.h"

#include "FullDisk.h"
#include "NetworkStore.h"
#include "OrdinaryUser.h"
#include "StoreChecks.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

// tarvos-netdb killed with SIGKILL at random points while it writes a network: the
// network file opens, passes SQLite's integrity check, and holds the state from before
// the command or the state after it, never a part.
namespace {

class NetDbKillTest : public ::testing::Test
{
protected:
    QTemporaryDir state{testStateDir() + QStringLiteral("/netdb-kill-XXXXXX")};
    QString folder() const { return state.path(); }
    QString networkFile() const { return NetworkStore::fileFor(folder(), QStringLiteral("Demo")); }

    QStringList tool(const QStringList &arguments) const
    {
        return QStringList{QStringLiteral("--dir"), folder()} + arguments;
    }

    // The network as the tool lists it; kNoNetwork when it cannot be opened.
    static inline const QString kNoNetwork = QStringLiteral("(no network)");
    QString listing() const
    {
        QProcess process;
        process.start(QStringLiteral(VSD_NETDB_TOOL),
                      tool({QStringLiteral("list"), QStringLiteral("Demo")}));
        process.waitForFinished(60000);
        return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput())
                                       : kNoNetwork;
    }

    // Kills `arguments` at random points up to a little past its unkilled life; after
    // each kill the network is checked and `reset` brings the old state back.
    void killRepeatedly(const QStringList &arguments, const QString &before, const QString &after,
                        std::chrono::microseconds lifetime, const std::function<void()> &reset)
    {
        std::mt19937 random = KillRandom();
        std::uniform_int_distribution<qint64> point(0, lifetime.count() * 6 / 5);
        const int rounds = KillRounds(8);
        int landed = 0;
        int old = 0;
        for (int i = 0; i < rounds; ++i) {
            reset();
            landed += RunAndKill(QStringLiteral(VSD_NETDB_TOOL), tool(arguments),
                                 QProcessEnvironment::systemEnvironment(),
                                 std::chrono::microseconds(point(random)));
            const QString now = listing();
            if (QFile::exists(networkFile())) {
                EXPECT_EQ(SqliteIntegrity(networkFile()), QStringLiteral("ok")) << i;
            }
            EXPECT_TRUE(now == before || now == after) << i << ": " << now.toStdString();
            old += now == before;
        }
        std::cout << "kills " << landed << " of " << rounds << " rounds, old state " << old
                  << ", new state " << rounds - old << std::endl;
    }
};

} // namespace

TEST_F(NetDbKillTest, AKilledDemoBuildLeavesNoNetworkOrAWholeOne)
{
    const auto lifetime =
        TimeRun(QStringLiteral(VSD_NETDB_TOOL), tool({QStringLiteral("init-demo")}),
                QProcessEnvironment::systemEnvironment());
    const QString whole = listing();
    ASSERT_TRUE(whole.contains(QStringLiteral("Drives/QX2"))) << whole.toStdString();
    // An empty network is a part too: the devices are written after the schema.
    killRepeatedly({QStringLiteral("init-demo")}, kNoNetwork, whole, lifetime, [this] {
        NetworkStore::removeFiles(networkFile());
        // A build killed before its end may leave its work file; it is not a network.
        ASSERT_TRUE(NetworkStore::networkNames(folder()).isEmpty());
    });
}

TEST_F(NetDbKillTest, AKilledDeviceAdditionLeavesTheNetworkWithOrWithoutTheWholeDevice)
{
    ASSERT_NO_FATAL_FAILURE(TimeRun(QStringLiteral(VSD_NETDB_TOOL),
                                    tool({QStringLiteral("init-demo")}),
                                    QProcessEnvironment::systemEnvironment()));
    const QString pristine = networkFile() + QStringLiteral(".pristine");
    const QString before = listing();
    ASSERT_TRUE(QFile::copy(networkFile(), pristine));
    const QStringList add = {QStringLiteral("add-device"), QStringLiteral("Demo"),
                             QStringLiteral("Drives"), QStringLiteral("RZT9"),
                             QStringLiteral("Brontell RZTKEV12")};
    const auto lifetime = TimeRun(QStringLiteral(VSD_NETDB_TOOL), tool(add),
                                  QProcessEnvironment::systemEnvironment());
    const QString after = listing();
    ASSERT_TRUE(after.contains(QStringLiteral("Drives/RZT9/"))) << after.toStdString();
    killRepeatedly(add, before, after, lifetime, [&] {
        NetworkStore::removeFiles(networkFile());
        ASSERT_TRUE(QFile::copy(pristine, networkFile()));
    });
}

// tarvos-netdb on a disk that fills up: building a network or adding a device fails with
// a message that says why, and the network stays as it was (no network at all for a
// build). The same commands succeed once there is room.
// A network made where the user may not write: the tool names the folder and why.
TEST_F(NetDbKillTest, ANetworkMadeInAFolderThatMayNotBeWrittenSaysWhichAndWhy)
{
    // A folder the user nobody can reach but not write, when the tests run as root.
    QTemporaryDir outer(QDir::tempPath() + QStringLiteral("/netdb-readonly-XXXXXX"));
    const QString readOnly = outer.filePath(QStringLiteral("networks"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    const auto readAndEnter = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadOther | QFileDevice::ExeOther |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    QFile::setPermissions(outer.path(), readAndEnter | QFileDevice::WriteOwner);
    QFile::setPermissions(readOnly, readAndEnter);
    const QString unreachable = UnreachableByOrdinaryUser(
        {{QStringLiteral(VSD_NETDB_TOOL), X_OK}, {readOnly, R_OK | X_OK}});
    if (!unreachable.isEmpty())
        GTEST_SKIP() << unreachable.toStdString();
    QProcess process;
    process.setChildProcessModifier([] {
        if (::geteuid() == 0)
            BecomeOrdinaryUserInChild();
    });
    process.start(
        QStringLiteral(VSD_NETDB_TOOL),
        {QStringLiteral("--dir"), readOnly, QStringLiteral("create"), QStringLiteral("Plant")});
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 1);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(errors.startsWith(u"tarvos-netdb: The network Plant cannot be made: you may not "
                                  u"write to the folder "_qs +
                                  readOnly + u"."_qs))
        << errors.toStdString();
    EXPECT_TRUE(QDir(readOnly).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(NetDbKillTest, AFullDiskFailsWithAReasonAndLeavesTheNetworkAsItWas)
{
    FullDisk disk(folder());
    QString output;
    const auto run = [&](const QStringList &arguments, QString &errors) {
        QProcess process;
        process.setChildProcessModifier(disk.inChild());
        process.start(QStringLiteral(VSD_NETDB_TOOL), tool(arguments));
        process.waitForFinished(60000);
        errors = QString::fromUtf8(process.readAllStandardError());
        output = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    const auto expectRefused = [&](int code, const QString &errors) {
        EXPECT_EQ(code, 1) << errors.toStdString();
        EXPECT_TRUE(errors.startsWith(QStringLiteral("tarvos-netdb: ")) &&
                    (errors.contains(QStringLiteral("disk is full")) ||
                     errors.contains(QStringLiteral("disk I/O error"))))
            << errors.toStdString();
    };
    QString errors;
    for (const qint64 free : {0, 4096, 16384}) {
        SCOPED_TRACE(free);
        disk.leaveFree(free);
        expectRefused(run({QStringLiteral("init-demo")}, errors), errors);
        disk.leaveFree(-1);
        EXPECT_TRUE(NetworkStore::networkNames(folder()).isEmpty());
    }
    ASSERT_EQ(run({QStringLiteral("init-demo")}, errors), 0) << errors.toStdString();
    const QString before = listing();
    ASSERT_TRUE(before.contains(QStringLiteral("Drives/QX2"))) << before.toStdString();

    const QStringList add = {QStringLiteral("add-device"), QStringLiteral("Demo"),
                             QStringLiteral("Drives"), QStringLiteral("RZT9"),
                             QStringLiteral("Brontell RZTKEV12")};
    for (const qint64 free : {0, 1024, 4096}) {
        SCOPED_TRACE(free);
        disk.leaveFree(free);
        // The full disk leaves the network readable, and a change says why it was refused.
        EXPECT_EQ(run({QStringLiteral("list"), QStringLiteral("Demo")}, errors), 0)
            << errors.toStdString();
        EXPECT_EQ(output, before);
        expectRefused(run(add, errors), errors);
        if (free == 0) {
            EXPECT_TRUE(errors.contains(u"cannot be changed: its disk is full"))
                << errors.toStdString();
        }
        disk.leaveFree(-1);
        EXPECT_EQ(SqliteIntegrity(networkFile()), QStringLiteral("ok"));
        EXPECT_EQ(listing(), before);
    }
    std::cout << "full disk (" << disk.kind() << "): every write refused whole" << std::endl;
    ASSERT_EQ(run(add, errors), 0) << errors.toStdString();
    EXPECT_TRUE(listing().contains(QStringLiteral("Drives/RZT9/")));
}
