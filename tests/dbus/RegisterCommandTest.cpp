#include "TestSupport.h"

#include "NetworkStore.h"
#include "PrivateBus.h"
#include "SimObjectServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 60000;

struct ProgramRun
{
    int exitCode = -1;
    QString output;
};

ProgramRun
runProgram(const QString &program, const QStringList &arguments,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
    }
    run.exitCode = process.exitCode();
    run.output =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return run;
}

QStringList section(const QString &listing, const QString &heading)
{
    QStringList lines = listing.split(u'\n');
    const qsizetype start = lines.indexOf(heading);
    if (start < 0)
        return {};
    QStringList rows;
    for (qsizetype i = start + 2; i < lines.size() && lines[i].contains(u'\t'); ++i)
        rows.append(lines[i]);
    return rows;
}

} // namespace

// The director's register command on a network that has no templates yet: the plug-in
// finds the six drive models' XIF files in the import folder, has the real converter
// make their XFB files, imports the six templates and registers six applications.
TEST(RegisterCommand, TheDirectorsRegisterCommandImportsSixTemplatesAndRegistersSixApplications)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    const QString netdb = QStringLiteral(VSD_NETDB_TOOL);
    const QString importFolder = QDir(testStateDir()).filePath(QStringLiteral("import"));
    QDir().mkpath(importFolder);
    const QDir source(QStringLiteral(VSD_XIF_DIR));
    for (const QString &name : source.entryList({QStringLiteral("*.XIF")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), QDir(importFolder).filePath(name)));

    for (const QStringList &arguments :
         {QStringList{QStringLiteral("create"), QStringLiteral("Fresh")},
          QStringList{QStringLiteral("set-import-folder"), QStringLiteral("Fresh"), importFolder},
          QStringList{QStringLiteral("platform-folder"), QStringLiteral(VSD_PLATFORM_DIR)}}) {
        const ProgramRun run = runProgram(netdb, arguments);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }

    const ProgramRun director =
        runProgram(directorProgram(),
                   {QStringLiteral("create"), QStringLiteral("set networkName Fresh"),
                    QStringLiteral("send 50 0 anything")},
                   bus.environment());
    bus.notePlugIn();
    EXPECT_EQ(director.exitCode, 0) << director.output.toStdString();

    const ProgramRun listing =
        runProgram(netdb, {QStringLiteral("registered"), QStringLiteral("Fresh")});
    ASSERT_EQ(listing.exitCode, 0) << listing.output.toStdString();
    const QStringList templates = section(listing.output, QStringLiteral("Device templates"));
    const QStringList apps = section(listing.output, QStringLiteral("Component applications"));
    EXPECT_EQ(templates,
              QStringList({QStringLiteral("Brontell RZTKEVFT\t800008360A040602\tRZT\t0"),
                           QStringLiteral("Brontell RZTKEV78\t800008360A040102\tRZT\t0"),
                           QStringLiteral("Brontell RZTKEV12\t800008360A040302\tRZT\t0"),
                           QStringLiteral("Brontell RZTKEVFT10-3\t8000083C0A040403\tRZT\t0"),
                           QStringLiteral("Brontell RZTKEVFT10-4\t8000083C0A040404\tRZT\t0"),
                           QStringLiteral("Brontell FTX\t8000085114020407\tQX\t0")}))
        << listing.output.toStdString();
    ASSERT_EQ(apps.size(), 6) << listing.output.toStdString();
    EXPECT_EQ(apps[0], QStringLiteral("Brontell RZT6000 FTP Configure Variable Speed Drive\t"
                                      "Quorvex.TarvosPlugInAPI\t13\t28\tyes\ttemplate Brontell "
                                      "RZTKEVFT"));
    EXPECT_EQ(apps[5],
              QStringLiteral("Brontell QX100 FT-XP Configure Variable Speed Drive\t"
                             "Quorvex.TarvosPlugInAPI\t13\t28\tyes\ttemplate Brontell FTX"));
    // The converter wrote each model's XFB beside its XIF.
    for (const QString &name : source.entryList({QStringLiteral("*.XIF")}, QDir::Files)) {
        const QString xfb = QDir(importFolder).filePath(name.chopped(3) + QStringLiteral("XFB"));
        EXPECT_TRUE(QFileInfo(xfb).size() > 16) << xfb.toStdString();
    }

    // On the demo network the templates are there: six applications, nothing imported.
    ASSERT_EQ(runProgram(netdb, {QStringLiteral("init-demo")}).exitCode, 0);
    const ProgramRun demo =
        runProgram(directorProgram(),
                   {QStringLiteral("create"), QStringLiteral("set networkName Demo"),
                    QStringLiteral("send 50 28 x"), QStringLiteral("send 50 28 x")},
                   bus.environment());
    EXPECT_EQ(demo.exitCode, 0) << demo.output.toStdString();
    const ProgramRun demoListing =
        runProgram(netdb, {QStringLiteral("registered"), QStringLiteral("Demo")});
    EXPECT_EQ(section(demoListing.output, QStringLiteral("Device templates")).size(), 6);
    EXPECT_EQ(section(demoListing.output, QStringLiteral("Component applications")).size(), 6)
        << demoListing.output.toStdString();
}

// Started by the bus on a machine without a display (no DISPLAY, no Wayland, no
// platform chosen), the plug-in falls back to the offscreen platform, where nobody can
// answer a window. The register command on a network whose import folder is empty
// asks for each drive model's XIF file: each question is answered with Cancel at once
// and written to the standard error, and the director's call comes back. A file that
// cannot be read shows the reader's box, the same way.
TEST(RegisterCommand, WithoutADisplayQuestionsAreAnsweredAsNobodyCanAndWrittenToTheErrors)
{
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.remove(QString::fromLatin1(name));
    PrivateBus bus(noDisplay);
    ASSERT_TRUE(bus.isUp());
    const QString netdb = QStringLiteral(VSD_NETDB_TOOL);
    const QString importFolder = QDir(testStateDir()).filePath(QStringLiteral("empty-import"));
    QDir().mkpath(importFolder);
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("create"), QStringLiteral("Headless")},
          QStringList{QStringLiteral("set-import-folder"), QStringLiteral("Headless"),
                      importFolder}}) {
        const ProgramRun run = runProgram(netdb, arguments);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
    const QStringList registerCommand = {QStringLiteral("create"),
                                         QStringLiteral("set networkName Headless"),
                                         QStringLiteral("send 50 0 x")};

    const ProgramRun director = runProgram(directorProgram(), registerCommand, bus.environment());
    // The director released its object: the plug-in ends; its errors are all out then.
    EXPECT_TRUE(waitForProcessEnd(bus.notePlugIn(), 20000));
    // Every question cancelled: nothing was registered, and the director is told so.
    EXPECT_EQ(director.exitCode, 1) << director.output.toStdString();
    EXPECT_TRUE(director.output.contains(QStringLiteral("No command could be registered.")))
        << director.output.toStdString();
    const QString errors = bus.daemonErrors();
    EXPECT_EQ(errors.count(QStringLiteral("no display, file dialog answered Cancel\n"
                                          "  title: Locate the XIF file\n")),
              6)
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(u"  folder: " + importFolder)) << errors.toStdString();

    QFile broken(QDir(importFolder).filePath(QStringLiteral("BROKEN.XIF")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("one\ntwo\n");
    broken.close();
    EXPECT_EQ(runProgram(directorProgram(), registerCommand, bus.environment()).exitCode, 1);
    EXPECT_TRUE(waitForProcessEnd(bus.notePlugIn(), 20000));
    const QString later = bus.daemonErrors().mid(errors.size());
    EXPECT_TRUE(later.contains(QStringLiteral("no display, message box answered OK\n"
                                              "  title: GetProgramIdFromXIF\n  text: ") +
                               broken.fileName() + QStringLiteral(" ends before its program-id")))
        << later.toStdString();

    const ProgramRun listing =
        runProgram(netdb, {QStringLiteral("registered"), QStringLiteral("Headless")});
    EXPECT_TRUE(section(listing.output, QStringLiteral("Device templates")).isEmpty())
        << listing.output.toStdString();
}
