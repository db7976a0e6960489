/*
 * Runs the netdb tool as a child process and judges it from outside, by exit code, printed text
 * and the files it leaves under the test state folder. netdb() starts the tool, waits for it and
 * returns a ToolRun for the tests to compare. The expected codes are 0 for success, 1 for a
 * request that was understood but refused, and 2 for wrong usage or arguments. Within a test,
 * later runs build on what earlier ones stored, so their order matters.
 */
#include "TestSupport.h"

#include "OrdinaryUser.h"

#include "NetsimFixture.h"
#include "NetworkStore.h"
#include "ObjectServer.h"
#include "RegistryStore.h"
#include "SimObjectServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ToolRun
{
    // Stays -1 when the program could not be started or did not finish in time. The tests expect
    // 0, 1 or 2, so such a run matches none of the expected codes.
    int code = -1;
    QString out;
    QString err;
};

// `inChild` runs in the child before the program starts (limits).
ToolRun netdb(const QStringList &args, const std::function<void()> &inChild = {})
{
    QProcess process;
    // The modifier runs after the fork and before the tool's image is loaded, so limits or a
    // changed user apply to the child alone and the test process keeps its own.
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(QStringLiteral(VSD_NETDB_TOOL), args);
    ToolRun run;
    // False means a failed start or more than 60 seconds. The destructor of QProcess kills a child
    // that still runs, so a hanging tool does not outlive its test.
    if (!process.waitForFinished(60000))
        return run;
    run.code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

TEST(NetDbTool, InitDemoThenListPrintsPathsThatResolve)
{
    const QString folder = QDir(testStateDir()).filePath(QStringLiteral("tool"));
    const QStringList dir = {QStringLiteral("--dir"), folder};
    const ToolRun demo = netdb(dir + QStringList{QStringLiteral("init-demo")});
    ASSERT_EQ(demo.code, 0) << demo.err.toStdString();
    const ToolRun list = netdb(dir + QStringList{QStringLiteral("list"), QStringLiteral("Demo")});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    const QStringList paths = list.out.split(u'\n', Qt::SkipEmptyParts);

    auto [server, network, system] = openDemo(folder);

    // Block paths resolve the way a director's object path does: the last three
    // components are subsystem, device and block.
    int blocks = 0;
    QStringList states;
    for (const QString &path : paths) {
        const QStringList parts = path.split(u'/');
        ASSERT_GE(parts.size(), 3) << path.toStdString();
        EXPECT_EQ(parts[0], QStringLiteral("Demo"));
        // Five parts are network, system, subsystem, device and block, with the subsystem in
        // parts[2]. Paths of another length are only checked for their network name.
        if (parts.size() != 5)
            continue;
        auto device = system->Subsystems()->Item(parts[2])->AppDevices()->Item(parts[3]);
        auto block = device->Interface()->FendixObjects()->Item(parts[4]);
        EXPECT_EQ(block->name(), parts[4]);
        ++blocks;
        states.append(device->commissioned() ? QString::number(device->state())
                                             : QStringLiteral("new"));
    }
    EXPECT_EQ(blocks, 4);
    // Of the four blocks, two or three must sit on a commissioned device in state 4. One that is
    // not commissioned was recorded as "new" and cannot count.
    EXPECT_GE(states.count(QStringLiteral("4")), 2);
    EXPECT_LT(states.count(QStringLiteral("4")), blocks);
    auto qx = system->Subsystems()
                  ->Item(QStringLiteral("Drives"))
                  ->AppDevices()
                  ->Item(QStringLiteral("QX1"));
    EXPECT_EQ(qx->programId(), QStringLiteral("8000085114020407"));

    // A second init-demo finds the network there and refuses.
    EXPECT_EQ(netdb(dir + QStringList{QStringLiteral("init-demo")}).code, 1);
}

TEST(NetDbTool, UsageAndArgumentErrors)
{
    const QString folder = QDir(testStateDir()).filePath(QStringLiteral("usage"));
    const QStringList dir = {QStringLiteral("--dir"), folder};
    struct Case
    {
        QStringList args;
        int code;
        const char *says;
    };
    // The first create makes Net, the second fails because it exists, and later commands need Net
    // to reach their own error. Arguments are checked before the device is looked up: Sub/Dev is
    // not in Net, yet "sideways" gives 2 for the bad state, while "online" passes that check and
    // gives 1 for the missing device. The fault cases follow the same pattern.
    const Case cases[] = {
        {{}, 2, "Usage: tarvos-netdb"},
        {{QStringLiteral("--help")}, 0, "Usage: tarvos-netdb"},
        {dir + QStringList{QStringLiteral("explode")}, 2, "unknown command"},
        {dir + QStringList{QStringLiteral("create")}, 2, "expected: create"},
        {dir + QStringList{QStringLiteral("create"), QStringLiteral("Net")}, 0, "Created"},
        {dir + QStringList{QStringLiteral("create"), QStringLiteral("Net")}, 1, "exists"},
        {dir + QStringList{QStringLiteral("set-state"), QStringLiteral("Net"),
                           QStringLiteral("Sub/Dev"), QStringLiteral("sideways")},
         2, "The state"},
        {dir + QStringList{QStringLiteral("set-state"), QStringLiteral("Net"),
                           QStringLiteral("Sub/Dev"), QStringLiteral("online")},
         1, "No device"},
        {dir + QStringList{QStringLiteral("set-test-result"), QStringLiteral("Net"),
                           QStringLiteral("Sub/Dev"), QStringLiteral("16")},
         2, "0 to 15"},
        {dir + QStringList{QStringLiteral("import"), QStringLiteral("Net"),
                           QStringLiteral("/nonexistent/x.xif")},
         1, "Cannot read"},
        {dir + QStringList{QStringLiteral("add-device"), QStringLiteral("Net"),
                           QStringLiteral("Sub"), QStringLiteral("Dev"), QStringLiteral("NoSuch")},
         1, "No device template"},
        {dir + QStringList{QStringLiteral("fault"), QStringLiteral("Net"),
                           QStringLiteral("Sub/Dev"), QStringLiteral("Sometimes"),
                           QStringLiteral("1"), QStringLiteral("x")},
         2, "unknown call"},
        {dir + QStringList{QStringLiteral("fault"), QStringLiteral("Net"),
                           QStringLiteral("Sub/Dev"), QStringLiteral("NetworkOpen"),
                           QStringLiteral("1"), QStringLiteral("x")},
         2, "belongs to no device"},
        {dir + QStringList{QStringLiteral("list"), QStringLiteral("Other")}, 1, "does not exist"},
        // A negative fault number is the command's argument, not an option.
        {dir + QStringList{QStringLiteral("fault"), QStringLiteral("Net"),
                           QStringLiteral("Sub/Dev"), QStringLiteral("ValueRead"),
                           QStringLiteral("-5"), QStringLiteral("x")},
         1, "No device Sub/Dev"},
        {{QStringLiteral("--dir")}, 2, "--dir needs a folder"},
        {dir + QStringList{QStringLiteral("init-demo"), QStringLiteral("--xif")}, 2,
         "--xif needs a folder"},
        {{QStringLiteral("--colour"), QStringLiteral("networks")},
         2,
         "unknown option \"--colour\""},
    };
    for (const Case &c : cases) {
        const ToolRun run = netdb(c.args);
        EXPECT_EQ(run.code, c.code) << c.args.join(u' ').toStdString();
        const QString said = run.out + run.err;
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.says)))
            << c.args.join(u' ').toStdString() << ": " << said.toStdString();
    }
}

TEST(NetDbTool, PlatformFolderIsWrittenToTheMachineHiveAndReadBack)
{
    // The child process inherits the test's private registry folder.
    const ToolRun unset = netdb({QStringLiteral("platform-folder")});
    // This holds only while nothing has stored a folder yet, so the check must stay ahead of the
    // write below.
    EXPECT_EQ(unset.code, 1);
    EXPECT_TRUE(unset.err.contains(QStringLiteral("not set"))) << unset.err.toStdString();

    const QString folder = QDir(testStateDir()).filePath(QStringLiteral("welvane"));
    ASSERT_EQ(netdb({QStringLiteral("platform-folder"), folder}).code, 0);

    RegistryKey key;
    ASSERT_EQ(RegistryAccess::current().openKey(RegistryKey::rootKey(RegistryRoot::LocalMachine),
                                                QStringLiteral("software\\WELVANE"), key),
              RegistryResult::Ok);
    RegistryValueInfo info;
    QByteArray data(256, '\0');
    ASSERT_EQ(
        RegistryAccess::current().queryValue(key, QStringLiteral("Welvane Path"), info, &data),
        RegistryResult::Ok);
    EXPECT_EQ(info.type, RegistryType::String);
    // The stored size counts the closing null byte: a folder of 20 UTF-8 bytes must give a size of
    // 21, and left(21) then equals the path plus that byte. The rest of the buffer is ignored.
    EXPECT_EQ(data.left(info.size), folder.toUtf8() + '\0');

    const ToolRun read = netdb({QStringLiteral("platform-folder")});
    EXPECT_EQ(read.code, 0);
    EXPECT_EQ(read.out.trimmed(), folder);
    EXPECT_EQ(
        netdb({QStringLiteral("platform-folder"), QStringLiteral("a"), QStringLiteral("b")}).code,
        2);
}

// A disk that fills up at any point of init-demo (the file size limit stands in for
// it): the tool fails and leaves no file of its own behind.
TEST(NetDbTool, InitDemoOnAFullDiskLeavesNothingBehind)
{
    const QString folder = QDir(testStateDir()).filePath(QStringLiteral("full"));
    int refused = 0;
    for (const qint64 limit : {0, 2048, 8192, 32768, 131072, 524288, 2097152}) {
        SCOPED_TRACE(limit);
        // A write past the limit raises SIGXFSZ, which ends a process by default. With the signal
        // ignored, the write fails with an error that the tool can handle. Both the ignored signal
        // and the limit survive exec. Pipes are not limited, so the messages still arrive.
        const ToolRun run =
            netdb({QStringLiteral("--dir"), folder, QStringLiteral("init-demo")}, [limit] {
                ::signal(SIGXFSZ, SIG_IGN);
                // The limit holds for each file by itself, not for their sum.
                const rlimit size{rlim_t(limit), rlim_t(limit)};
                ::setrlimit(RLIMIT_FSIZE, &size);
            });
        // Hidden and system entries are included so that a leftover with a leading dot is seen
        // too. A folder that was never made gives an empty list.
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        if (run.code == 0) {
            EXPECT_EQ(files, QStringList{QStringLiteral("Demo.tnd")});
            // The next, larger limit must start without a Demo. Otherwise init-demo would return 1
            // because the network exists, and that would be counted as a failed write.
            QDir(folder).removeRecursively();
            continue;
        }
        ++refused;
        EXPECT_EQ(run.code, 1) << run.err.toStdString();
        EXPECT_TRUE(files.isEmpty()) << files.join(u' ').toStdString();
    }
    // If every limit were large enough, the loop would pass without a single failed write.
    EXPECT_GT(refused, 0);
}

// Input that would break the tool later: endless or blocking files to import, names
// that split listings or mean folders, subsystems nested without end.
TEST(NetDbTool, RefusesInputThatWouldBreakItLater)
{
    const QString folder = QDir(testStateDir()).filePath(QStringLiteral("hostile"));
    const QStringList dir = {QStringLiteral("--dir"), folder};
    ASSERT_EQ(netdb(dir + QStringList{QStringLiteral("create"), QStringLiteral("Net")}).code, 0);
    const QString fifo = QDir(testStateDir()).filePath(QStringLiteral("pipe.xif"));
    // Opening a pipe for reading normally blocks until a writer comes, and none does here. A tool
    // that did so would hang until netdb() gives up and returns -1.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList deep;
    // The loop runs once more than the allowed depth. With the limit of 32 that the message names,
    // it yields S0 to S32, which is one level too many; without the last, S0 to S31 is just
    // allowed.
    for (int i = 0; i <= NetworkStore::kMaxSubsystemDepth; ++i)
        deep.append(QStringLiteral("S%1").arg(i));
    const QString deepest = deep.join(u'/');
    deep.removeLast();
    const QString deepEnough = deep.join(u'/');

    struct Case
    {
        QStringList args;
        int code;
        const char *says;
    };
    // Puts Net behind the command word: import /dev/zero becomes import Net /dev/zero, after the
    // --dir pair. The list is a copy and must hold at least the command, as the insertion is at
    // index 1.
    const auto net = [&](QStringList args) {
        args.insert(1, QStringLiteral("Net"));
        return dir + args;
    };
    // The line break in a refused name must come back as "Two?Lines", which keeps the message on
    // one line.
    const Case cases[] = {
        {net({QStringLiteral("import"), QStringLiteral("/dev/zero")}), 1, "not a regular file"},
        {net({QStringLiteral("import"), QStringLiteral("/dev/null")}), 1, "not a regular file"},
        {net({QStringLiteral("import"), fifo}), 1, "not a regular file"},
        {net({QStringLiteral("import"), testStateDir()}), 1, "not a regular file"},
        {dir + QStringList{QStringLiteral("create"), QStringLiteral(".")}, 1, "Invalid network"},
        {dir + QStringList{QStringLiteral("create"), QStringLiteral("..")}, 1, "Invalid network"},
        {dir + QStringList{QStringLiteral("create"), QStringLiteral("Two\nLines")}, 1,
         "Invalid network name \"Two?Lines\""},
        {dir + QStringList{QStringLiteral("create"), QStringLiteral("Tab\tbed")}, 1, "Invalid"},
        {dir + QStringList{QStringLiteral("create"), QStringLiteral("Net2"), QStringLiteral("..")},
         1, "Invalid system"},
        {net({QStringLiteral("add-subsystem"), QStringLiteral("..")}), 1, "Invalid path"},
        {net({QStringLiteral("add-subsystem"), QStringLiteral("A/./B")}), 1, "Invalid path"},
        {net({QStringLiteral("add-subsystem"), QStringLiteral("A\rB")}), 1, "Invalid path"},
        {net({QStringLiteral("add-device"), QStringLiteral("Sub"), QStringLiteral("Dev\n"),
              QStringLiteral("T")}),
         1, "Invalid device"},
        {net({QStringLiteral("add-subsystem"), deepest}), 1, "at most 32 deep"},
        {net({QStringLiteral("add-subsystem"), deepEnough}), 0, ""},
        {dir + QStringList{QStringLiteral("networks")}, 0, "Net\n"},
    };
    for (const Case &c : cases) {
        const ToolRun run = netdb(c.args);
        EXPECT_EQ(run.code, c.code) << c.args.join(u' ').toStdString() << run.err.toStdString();
        const QString said = run.out + run.err;
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.says)))
            << c.args.join(u' ').toStdString() << ": " << said.toStdString();
    }
    // The table only asks that the text occurs; here it must be the whole output. Net2 must be
    // absent as well, although only its system name was invalid.
    EXPECT_EQ(netdb(dir + QStringList{QStringLiteral("networks")}).out, QStringLiteral("Net\n"));
    const ToolRun list = netdb(dir + QStringList{QStringLiteral("list"), QStringLiteral("Net")});
    // One line for each level of the nested chain and no more: had the refused "A/./B" left its A
    // behind, the count would be higher.
    EXPECT_EQ(list.out.count(u'\n'), NetworkStore::kMaxSubsystemDepth);
}

// A network in a folder that the user may only read (a shared or installed one) is
// read all the same: it lists, its paths and registrations print, and nothing is
// written beside it. A write is refused with a clear reason and changes nothing. The
// root user is not held by permissions, so the tool runs as nobody then.
TEST(NetDbTool, ANetworkInAFolderThatMayOnlyBeReadIsReadAndRefusesWritesClearly)
{
    const QString folder = QDir(testStateDir()).filePath(QStringLiteral("read-only-networks"));
    const QStringList dir = {QStringLiteral("--dir"), folder};
    ASSERT_EQ(netdb(dir + QStringList{QStringLiteral("init-demo")}).code, 0);
    const ToolRun before = netdb(dir + QStringList{QStringLiteral("list"), QStringLiteral("Demo")});
    ASSERT_EQ(before.code, 0) << before.err.toStdString();

    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto exec = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const QStringList files = QDir(folder).entryList(QDir::Files);
    for (const QString &file : files)
        QFile::setPermissions(QDir(folder).filePath(file), readOnly);
    // Entering the folder needs the execute bits, so these stay while the write bits go. The
    // checks from here on are of the EXPECT kind, because an ASSERT would return before the write
    // permission is given back.
    QFile::setPermissions(folder, readOnly | exec);
    QFile::setPermissions(testStateDir(), readOnly | exec | QFileDevice::WriteOwner);
    const auto asOrdinaryUser = [] { BecomeOrdinaryUserInChild(); };
    // A build or a temporary folder under a home folder that only its owner may enter
    // is out of that user's reach: nothing to learn then.
    const QString unreachable =
        UnreachableByOrdinaryUser({{QStringLiteral(VSD_NETDB_TOOL), X_OK}, {folder, R_OK | X_OK}});
    if (!unreachable.isEmpty()) {
        // The skip returns at once, so the owner's write permission is restored first; without it,
        // an ordinary owner could not remove the folder's files later.
        QFile::setPermissions(folder, readOnly | exec | QFileDevice::WriteOwner);
        GTEST_SKIP() << unreachable.toStdString();
    }

    const ToolRun networks = netdb(dir + QStringList{QStringLiteral("networks")}, asOrdinaryUser);
    EXPECT_EQ(networks.code, 0) << networks.err.toStdString();
    EXPECT_TRUE(networks.out.contains(u"Demo")) << networks.out.toStdString();
    const ToolRun list =
        netdb(dir + QStringList{QStringLiteral("list"), QStringLiteral("Demo")}, asOrdinaryUser);
    EXPECT_EQ(list.code, 0) << list.err.toStdString();
    EXPECT_EQ(list.out, before.out);
    const ToolRun registered = netdb(
        dir + QStringList{QStringLiteral("registered"), QStringLiteral("Demo")}, asOrdinaryUser);
    EXPECT_EQ(registered.code, 0) << registered.err.toStdString();

    const ToolRun write =
        netdb(dir + QStringList{QStringLiteral("set-mode"), QStringLiteral("Demo"),
                                QStringLiteral("off-net")},
              asOrdinaryUser);
    // An unfinished run, with its -1, would also pass this line; the text check after it catches
    // that.
    EXPECT_NE(write.code, 0);
    EXPECT_TRUE(write.err.contains(u"can only be read: you may not write to the file or to its "
                                   u"folder."))
        << write.err.toStdString();
    // Even a refused write must not leave a journal or temporary file beside the network.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), files);

    QFile::setPermissions(folder, readOnly | exec | QFileDevice::WriteOwner);
}
