// The real programs on a private bus and an X display: what the operator does, and
// what the operator sees of it (program output, window titles, the plug-in ending).
#include "PrivateBus.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 60000;

struct Outcome
{
    int exitCode = -1;
    QString output;
};

class EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(bus.isUp()); }

    Outcome run(const QString &program, const QStringList &arguments,
                const QString &folder = QString())
    {
        QProcess process;
        process.setProcessEnvironment(bus.environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!folder.isEmpty())
            process.setWorkingDirectory(folder);
        process.start(program, arguments);
        Outcome result;
        if (!process.waitForFinished(kWaitMs)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << program.toStdString() << " did not finish";
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.output = QString::fromUtf8(process.readAllStandardOutput());
        return result;
    }

    Outcome xdotool(const QStringList &arguments)
    {
        return run(QStringLiteral("xdotool"), arguments);
    }

    // The shown X windows whose title is exactly `title`.
    QStringList windowIds(const QString &title)
    {
        const QString pattern = u'^' + QRegularExpression::escape(title) + u'$';
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), pattern})
            .output.split(u'\n', Qt::SkipEmptyParts);
    }

    // Waits (xdotool polls the X server) for a window titled `title`; its id.
    QString waitForWindow(const QString &title)
    {
        const QString pattern = u'^' + QRegularExpression::escape(title) + u'$';
        const Outcome found =
            xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                     QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern});
        return found.output.split(u'\n', Qt::SkipEmptyParts).value(0);
    }

    bool waitForNoWindow(const QString &title)
    {
        for (int round = 0; round < 1000; ++round)
            if (windowIds(title).isEmpty())
                return true;
        return false;
    }

    // Gives `window` the keyboard and presses `keys` there, as the operator does.
    void pressIn(const QString &window, const QString &keys)
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), keys});
    }

    // Starts a director on `commands` followed by "hold"; returns once it holds.
    void startDirector(QProcess &director, const QStringList &commands)
    {
        director.setProcessEnvironment(bus.environment());
        director.setProcessChannelMode(QProcess::MergedChannels);
        director.start(directorProgram(), commands + QStringList{QStringLiteral("hold")});
        while (!directorOutput.contains(QStringLiteral("holding")) &&
               director.waitForReadyRead(kWaitMs))
            directorOutput += QString::fromUtf8(director.readAllStandardOutput());
    }

    PrivateBus bus;
    QString directorOutput;
};

TEST_F(EndToEndTest, RegisterConfigureAnRztAndAQxDriveThenExitWithTheDirectorAttached)
{
    // The installer's step: register, as the run script does, from the manual's folder.
    QTemporaryDir manual;
    const Outcome registered =
        run(QStringLiteral(VSD_PLUGIN), {QStringLiteral("/regplugin")}, manual.path());
    ASSERT_EQ(registered.exitCode, 0) << registered.output.toStdString();
    const Outcome shown = run(QStringLiteral(VSD_PLUGIN), {QStringLiteral("--show-registration")});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_FALSE(shown.output.contains(QStringLiteral("not registered")))
        << shown.output.toStdString();
    EXPECT_TRUE(shown.output.contains(QStringLiteral("Help folder")) &&
                shown.output.contains(QDir(manual.path()).canonicalPath()))
        << shown.output.toStdString();

    const Outcome demo =
        run(QStringLiteral(VSD_NETDB), {QStringLiteral("init-demo"), QStringLiteral("Demo"),
                                        QStringLiteral("--xif"), QStringLiteral(VSD_XIF_DIR)});
    ASSERT_EQ(demo.exitCode, 0) << demo.output.toStdString();

    QProcess director;
    startDirector(director, {QStringLiteral("create rzt"), QStringLiteral("set networkName Demo"),
                             QStringLiteral("send 13 28 Demo/System/Drives/RZT1/VSD"),
                             QStringLiteral("show"), QStringLiteral("get Visible"),
                             QStringLiteral("create qx"), QStringLiteral("set networkName Demo"),
                             QStringLiteral("send 13 28 Demo/System/Drives/QX1/VSD"),
                             QStringLiteral("show"), QStringLiteral("get Visible")});
    ASSERT_TRUE(directorOutput.contains(QStringLiteral("holding"))) << directorOutput.toStdString();
    EXPECT_FALSE(directorOutput.contains(QStringLiteral("error:"))) << directorOutput.toStdString();
    EXPECT_EQ(directorOutput.count(QStringLiteral("Visible = true")), 2)
        << directorOutput.toStdString();
    const qint64 plugIn = bus.notePlugIn();
    ASSERT_GT(plugIn, 0);

    // One drive window, showing the drive configured last.
    const QString windowTitle = QStringLiteral("Variable Speed Drive plug-in");
    const QStringList windows = windowIds(windowTitle);
    ASSERT_EQ(windows.size(), 1);
    const QString window = windows.first();

    // Exit from the Device menu by keyboard, with the director's two objects attached:
    // the question comes, and No keeps the plug-in.
    const QString boxTitle = QStringLiteral("Brontell Variable Speed Drive plug-in");
    ASSERT_EQ(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                       QStringLiteral("key"), QStringLiteral("alt+d"), QStringLiteral("x")})
                  .exitCode,
              0);
    QString box = waitForWindow(boxTitle);
    ASSERT_FALSE(box.isEmpty());
    pressIn(box, QStringLiteral("alt+n"));
    EXPECT_TRUE(waitForNoWindow(boxTitle));
    EXPECT_EQ(windowIds(windowTitle), windows);
    EXPECT_FALSE(waitForProcessEnd(plugIn, 0));

    // Yes ends the plug-in though the director still holds its objects; the director
    // sees the server go and stops holding.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"),
             QStringLiteral("alt+d"), QStringLiteral("x")});
    box = waitForWindow(boxTitle);
    ASSERT_FALSE(box.isEmpty());
    pressIn(box, QStringLiteral("alt+y"));
    EXPECT_TRUE(waitForProcessEnd(plugIn, kWaitMs));
    EXPECT_TRUE(director.waitForFinished(kWaitMs));
    EXPECT_TRUE(windowIds(windowTitle).isEmpty());
}

} // namespace
