#include "TestSupport.h"

#include "OrdinaryUser.h"

#include "FullDisk.h"
#include "MMain.h"
#include "RegistryStore.h"
#include "StoreChecks.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <grp.h>
#include <iostream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class StartUpProcessTest : public ::testing::Test
{
protected:
    QTemporaryDir state{testStateDir() + QStringLiteral("/process-XXXXXX")};

    QString registryFolder() const { return state.path() + u"/registry"; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WELVANE_REGISTRY_DIR"), registryFolder());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), state.path() + u"/config");
        environment.insert(QStringLiteral("XDG_DATA_HOME"), state.path() + u"/data");
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    void prepare(QProcess &process, const QProcessEnvironment &environment,
                 const std::function<void()> &inChild)
    {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(state.path());
        if (inChild)
            process.setChildProcessModifier(inChild);
    }

    // `inChild` runs in the child before the program starts (limits, user).
    ProgramRun run(const QStringList &arguments, const std::function<void()> &inChild = {},
                   const QProcessEnvironment &environment = {})
    {
        QProcess process;
        prepare(process, environment.isEmpty() ? this->environment() : environment, inChild);
        process.start(QStringLiteral(PLUGIN_PROGRAM), arguments);
        ProgramRun result;
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
};

// The installer's road: register, look, deregister, each a process of its own that
// needs no display and ends with status 0.
TEST_F(StartUpProcessTest, RegistersShowsAndDeregistersHeadless)
{
    const ProgramRun registered = run({QStringLiteral("/regplugin")});
    ASSERT_EQ(registered.exitCode, 0) << registered.err.toStdString();
    EXPECT_TRUE(registered.out.isEmpty());

    {
        RegistryStore store(state.path() + u"/registry");
        RegistryKey key;
        ASSERT_EQ(
            store.openKey(RegistryKey::rootKey(RegistryRoot::LocalMachine), Registration::Key, key),
            RegistryResult::Ok);
        RegistryValueInfo info;
        QByteArray version(4, '\0');
        EXPECT_EQ(store.queryValue(key, QStringLiteral("Version"), info, &version),
                  RegistryResult::Ok);
        EXPECT_EQ(version, QByteArray("1.3\0", 4));
    }

    const ProgramRun shown = run({QStringLiteral("--show-registration")});
    EXPECT_EQ(shown.exitCode, 0);
    for (const QString &line : QStringList{
             QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Welvane\\Drossel\\Plug-Ins\\Brontell "
                            "Variable Speed Drive plug-in\n"),
             QStringLiteral("  (default): string  \"Quorvex.TarvosPlugInAPI\"\n"),
             QStringLiteral("  Scope: string  \"2\"\n"),
             QStringLiteral("  Version: string  \"1.3\"\n"),
             QStringLiteral("  DrosselVersion: string  \"2.0\"\n"),
             QString(QStringLiteral("): ") + state.path() + u'\n'),
         })
        EXPECT_TRUE(shown.out.contains(line)) << line.toStdString() << "\nin\n"
                                              << shown.out.toStdString();

    const ProgramRun deregistered = run({QStringLiteral("/DEREGPLUGIN ")});
    ASSERT_EQ(deregistered.exitCode, 0) << deregistered.err.toStdString();
    EXPECT_TRUE(run({QStringLiteral("--show-registration")}).out.contains(u"  not registered\n"));
    EXPECT_EQ(run({QStringLiteral("/deregplugin")}).exitCode, 0);
}

// Every value of the registration key, in order, as "name=bytes" lines.
QStringList registrationValues(const QString &folder)
{
    RegistryStore store(folder);
    RegistryKey key;
    if (store.openKey(RegistryKey::rootKey(RegistryRoot::LocalMachine), Registration::Key, key) !=
        RegistryResult::Ok)
        return {};
    QStringList values;
    QString name;
    RegistryValueInfo info;
    QByteArray data;
    for (qint32 i = 0; store.enumValue(key, i, name, info, data) == RegistryResult::Ok; ++i)
        values.append(name + u'=' + QString::fromUtf8(data.toHex()));
    return values;
}

// An older registration with a value and a subkey that a new one does not have.
void writeOlderRegistration(const QString &folder)
{
    RegistryStore store(folder);
    auto text = [](const char *value) -> QByteArray { return QByteArray(value) + '\0'; };
    ASSERT_EQ(store.writeKey(RegistryKey::rootKey(RegistryRoot::LocalMachine), Registration::Key,
                             {{QString(), RegistryType::String, text("Quorvex.TarvosPlugInAPI")},
                              {QStringLiteral("Version"), RegistryType::String, text("1.25")},
                              {QStringLiteral("Stale"), RegistryType::String, text("old")}},
                             true),
              RegistryResult::Ok);
    RegistryKey sub;
    ASSERT_EQ(store.createKey(RegistryKey::rootKey(RegistryRoot::LocalMachine),
                              Registration::Key + u"\\Sub", sub),
              RegistryResult::Ok);
}

// A registry that fills up while "/regplugin" writes (a small tmpfs, or a file-size
// limit where none can be mounted): either the new registration is there whole and the
// program says so, or the older one is there exactly as it was and the program reports
// failure.
TEST_F(StartUpProcessTest, ARefusedRegistrationWriteLeavesTheFormerOneWhole)
{
    FullDisk disk(registryFolder());
    writeOlderRegistration(registryFolder());
    const QStringList older = registrationValues(registryFolder());
    ASSERT_EQ(older.size(), 3);
    const qint64 hiveSize =
        QFileInfo(registryFolder() + u'/' + RegistryStore::hiveFileName(RegistryRoot::LocalMachine))
            .size();
    int refused = 0;
    for (const qint64 limit : {qint64(0), qint64(512), hiveSize / 2, hiveSize - 1, hiveSize,
                               hiveSize + 1024, hiveSize + 4096, hiveSize + 65536}) {
        SCOPED_TRACE(limit);
        disk.leaveFree(limit);
        const ProgramRun result = run({QStringLiteral("/regplugin")}, disk.inChild());
        disk.leaveFree(-1);
        const QStringList now = registrationValues(registryFolder());
        if (result.exitCode == 0) {
            EXPECT_EQ(now.size(), 7);
            EXPECT_FALSE(now.join(u' ').contains(u"Stale="));
            writeOlderRegistration(registryFolder());
        } else {
            ++refused;
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.err.contains(u"the registration could not be written"))
                << result.err.toStdString();
            EXPECT_EQ(now, older);
        }
    }
    std::cout << "full disk (" << disk.kind() << "): " << refused << " registrations refused"
              << std::endl;
    EXPECT_GT(refused, 0);
}

// "/regplugin" killed at random points of its life: the hives open and pass SQLite's
// integrity check, and hold all of the new registration or all of the older one,
// never a part.
TEST_F(StartUpProcessTest, AKilledRegistrationLeavesAllOrNone)
{
    writeOlderRegistration(registryFolder());
    const QStringList older = registrationValues(registryFolder());
    const auto lifetime =
        TimeRun(QStringLiteral(PLUGIN_PROGRAM), {QStringLiteral("/regplugin")}, environment());
    const QStringList newer = registrationValues(registryFolder());
    ASSERT_EQ(newer.size(), 7);

    std::mt19937 random = KillRandom();
    std::uniform_int_distribution<qint64> point(0, lifetime.count() * 6 / 5);
    const int rounds = KillRounds(12);
    int landed = 0;
    int old = 0;
    for (int i = 0; i < rounds; ++i) {
        writeOlderRegistration(registryFolder());
        landed += RunAndKill(QStringLiteral(PLUGIN_PROGRAM), {QStringLiteral("/regplugin")},
                             environment(), std::chrono::microseconds(point(random)));
        for (const RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
            const QString hive = registryFolder() + u'/' + RegistryStore::hiveFileName(root);
            if (QFile::exists(hive)) {
                EXPECT_EQ(SqliteIntegrity(hive), QStringLiteral("ok")) << i;
            }
        }
        const QStringList now = registrationValues(registryFolder());
        EXPECT_TRUE(now == older || now == newer) << i << ": " << now.join(u' ').toStdString();
        old += now == older;
    }
    std::cout << "kills " << landed << " of " << rounds << " rounds, old state " << old
              << ", new state " << rounds - old << std::endl;
}

// A hive the user may only read (a machine hive) is read all the same; writing it is
// refused and changes nothing.
TEST_F(StartUpProcessTest, AReadOnlyRegistryCanBeRead)
{
    ASSERT_EQ(run({QStringLiteral("/regplugin")}).exitCode, 0);
    const QStringList registered = registrationValues(registryFolder());
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto exec = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    for (const QString &file : QDir(registryFolder()).entryList(QDir::Files))
        QFile::setPermissions(registryFolder() + u'/' + file, readOnly);
    QFile::setPermissions(registryFolder(), readOnly | exec);
    // Other users must reach the folder; the root user is not held by permissions,
    // so the program runs as nobody then.
    for (const QString &folder : {testStateDir(), state.path()})
        QFile::setPermissions(folder, readOnly | exec | QFileDevice::WriteOwner);
    const auto asOrdinaryUser = [] { BecomeOrdinaryUserInChild(); };
    // A build or a temporary folder under a home folder that only its owner may enter
    // is out of that user's reach: nothing to learn then.
    const QString unreachable = UnreachableByOrdinaryUser(
        {{QStringLiteral(PLUGIN_PROGRAM), X_OK}, {registryFolder(), R_OK | X_OK}});
    if (!unreachable.isEmpty())
        GTEST_SKIP() << unreachable.toStdString();

    const ProgramRun shown = run({QStringLiteral("--show-registration")}, asOrdinaryUser);
    EXPECT_EQ(shown.exitCode, 0) << shown.out.toStdString() << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains(u"  Version: string  \"1.3\"\n")) << shown.out.toStdString();

    const ProgramRun written = run({QStringLiteral("/regplugin")}, asOrdinaryUser);
    EXPECT_EQ(written.exitCode, 1);
    EXPECT_EQ(run({QStringLiteral("/deregplugin")}, asOrdinaryUser).exitCode, 1);
    QFile::setPermissions(registryFolder(), readOnly | exec | QFileDevice::WriteOwner);
    EXPECT_EQ(registrationValues(registryFolder()), registered);
    EXPECT_TRUE(QDir(registryFolder())
                    .entryList({QStringLiteral("*journal*"), QStringLiteral("*-wal")}, QDir::Files)
                    .isEmpty());
}

// Without a display nobody could answer the register window: the program says what
// the window offers and ends.
TEST_F(StartUpProcessTest, WithoutADisplayTheRegisterWindowIsDescribedInstead)
{
    QProcessEnvironment headless = environment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        headless.remove(QString::fromLatin1(name));
    const QList<QStringList> commandLines = {
        {},
        {QStringLiteral("/regplugin"), QStringLiteral("x")},
        {QStringLiteral("--show-registration"), QStringLiteral("--bogus")}};
    for (const QStringList &arguments : commandLines) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const ProgramRun result = run(arguments, {}, headless);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.contains(u"/regplugin")) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(u"/deregplugin"));
    }
    EXPECT_TRUE(registrationValues(registryFolder()).isEmpty());
}

} // namespace
