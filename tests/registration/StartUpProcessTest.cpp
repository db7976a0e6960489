#include "TestSupport.h"

#include "MMain.h"
#include "RegistryStore.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

    ProgramRun run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WELVANE_REGISTRY_DIR"), state.path() + u"/registry");
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), state.path() + u"/config");
        environment.insert(QStringLiteral("XDG_DATA_HOME"), state.path() + u"/data");
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(state.path());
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

} // namespace
