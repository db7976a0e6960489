// The plug-in killed with SIGKILL at random points while the register command (50)
// writes a network that has no templates yet: the network database opens, passes
// SQLite's integrity check, and each template and each component application is
// either not there (the state from before) or there whole (the state after), never a
// part. A register command run to its end afterwards leaves exactly the state of an
// unkilled run.
#include "TestSupport.h"

#include "NetDbTool.h"
#include "NetworkStore.h"
#include "PrivateBus.h"
#include "SimObjectServer.h"
#include "StoreChecks.h"

#include "PlugInNames.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <thread>

namespace {

using namespace PlugInNames;
const QString kNetwork = QStringLiteral("Registering");
constexpr int kWaitMs = 60000;

class RegisterCommandKillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isUp());
        QDir().mkpath(folder);
        QDir().mkpath(importFolder);
        const QDir source(QStringLiteral(VSD_XIF_DIR));
        for (const QString &name : source.entryList({QStringLiteral("*.XIF")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(source.filePath(name), QDir(importFolder).filePath(name)));
        for (const QStringList &arguments :
             {QStringList{QStringLiteral("create"), kNetwork},
              QStringList{QStringLiteral("set-import-folder"), kNetwork, importFolder},
              QStringList{QStringLiteral("platform-folder"), QStringLiteral(VSD_PLATFORM_DIR)}}) {
            QString output;
            QTextStream out(&output);
            ASSERT_EQ(runNetDbTool(arguments, out, out), 0) << output.toStdString();
        }
        ASSERT_TRUE(QFile::copy(networkFile, pristine));
    }

    void restorePristine()
    {
        NetworkStore::removeFiles(networkFile);
        ASSERT_TRUE(QFile::copy(pristine, networkFile));
    }

    // A fresh plug-in object on the network, with its process id.
    QString openObject(qint64 &pid)
    {
        QDBusMessage reply = bus.createInstance();
        // The bus may still be letting go of a killed plug-in's name.
        if (reply.type() != QDBusMessage::ReplyMessage)
            reply = bus.createInstance();
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
        pid = bus.notePlugIn();
        const QDBusMessage opened = bus.setProperty(path, QStringLiteral("networkName"), kNetwork);
        EXPECT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
        return path;
    }

    QDBusPendingCall sendRegister(const QString &path)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, path, kObjectInterface,
                                                              QStringLiteral("SendCommand"));
        message.setArguments({50, QVariant::fromValue(qint16(0)), QStringLiteral("x")});
        return bus.connection().asyncCall(message, kWaitMs);
    }

    // Runs the register command to its end; how long the command took.
    std::chrono::microseconds registerWhole()
    {
        qint64 pid = 0;
        const QString path = openObject(pid);
        const auto started = std::chrono::steady_clock::now();
        QDBusPendingCall call = sendRegister(path);
        call.waitForFinished();
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(call.reply().type(), QDBusMessage::ReplyMessage)
            << call.reply().errorMessage().toStdString();
        bus.call(path, kObjectInterface, QStringLiteral("Release"));
        EXPECT_TRUE(waitForProcessEnd(pid, kWaitMs));
        return std::chrono::duration_cast<std::chrono::microseconds>(took);
    }

    PrivateBus bus;
    // The plug-in finds its networks here through the environment the bus passes on.
    const QString folder = networksFolder();
    const QString networkFile = NetworkStore::fileFor(folder, kNetwork);
    const QString pristine = testStateDir() + QStringLiteral("/registering.pristine");
    const QString importFolder = testStateDir() + QStringLiteral("/kill-import");
};

TEST_F(RegisterCommandKillTest, AKilledRegistrationLeavesEachEntryWholeOrAbsent)
{
    const QStringList before = RegistrationEntries(networkFile);
    // The first run converts the XIF files; the timed one finds their XFB files, as
    // every killed run does.
    registerWhole();
    restorePristine();
    const auto lifetime = registerWhole();
    const QStringList after = RegistrationEntries(networkFile);
    ASSERT_EQ(after.filter(QStringLiteral("template\t")).size(), 6)
        << after.join(u'\n').toStdString();
    ASSERT_EQ(after.filter(QStringLiteral("application\t")).size(), 6);

    std::mt19937 random = KillRandom();
    std::uniform_int_distribution<qint64> point(0, lifetime.count() * 6 / 5);
    const int rounds = KillRounds(8);
    int landed = 0;
    int whole = 0;
    int none = 0;
    for (int i = 0; i < rounds; ++i) {
        SCOPED_TRACE(i);
        restorePristine();
        qint64 pid = 0;
        const QString path = openObject(pid);
        ASSERT_GT(pid, 0);
        QDBusPendingCall call = sendRegister(path);
        // The kill has to fall at a moment of the command's life: real time is the point.
        std::this_thread::sleep_for(std::chrono::microseconds(point(random)));
        landed += ::kill(pid_t(pid), SIGKILL) == 0;
        ASSERT_TRUE(waitForProcessEnd(pid, kWaitMs));
        call.waitForFinished();

        EXPECT_EQ(SqliteIntegrity(networkFile), QStringLiteral("ok"));
        const QStringList now = RegistrationEntries(networkFile);
        for (const QString &entry : now)
            EXPECT_TRUE(after.contains(entry) || before.contains(entry)) << entry.toStdString();
        whole += now == after;
        none += now == before;
    }
    std::cout << "kills " << landed << " of " << rounds << " rounds; no entry " << none
              << ", all entries " << whole << ", some entries whole " << rounds - none - whole
              << std::endl;

    // What the last kill left, registered again, is what a run without kills leaves.
    registerWhole();
    EXPECT_EQ(RegistrationEntries(networkFile), after);
    EXPECT_EQ(SqliteIntegrity(networkFile), QStringLiteral("ok"));
}

} // namespace
