// The README's commands as a new user runs them: scripts/run.sh with a home folder that
// is not the account's and no display, and scripts/bench on a machine without ccache.
// Each runs the real script on a home folder of the test's own.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kSource = QStringLiteral(VSD_SOURCE_DIR);

struct ScriptRun
{
    int code = -1;
    QString output;
};

// The user's environment of a fresh account whose HOME is `home`: none of the test
// support's own folders, no display, no session bus.
QProcessEnvironment freshUser(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "WELVANE_REGISTRY_DIR",
          "TARVOS_NETWORKS_DIR", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
          "QT_QPA_PLATFORM", "CMAKE_CXX_COMPILER_LAUNCHER", "CMAKE_C_COMPILER_LAUNCHER",
          "CCACHE_DIR", "CCACHE_BASEDIR", "VSD_SCREENSHOT", "VSD_DEMO_NETWORK"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    return environment;
}

ScriptRun runScript(const QString &script, const QStringList &arguments,
                    const QProcessEnvironment &environment, int limitMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(kSource + u'/' + script, arguments);
    ScriptRun result;
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << script.toStdString() << " did not finish";
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

TEST(RunScript, ShowsTheWindowWithAnotherHomeAndSaysWhyWhenTheDirectorFails)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = freshUser(home.path());
    // The tests' own build, up to date: run.sh's build step finds nothing to do.
    environment.insert(QStringLiteral("VSD_BUILD_DIR"), QStringLiteral(VSD_BINARY_DIR));
    const QString picture = home.filePath(QStringLiteral("window.png"));
    environment.insert(QStringLiteral("VSD_SCREENSHOT"), picture);

    const ScriptRun shown = runScript(QStringLiteral("scripts/run.sh"), {}, environment, 300000);
    EXPECT_EQ(shown.code, 0) << shown.output.toStdString();
    EXPECT_TRUE(shown.output.contains(u"Screenshot of the drive window: "_qs + picture))
        << shown.output.toStdString();
    EXPECT_TRUE(QFileInfo(picture).size() > 0);
    // What was installed lives under the home folder that run.sh was given.
    EXPECT_TRUE(QFileInfo::exists(home.filePath(
        QStringLiteral(".local/share/dbus-1/services/Quorvex.TarvosPlugInAPI.service"))));

    // A director command that fails after the window is shown: its error is printed,
    // and the last line says what went wrong.
    const ScriptRun failed = runScript(QStringLiteral("scripts/run.sh"),
                                       {QStringLiteral("send 13 28 Demo/System/Drives/NoSuch/VSD")},
                                       environment, 300000);
    EXPECT_EQ(failed.code, 1) << failed.output.toStdString();
    EXPECT_TRUE(failed.output.contains(u"\nerror: send 13 28 Demo/System/Drives/NoSuch/VSD"))
        << failed.output.toStdString();
    const QStringList lines = failed.output.trimmed().split(u'\n');
    EXPECT_TRUE(lines.last().startsWith(u"run.sh: the director failed (its log is above), first "
                                        u"with: error: send 13 28"))
        << failed.output.toStdString();
}

// A folder of the commands on PATH, but without ccache, and with a cmake that
// configures for real but stops at the build, saying with which cache it was asked to
// build.
QString pathWithoutCcache(const QString &folder)
{
    QDir().mkpath(folder);
    for (const QString &dir : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts)) {
        for (const QFileInfo &entry : QDir(dir).entryInfoList(QDir::Files | QDir::System)) {
            if (entry.fileName() == u"ccache" || entry.fileName() == u"cmake" ||
                QFileInfo::exists(folder + u'/' + entry.fileName()))
                continue;
            QFile::link(entry.absoluteFilePath(), folder + u'/' + entry.fileName());
        }
    }
    QFile cmake(folder + QStringLiteral("/cmake"));
    cmake.open(QIODevice::WriteOnly);
    cmake.write("#!/bin/sh\n"
                "if [ \"$1\" = --build ]; then\n"
                "    echo \"build reached: launcher '$CMAKE_CXX_COMPILER_LAUNCHER' cache "
                "'$CCACHE_DIR'\"\n"
                "    exit 3\n"
                "fi\n"
                "exec /usr/bin/cmake \"$@\"\n");
    cmake.close();
    cmake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

TEST(BenchScript, ConfiguresOnAFreshCloneWithoutCcacheAndKeepsTheCacheInTheUsersFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString build = home.filePath(QStringLiteral("build"));

    QProcessEnvironment environment = freshUser(home.path());
    environment.insert(QStringLiteral("VSD_BUILD_DIR"), build);
    environment.insert(QStringLiteral("PATH"), pathWithoutCcache(home.filePath(u"bin"_qs)));
    const ScriptRun without = runScript(QStringLiteral("scripts/bench"),
                                        {QStringLiteral("--quick")}, environment, 300000);
    EXPECT_TRUE(without.output.contains(u"build reached: launcher '' cache ''"))
        << without.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(build + u"/build.ninja"_qs)) << without.output.toStdString();

    // Where ccache is installed, it is used, with its cache in the user's cache folder.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/ccache"))) {
        environment.insert(QStringLiteral("PATH"),
                           home.filePath(u"bin"_qs) + QStringLiteral(":/usr/bin"));
        const ScriptRun with = runScript(QStringLiteral("scripts/bench"),
                                         {QStringLiteral("--quick")}, environment, 300000);
        EXPECT_TRUE(with.output.contains(u"build reached: launcher 'ccache' cache '"_qs +
                                         home.path() + u"/.cache/ccache'"_qs))
            << with.output.toStdString();
    }
}

} // namespace
