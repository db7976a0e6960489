// The real programs, as an operator runs them: tarvos-netdb builds the demo network and
// sets a drive fault, vsd-params restores and proves. Each vsd-params run is a process
// of its own; the drives are the network service's, on a session bus of the test's own.
#include "PrivateBus.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct ProgramRun
{
    int code = -1;
    QString out;
    QString err;
};

const QString kPath = QStringLiteral("Demo/System/Drives/RZT1/VSD");

class ParamsProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int instances = 0;
        folder = QDir(testStateDir()).filePath(QStringLiteral("programs-%1").arg(++instances));
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/networks")));
        QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        own.insert(QStringLiteral("TARVOS_NETWORKS_DIR"), folder + QStringLiteral("/networks"));
        own.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
        own.insert(QStringLiteral("WELVANE_REGISTRY_DIR"), folder + QStringLiteral("/registry"));
        // The bus starts the network service in the same environment as the programs.
        bus = std::make_unique<PrivateBus>(own);
        ASSERT_TRUE(bus->isUp());
        environment = bus->environment();
        for (const QString &name : own.keys())
            environment.insert(name, own.value(name));
        const ProgramRun demo =
            run(QStringLiteral(VSD_NETDB), {QStringLiteral("init-demo"), QStringLiteral("--xif"),
                                            QStringLiteral(VSD_XIF_DIR)});
        ASSERT_EQ(demo.code, 0) << demo.err.toStdString();
    }

    ProgramRun run(const QString &program, const QStringList &args)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, args);
        ProgramRun result;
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
    ProgramRun params(const QStringList &args) { return run(QStringLiteral(VSD_PARAMS), args); }
    ProgramRun netdb(const QStringList &args) { return run(QStringLiteral(VSD_NETDB), args); }
    // Whether a diff of the drive with the file (which holds a few settings only)
    // names `parameter`.
    bool differs(const QString &parameter)
    {
        const ProgramRun diff =
            params({QStringLiteral("diff"), QStringLiteral("Demo"), kPath, file});
        return diff.out.contains(QRegularExpression(u"(?m)^"_qs + parameter + u" "_qs));
    }

    QString folder;
    QString file;
    std::unique_ptr<PrivateBus> bus;
    QProcessEnvironment environment;
};

TEST_F(ParamsProgram, VerifyStoredCatchesAStoreThatDidNotTake)
{
    file = folder + QStringLiteral("/two.txt");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("family: RZT\npath: Demo/System/Drives/RZT1/VSD\n202 600\n206 10\n");
    }
    const ProgramRun sealed = params({QStringLiteral("seal"), file});
    ASSERT_EQ(sealed.code, 0) << sealed.err.toStdString();

    ASSERT_EQ(netdb({QStringLiteral("drive-fault"), QStringLiteral("Demo"),
                     QStringLiteral("Drives/RZT1"), QStringLiteral("IgnoreStore")})
                  .code,
              0);
    // Without the proof the tool can say only that the store command went out.
    const ProgramRun plain =
        params({QStringLiteral("restore"), QStringLiteral("Demo"), kPath, file});
    EXPECT_EQ(plain.code, 0) << plain.err.toStdString();
    EXPECT_TRUE(
        plain.out.contains(u"The store command was sent. The drive does not confirm a store"))
        << plain.out.toStdString();
    // The drive keeps its working values for the next program, stored or not.
    EXPECT_FALSE(differs(QStringLiteral("202")));

    const ProgramRun caught = params({QStringLiteral("--verify-stored"), QStringLiteral("restore"),
                                      QStringLiteral("Demo"), kPath, file});
    EXPECT_EQ(caught.code, 1) << caught.out.toStdString() << caught.err.toStdString();
    // Nothing is left to write, but the proof resets the drive and finds the store missing.
    EXPECT_TRUE(caught.out.contains(u"Nothing to restore: the drive holds every setting of"))
        << caught.out.toStdString();
    EXPECT_TRUE(
        caught.err.contains(u"parameter 202 Maximum frequency (0.1 Hz): after the reset the "
                            u"drive reads 500, "_qs +
                            file + u" has 600: not stored"_qs))
        << caught.err.toStdString();
    EXPECT_TRUE(caught.out.contains(u"Not stored: after a reset 2 of 2 settings"));

    ASSERT_EQ(netdb({QStringLiteral("clear-faults"), QStringLiteral("Demo")}).code, 0);
    const ProgramRun stored = params({QStringLiteral("--verify-stored"), QStringLiteral("restore"),
                                      QStringLiteral("Demo"), kPath, file});
    EXPECT_EQ(stored.code, 0) << stored.out.toStdString() << stored.err.toStdString();
    EXPECT_TRUE(stored.out.contains(u"Stored: after a reset the drive holds every setting of"));
    EXPECT_FALSE(differs(QStringLiteral("202"))) << "kept over the reset";
    EXPECT_FALSE(differs(QStringLiteral("206")));
}

// The network service killed while a restore reads the drive: a new one starts on the
// next call, the drive back from its stored copy. The tool names the restart (not
// another program) and starts the restore again; it ends proven.
TEST_F(ParamsProgram, ARestoreGoesOnAfterTheNetworkServiceWasKilled)
{
    const QString backup = folder + QStringLiteral("/rzt1.txt");
    ASSERT_EQ(params({QStringLiteral("backup"), QStringLiteral("Demo"), kPath, backup}).code, 0);
    file = folder + QStringLiteral("/changed.txt");
    {
        QFile in(backup);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(in.readAll());
        text.replace(QRegularExpression(QStringLiteral("(?m)^202\t500\t")),
                     QStringLiteral("202\t600\t"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    ASSERT_EQ(params({QStringLiteral("seal"), file}).code, 0);

    QProcess restore;
    restore.setProcessEnvironment(environment);
    restore.start(QStringLiteral(VSD_PARAMS),
                  {QStringLiteral("--verbose"), QStringLiteral("restore"), QStringLiteral("Demo"),
                   kPath, file});
    // A few requests into the restore, the service goes.
    QString err;
    while (err.count(QStringLiteral("> ")) < 4 && restore.waitForReadyRead(60000))
        err += QString::fromUtf8(restore.readAllStandardError());
    const qint64 service = bus->pidOf(QStringLiteral("Tarvos.NetworkService"));
    ASSERT_GT(service, 0);
    ASSERT_EQ(::kill(pid_t(service), SIGKILL), 0);
    ASSERT_TRUE(restore.waitForFinished(120000));
    err += QString::fromUtf8(restore.readAllStandardError());
    const QString out = QString::fromUtf8(restore.readAllStandardOutput());
    EXPECT_EQ(restore.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(err.contains(u"vsd-params: the network service restarted, and the drive came "
                             u"back from its stored copy; what was written and not stored is "
                             u"lost: the restore starts again"))
        << err.toStdString();
    EXPECT_FALSE(err.contains(u"another program")) << err.toStdString();
    // Where the restart came (reading, writing, checking), the drive ends up holding
    // and having stored every setting of the file.
    EXPECT_TRUE(out.contains(u"The store command was sent.")) << out.toStdString();
    const ProgramRun diff = params({QStringLiteral("diff"), QStringLiteral("Demo"), kPath, file});
    EXPECT_EQ(diff.code, 0) << diff.out.toStdString();
}

TEST_F(ParamsProgram, ExitCodesAsDocumented)
{
    file = folder + QStringLiteral("/one.txt");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("family: RZT\n202 600\n");
    }
    const ProgramRun dry = params({QStringLiteral("--dry-run"), QStringLiteral("restore"),
                                   QStringLiteral("Demo"), kPath, file});
    EXPECT_EQ(dry.code, 3);
    EXPECT_TRUE(dry.out.startsWith(u"Would write 1 parameter and store it"));
    EXPECT_EQ(params({QStringLiteral("restore"), QStringLiteral("Demo"),
                      QStringLiteral("Demo/System/Drives/QX2/VSD"), file})
                  .code,
              2);
    EXPECT_EQ(params({QStringLiteral("--help")}).code, 0);
}

} // namespace
