/*
 * Checks how networks are kept on disk: file names, damaged files, edits that fail, sharing
 * between processes and stored faults. Several tests write a network with the store or with the
 * tool's code and then look at it through a simulated server, so that what one side stores must
 * reach the other. The helpers turn a server error or a tool run into a value that can be
 * compared. Tests that write use folders of their own under the test state folder.
 */
#include "TestSupport.h"

#include "NetDbTool.h"
#include "NetsimFixture.h"
#include "NetworkStore.h"
#include "ObjectServer.h"
#include "PlatformError.h"
#include "SimErrors.h"
#include "SimObjectServer.h"
#include "XifFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

QString folderFor(const QString &name)
{
    return QDir(testStateDir()).filePath(name);
}

QByteArray hashOf(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Opens the network through a simulated server, as the plug-in would.
PlatformError openThroughServer(const QString &folder, const QString &name)
{
    SimServerOptions options;
    options.networksFolder = folder;
    auto server = createSimulatedObjectServer(options);
    server->Open();
    try {
        // Only the lookup and the opening of the network are caught. A failure to open the control
        // leaves the helper as an exception and fails the test.
        server->Networks()->Item(name)->Open();
    } catch (const PlatformError &error) {
        return error;
    }
    return PlatformError(0, QString());
}

int runTool(const QStringList &args, QString *output = nullptr)
{
    QString text;
    QTextStream out(&text);
    QTextStream err(&text);
    const int code = runNetDbTool(args, out, err);
    if (output)
        *output = text;
    return code;
}

} // namespace

TEST(NetworkStore, FileNamesEncodeAnyNetworkName)
{
    for (const QString &name :
         {QStringLiteral("Plant A"), QStringLiteral("../etc"), QStringLiteral(".hidden"),
          QStringLiteral("Grüße/50%"), QStringLiteral("a\\b:c")}) {
        const QString path = NetworkStore::fileFor(QStringLiteral("/n"), name);
        // "../etc" must not lead out of the folder, so the parent has to stay "/n". The encoding
        // must also be reversible, which the name read back from the path shows.
        EXPECT_EQ(QFileInfo(path).path(), QStringLiteral("/n")) << name.toStdString();
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith(u'.'));
        EXPECT_EQ(NetworkStore::nameFromFile(path), name);
    }
}

TEST(NetworkStore, MissingNetworkIsAClearError)
{
    const QString folder = folderFor(QStringLiteral("missing"));
    QDir().mkpath(folder);
    const PlatformError error = openThroughServer(folder, QStringLiteral("Absent"));
    EXPECT_EQ(error.number(), SimError::NetworkMissing);
    EXPECT_TRUE(error.description().contains(QStringLiteral("Absent")));
    QString output;
    EXPECT_EQ(
        runTool({QStringLiteral("--dir"), folder, QStringLiteral("list"), QStringLiteral("Absent")},
                &output),
        1);
    EXPECT_TRUE(output.contains(QStringLiteral("Absent")));
}

TEST(NetworkStore, CorruptFilesFailNamingTheFileAndStayUntouched)
{
    const QString folder = folderFor(QStringLiteral("corrupt"));
    QDir().mkpath(folder);

    struct Case
    {
        const char *name;
        std::function<void(const QString &)> make;
    };
    // Four kinds of damage: no database at all, a file of zero bytes, a sound SQLite database with
    // a table of its own, and a real network that was cut. All must end in the same error number.
    const Case cases[] = {
        {"Garbage",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(5000, 'x'));
         }},
        {"Empty",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"Foreign",
         [](const QString &path) {
             sqlite3 *db = nullptr;
             sqlite3_open(path.toUtf8().constData(), &db);
             sqlite3_exec(db, "CREATE TABLE other(x); INSERT INTO other VALUES(1);", nullptr,
                          nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"Truncated",
         [&folder](const QString &path) {
             // A real network cut short in the middle.
             NetworkStore::create(folder, QStringLiteral("Whole"));
             QFile whole(NetworkStore::fileFor(folder, QStringLiteral("Whole")));
             ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
             QByteArray bytes = whole.readAll();
             bytes.truncate(bytes.size() / 2);
             // Bytes 100 to 499 are overwritten after the cut. The first 100 bytes, the SQLite
             // header, stay, so the file still starts like a database and the damage lies behind
             // that. The replacement is as long as what it replaces, so the size does not change
             // again.
             bytes.replace(100, 400, QByteArray(400, '\xff'));
             QFile cut(path);
             ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
             cut.write(bytes);
         }},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString path = NetworkStore::fileFor(folder, name);
        c.make(path);
        // Taken before the server sees the file; the same hash afterwards shows that the failed
        // open neither repaired nor rewrote it.
        const QByteArray before = hashOf(path);
        const PlatformError error = openThroughServer(folder, name);
        EXPECT_EQ(error.number(), SimError::DatabaseCorrupt) << c.name;
        EXPECT_TRUE(error.description().contains(path)) << error.description().toStdString();
        EXPECT_EQ(hashOf(path), before) << c.name;
        // SQLite in write-ahead mode puts a -wal file beside the database; a refused file must not
        // be left with one.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal"))) << c.name;
    }
}

TEST(NetworkStore, FailedEditsChangeNothing)
{
    const QString folder = folderFor(QStringLiteral("atomic"));
    auto store = NetworkStore::create(folder, QStringLiteral("Net"));
    // The later import under the same name T differs in its fourth line and has no block. Dev
    // already uses T by then, so that import must be refused.
    store->importTemplate(QStringLiteral("T"),
                          parseXif(QStringLiteral("a\nb\nc\n80:00:00:00:00:00:00:01\nblock B\n"),
                                   QStringLiteral("t.xif")),
                          QString());
    store->addDevice(QStringLiteral("Sub"), QStringLiteral("Dev"), QStringLiteral("T"));
    const QStringList before = store->objectPaths();

    // The device exists: the new subsystem of the same call is not kept either.
    EXPECT_THROW(
        store->addDevice(QStringLiteral("Sub"), QStringLiteral("Dev"), QStringLiteral("T")),
        PlatformError);
    // Here the template None is missing while the subsystem path is new, so if New or New/Inner is
    // created first, it must be undone with the rest of the call.
    EXPECT_THROW(store->addDevice(QStringLiteral("New/Inner"), QStringLiteral("Dev"),
                                  QStringLiteral("None")),
                 PlatformError);
    // A template in use keeps its interface.
    EXPECT_THROW(
        store->importTemplate(
            QStringLiteral("T"),
            parseXif(QStringLiteral("a\nb\nc\n80:00:00:00:00:00:00:02\n"), QStringLiteral("u.xif")),
            QString()),
        PlatformError);
    EXPECT_EQ(store->objectPaths(), before);
    EXPECT_FALSE(store->findSubsystem(QStringLiteral("New")).has_value());
}

TEST(NetworkStore, TwoProcessesShareOneNetwork)
{
    const QString folder = folderFor(QStringLiteral("shared"));
    ASSERT_EQ(runTool({QStringLiteral("--dir"), folder, QStringLiteral("init-demo")}), 0);

    auto [server, network, system] = openDemo(folder);
    auto device = system->Subsystems()
                      ->Item(QStringLiteral("Drives"))
                      ->AppDevices()
                      ->Item(QStringLiteral("RZT1"));
    EXPECT_EQ(device->state(), DeviceState::ConfiguredOnline);

    // The tool, another process, changes the state while this one holds the network.
    QProcess tool;
    // runTool() would stay in this process. A real child has its own connection to the file, so
    // the change has to cross between processes.
    tool.start(QStringLiteral(VSD_NETDB_TOOL),
               {QStringLiteral("--dir"), folder, QStringLiteral("set-state"),
                QStringLiteral("Demo"), QStringLiteral("Drives/RZT1"),
                QStringLiteral("soft-offline")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The device object obtained earlier must give the new state, so state() may not answer from a
    // value kept since the opening.
    EXPECT_EQ(device->state(), DeviceState::SoftOffline);

    // And this one writes while the other side reads.
    device->setState(DeviceState::ConfiguredOnline);
    auto reader = NetworkStore::open(NetworkStore::fileFor(folder, QStringLiteral("Demo")));
    // A second connection asks the table itself, past the server's objects, so the state must be
    // stored by the time setState() has returned.
    Query query(reader->db(), "SELECT state FROM devices WHERE name = 'RZT1'");
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.integer(0), DeviceState::ConfiguredOnline);
}

TEST(NetworkStore, StoredTrainingFaultsReachTheServer)
{
    const QString folder = folderFor(QStringLiteral("training"));
    ASSERT_EQ(runTool({QStringLiteral("--dir"), folder, QStringLiteral("init-demo")}), 0);
    ASSERT_EQ(runTool({QStringLiteral("--dir"), folder, QStringLiteral("fault"),
                       QStringLiteral("Demo"), QStringLiteral("Drives/QX1"), QStringLiteral("Test"),
                       QStringLiteral("77"), QStringLiteral("No answer")}),
              0);
    auto [server, network, system] = openDemo(folder);
    auto qx = system->Subsystems()
                  ->Item(QStringLiteral("Drives"))
                  ->AppDevices()
                  ->Item(QStringLiteral("QX1"));
    try {
        // The fault was stored before the server opened the network. A normal return means that it
        // was not picked up, and ADD_FAILURE reports that.
        qx->test();
        ADD_FAILURE() << "the stored fault did not fire";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.number(), 77);
        EXPECT_EQ(error.description(), QStringLiteral("No answer"));
    }
}

TEST(NetworkStore, StoredFaultsFollowTheirNetworkAndTakeEffectWhileItIsOpen)
{
    const QString folder = folderFor(QStringLiteral("training-live"));
    ASSERT_EQ(runTool({QStringLiteral("--dir"), folder, QStringLiteral("init-demo")}), 0);
    // The second demo has the same device paths as the first, so a fault filed under the path
    // alone would hit both networks.
    ASSERT_EQ(runTool({QStringLiteral("--dir"), folder, QStringLiteral("init-demo"),
                       QStringLiteral("Other")}),
              0);
    // Declared before the server, so the clock outlives it. The 200 ms steps below pass on this
    // clock, with no real waiting.
    VirtualClock clock;
    ScopedClock scoped(clock);
    auto [server, network, system] = openDemo(folder);
    Ref<Network> other = server->Networks()->Item(QStringLiteral("Other"));
    other->Open();
    Ref<NetSystem> otherSystem = other->Systems()->Item(1);
    otherSystem->Open();
    const auto qxOf = [](const Ref<NetSystem> &sys) {
        return sys->Subsystems()
            ->Item(QStringLiteral("Drives"))
            ->AppDevices()
            ->Item(QStringLiteral("QX1"));
    };
    // True only for error number 77, the one armed below; a call that fails with another number
    // counts as not failing.
    const auto fails = [](const Ref<AppDevice> &device) {
        try {
            device->test();
            return false;
        } catch (const PlatformError &error) {
            return error.number() == 77;
        }
    };
    const Ref<AppDevice> demoQx = qxOf(system);
    const Ref<AppDevice> otherQx = qxOf(otherSystem);
    EXPECT_FALSE(fails(demoQx));

    // Armed by the tool while both networks are open: the next call a moment later
    // fails, on this network only.
    ASSERT_EQ(runTool({QStringLiteral("--dir"), folder, QStringLiteral("fault"),
                       QStringLiteral("Demo"), QStringLiteral("Drives/QX1"), QStringLiteral("Test"),
                       QStringLiteral("77"), QStringLiteral("No answer")}),
              0);
    clock.advance(200);
    EXPECT_TRUE(fails(demoQx));
    EXPECT_FALSE(fails(otherQx)) << "the same path of another network";

    ASSERT_EQ(runTool({QStringLiteral("--dir"), folder, QStringLiteral("clear-faults"),
                       QStringLiteral("Demo")}),
              0);
    // The removal must take effect on the same open server and device objects; nothing is reopened
    // between the two checks.
    clock.advance(200);
    EXPECT_FALSE(fails(demoQx));
}
