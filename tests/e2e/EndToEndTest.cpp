// The real programs on a private bus and an X display, as an operator meets them: what
// the operator does (keys on the keyboard, presses as assistive technology makes them)
// and what the operator is shown (program output, log rows, panel texts, LED and list
// states, box texts), read through the accessibility bus as a screen reader reads it.
//
// The drive is the simulated one inside the plug-in, on the system clock: every wait
// below polls a condition with a generous limit, none sleeps for a fixed time.
#include "Accessibility.h"
#include "PlugInNames.h"
#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <ostream>
#include <sys/resource.h>

// Texts in failure messages as text.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr int kWaitMs = 60000;
// A condition the window shows after an operator's action (the sanitizer build of the
// plug-in on a loaded machine is slow to answer).
constexpr int kShowMs = 30000;
// The simulated motor adaptation takes 8 s.
constexpr int kAdaptationMs = 60000;

const QString kWindowTitle = QStringLiteral("Variable Speed Drive plug-in");
const QString kBoxTitle = QStringLiteral("Brontell Variable Speed Drive plug-in");

struct Outcome
{
    int exitCode = -1;
    QString output;
};

QString rows(const QStringList &list)
{
    return u"\n  " + list.join(QStringLiteral("\n  "));
}

// Each test on a state of its own (networks, registry, settings), in place before its
// bus starts: the bus passes its environment on to the plug-in it starts.
struct OwnState
{
    OwnState()
    {
        for (const char *name : {"TARVOS_NETWORKS_DIR", "WELVANE_REGISTRY_DIR", "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(name, QDir(folder.path()).filePath(QString::fromLatin1(name)).toUtf8());
    }
    QTemporaryDir folder;
};

class EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(bus.isUp()); }
    void TearDown() override
    {
        // A test that failed half-way leaves its director holding.
        if (director.state() != QProcess::NotRunning) {
            director.kill();
            director.waitForFinished(kWaitMs);
        }
    }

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

    Outcome netdb(const QStringList &arguments)
    {
        return run(QStringLiteral(VSD_NETDB), arguments);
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
        return waitUntil([&] { return windowIds(title).isEmpty(); }, kShowMs);
    }

    // Gives `window` the keyboard and presses `keys` there, as the operator does.
    void pressIn(const QString &window, const QStringList &keys)
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} +
            keys);
    }
    void press(const QString &keys) { pressIn(windowId, {keys}); }

    // The installer's step, as the run script does it: register from the manual's
    // folder; then the demo network.
    void install()
    {
        const Outcome registered =
            run(QStringLiteral(VSD_PLUGIN), {QStringLiteral("/regplugin")}, manual.path());
        ASSERT_EQ(registered.exitCode, 0) << registered.output.toStdString();
        const Outcome demo = netdb({QStringLiteral("init-demo"), QStringLiteral("Demo"),
                                    QStringLiteral("--xif"), QStringLiteral(VSD_XIF_DIR)});
        ASSERT_EQ(demo.exitCode, 0) << demo.output.toStdString();
    }

    // Starts the accessibility bus as a screen reader's session has it; programs that
    // start afterwards (the plug-in) show themselves on it.
    void startAccessibility()
    {
        accessibility = std::make_unique<AccessibilityBus>(bus.environment());
        ASSERT_TRUE(accessibility->isUp()) << accessibility->failure().toStdString();
    }

    // Starts a director on `commands` followed by "hold"; returns once it holds.
    void startDirector(const QStringList &commands)
    {
        director.setProcessEnvironment(bus.environment());
        director.setProcessChannelMode(QProcess::MergedChannels);
        director.start(directorProgram(), commands + QStringList{QStringLiteral("hold")});
        while (!directorOutput.contains(QStringLiteral("holding")) &&
               director.waitForReadyRead(kWaitMs))
            directorOutput += QString::fromUtf8(director.readAllStandardOutput());
        ASSERT_TRUE(directorOutput.contains(QStringLiteral("holding")))
            << directorOutput.toStdString();
        EXPECT_FALSE(directorOutput.contains(QStringLiteral("error:")))
            << directorOutput.toStdString();
    }

    // Installed, with a screen reader's bus, and the director has the window shown
    // on the demo's RZT drive.
    void openRzt1()
    {
        ASSERT_NO_FATAL_FAILURE(install());
        ASSERT_NO_FATAL_FAILURE(startAccessibility());
        ASSERT_NO_FATAL_FAILURE(startDirector(
            {QStringLiteral("create rzt"), QStringLiteral("set networkName Demo"),
             QStringLiteral("send 13 28 Demo/System/Drives/RZT1/VSD"), QStringLiteral("show")}));
        ASSERT_NO_FATAL_FAILURE(findWindow());
    }

    // The shown drive window of the plug-in, as assistive technology finds it.
    void findWindow()
    {
        plugIn = bus.notePlugIn();
        ASSERT_GT(plugIn, 0);
        application = accessibility->application(plugIn, kShowMs);
        ASSERT_FALSE(application.isNull()) << "the plug-in is not on the accessibility bus";
        ASSERT_TRUE(waitUntil(
            [&] {
                window = topLevel(QStringLiteral("frame"), kWindowTitle);
                return !window.isNull() && window.has(Accessible::Showing);
            },
            kShowMs));
        log = control(QStringLiteral("list"), QStringLiteral("Activity log"));
        ASSERT_FALSE(log.isNull());
        const QStringList ids = windowIds(kWindowTitle);
        ASSERT_EQ(ids.size(), 1);
        windowId = ids.first();
    }

    // A window of the plug-in with this role and title; null when none is open.
    Accessible topLevel(const QString &role, const QString &title)
    {
        for (const Accessible &shown : application.children())
            if (shown.role() == role && shown.name() == title)
                return shown;
        return {};
    }

    // Waits for a shown box titled `title` (not the drive window, nor `other`) and
    // returns its text.
    Accessible waitForBox(const QString &title, QString *text, const Accessible &other = {})
    {
        Accessible box;
        waitUntil(
            [&] {
                for (const Accessible &shown : application.children())
                    if (shown.name() == title && shown.role() != QStringLiteral("frame") &&
                        !(shown == other) && shown.has(Accessible::Showing))
                        box = shown;
                return !box.isNull();
            },
            kShowMs);
        const Accessible label = box.find([](const Accessible &object) {
            return object.role() == QStringLiteral("label") && !object.name().isEmpty();
        });
        *text = label.name();
        return box;
    }

    // Searches below `area` without walking the rows of lists.
    static Accessible findIn(const Accessible &area, const QString &role, const QString &name)
    {
        return area.find(
            [&](const Accessible &object) {
                return object.role() == role && object.name() == name;
            },
            [](const Accessible &object) { return object.role() != QStringLiteral("list"); });
    }
    Accessible control(const QString &role, const QString &name)
    {
        return findIn(window, role, name);
    }
    // The one of several like-named controls that is on the tab in front.
    Accessible shown(const QString &role, const QString &name)
    {
        return window.find(
            [&](const Accessible &object) {
                return object.role() == role && object.name() == name &&
                       object.has(Accessible::Showing);
            },
            [](const Accessible &object) { return object.role() != QStringLiteral("list"); });
    }
    // A control inside the frame (group box) titled `frame`.
    Accessible control(const QString &frame, const QString &role, const QString &name)
    {
        return findIn(control(QStringLiteral("panel"), frame), role, name);
    }

    // The status bar's panels: DEVICE, STATE, MONITOR.
    QString panel(int index)
    {
        return control(QStringLiteral("status bar"), QString()).child(index).name();
    }

    // Whether the network service runs the motor of a drive (device path) of a network.
    bool motorRuns(const QString &network, const QString &device)
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("Tarvos.NetworkService"), QStringLiteral("/Tarvos/NetworkService"),
            QStringLiteral("Tarvos.NetworkService"), QStringLiteral("DriveState"));
        ask.setArguments({network, device});
        const QDBusMessage state = bus.connection().call(ask);
        return state.type() == QDBusMessage::ReplyMessage &&
               qdbus_cast<QVariantMap>(state.arguments().value(0))
                   .value(QStringLiteral("running"))
                   .toBool();
    }

    int logMark() { return log.childCount(); }
    QStringList logSince(int mark)
    {
        QStringList texts;
        const QList<Accessible> items = log.children();
        for (qsizetype i = mark; i < items.size(); ++i)
            texts.append(items.at(i).name());
        return texts;
    }
    // Waits until the rows written since `mark` hold rows matching `patterns`, in this
    // order (other rows may come between).
    bool waitForLog(int mark, const QStringList &patterns)
    {
        return waitUntil(
            [&] {
                const QStringList texts = logSince(mark);
                qsizetype next = 0;
                for (const QString &text : texts)
                    if (next < patterns.size() &&
                        QRegularExpression(QRegularExpression::anchoredPattern(patterns.at(next)))
                            .match(text)
                            .hasMatch())
                        ++next;
                return next == patterns.size();
            },
            kShowMs);
    }

    // Gives `target` the keyboard focus in the drive window, as Tab would.
    void focusOn(const Accessible &target)
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
        ASSERT_TRUE(
            waitUntil([&] { return target.focus() && target.has(Accessible::Focused); }, kShowMs))
            << target.name().toStdString();
    }

    // Types `text` into an edit box as the operator does: the old text rubbed out with
    // Backspace (some boxes take no other editing key), the new one typed.
    void typeInto(const Accessible &box, const QString &text)
    {
        ASSERT_NO_FATAL_FAILURE(focusOn(box));
        const QString old = box.text();
        xdotool({QStringLiteral("key"), QStringLiteral("End")});
        if (!old.isEmpty())
            xdotool({QStringLiteral("key"), QStringLiteral("--repeat"), QString::number(old.size()),
                     QStringLiteral("BackSpace")});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
        EXPECT_TRUE(waitUntil([&] { return box.text() == text; }, kShowMs))
            << box.text().toStdString();
    }

    // Operates a switch or check box with the space bar.
    void operate(const Accessible &button)
    {
        ASSERT_NO_FATAL_FAILURE(focusOn(button));
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
    }

    // Turns the knob to `percent` with its keys (Page Up steps 1 %) and sends it with
    // Enter.
    void turnKnobTo(const Accessible &knob, int percent)
    {
        ASSERT_NO_FATAL_FAILURE(focusOn(knob));
        xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("10"),
                 QStringLiteral("--repeat"), QString::number(percent), QStringLiteral("Prior")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    // The number a seven-segment read-out shows: it is the control after its label.
    double readout(const QString &frame, const QString &label)
    {
        const QList<Accessible> items = control(QStringLiteral("panel"), frame).children();
        for (qsizetype i = 0; i + 1 < items.size(); ++i)
            if (items.at(i).name() == label)
                return items.at(i + 1).name().toDouble();
        return qQNaN();
    }
    double speedShown()
    {
        return readout(QStringLiteral("Network Variables"), QStringLiteral("Speed (%)"));
    }

    // The chart's own account of what it recorded: samples and the last value.
    bool chartRecords(int *samples, double *last)
    {
        static const QRegularExpression pattern(
            QStringLiteral("^Speed \\(%\\): (\\d+) samples, last (-?[\\d.]+)$"));
        const QRegularExpressionMatch match = pattern.match(chartDescription());
        if (!match.hasMatch())
            return false;
        *samples = match.captured(1).toInt();
        *last = match.captured(2).toDouble();
        return true;
    }

    QString chartDescription()
    {
        return control(QStringLiteral("panel"), QStringLiteral("Real Time Chart"))
            .children()
            .value(0)
            .description();
    }
    // How many samples the chart holds (0 when none); -1 when it cannot be read.
    int chartSamples()
    {
        int samples = 0;
        double last = 0;
        if (chartRecords(&samples, &last))
            return samples;
        return chartDescription() == QStringLiteral("Speed (%): no samples") ? 0 : -1;
    }

    // A status LED: lit, and the text that its label shows.
    Accessible led(const QString &variable)
    {
        return control(QStringLiteral("push button"), variable);
    }
    // After the Monitor tab came to the front: the status word's LED lights with its
    // lowest set bit, the control being ready (which the drive always reports).
    void expectStatusWordsArrive()
    {
        const Accessible statusword = led(QStringLiteral("nvoStatusword"));
        ASSERT_FALSE(statusword.isNull());
        EXPECT_TRUE(waitUntil(
            [&] {
                return statusword.has(Accessible::Checked) &&
                       statusword.description() == QStringLiteral("Control Ready");
            },
            kShowMs))
            << statusword.description().toStdString();
    }
    // A row of a status-bit list: its picture key (LED_ON, LED_OFF) by its text.
    QString bitState(const QString &variable, const QString &bit)
    {
        const Accessible list = control(QStringLiteral("list"), variable + QStringLiteral(" bits"));
        for (const Accessible &row : list.children())
            if (row.name() == bit)
                return row.description();
        return {};
    }

    // The Setup tab's rows, top to bottom: the parameter number each shows and the text
    // of its value box.
    QStringList setupParameters()
    {
        static const QRegularExpression number(QStringLiteral("^\\d+$"));
        QStringList numbers;
        const Accessible frame =
            control(QStringLiteral("panel"), QStringLiteral("Motor Nominal Values"));
        for (const Accessible &item : frame.children())
            if (item.role() == QStringLiteral("label") && number.match(item.name()).hasMatch())
                numbers.append(item.name());
        return numbers;
    }
    QStringList setupValues()
    {
        QStringList values;
        for (const char *name :
             {"Motor Power (0.01 KW)", "Motor Voltage (V)", "Motor Frequency (Hz)",
              "Motor Current (0.01 A)", "Motor Speed (rpm)"})
            values.append(control(QStringLiteral("Motor Nominal Values"), QStringLiteral("text"),
                                  QString::fromLatin1(name))
                              .text());
        return values;
    }
    // Waits until the Setup tab's five rows all show `values`; what they show.
    QStringList waitForSetupValues(const QStringList &values)
    {
        QStringList shown;
        waitUntil(
            [&] {
                shown = setupValues();
                return shown == values;
            },
            kShowMs);
        return shown;
    }

    // The director, once it has ended: what it printed and its exit status.
    int directorEnded()
    {
        if (!director.waitForFinished(kWaitMs))
            return -1;
        directorOutput += QString::fromUtf8(director.readAllStandardOutput());
        return director.exitStatus() == QProcess::NormalExit ? director.exitCode() : -1;
    }

    // Device › Exit by keyboard; the question's text.
    QString askToExit(Accessible *box)
    {
        pressIn(windowId, {QStringLiteral("alt+d"), QStringLiteral("x")});
        QString text;
        *box = waitForBox(kBoxTitle, &text);
        return text;
    }

    OwnState state;
    PrivateBus bus;
    std::unique_ptr<AccessibilityBus> accessibility;
    QProcess director;
    QString directorOutput;
    QTemporaryDir manual;
    qint64 plugIn = 0;
    Accessible application;
    Accessible window;
    Accessible log;
    QString windowId;
};

// The director's register command (50) on a network that has no templates yet: the
// plug-in imports the drive models' templates and registers its commands.
TEST_F(EndToEndTest, RegistersItsCommandsIntoAFreshNetwork)
{
    ASSERT_NO_FATAL_FAILURE(install());
    QTemporaryDir import;
    const QDir source(QStringLiteral(VSD_XIF_DIR));
    for (const QString &name : source.entryList({QStringLiteral("*.XIF")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), QDir(import.path()).filePath(name)));
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("create"), QStringLiteral("Fresh")},
          QStringList{QStringLiteral("set-import-folder"), QStringLiteral("Fresh"), import.path()},
          QStringList{QStringLiteral("platform-folder"), QStringLiteral(VSD_PLATFORM_DIR)}}) {
        const Outcome step = netdb(arguments);
        ASSERT_EQ(step.exitCode, 0) << step.output.toStdString();
    }
    const Outcome before = netdb({QStringLiteral("registered"), QStringLiteral("Fresh")});
    EXPECT_FALSE(before.output.contains(QStringLiteral("Quorvex.TarvosPlugInAPI")))
        << before.output.toStdString();

    const Outcome registering =
        run(directorProgram(), {QStringLiteral("create"), QStringLiteral("set networkName Fresh"),
                                QStringLiteral("send 50 0 anything")});
    bus.notePlugIn();
    EXPECT_EQ(registering.exitCode, 0) << registering.output.toStdString();

    // Six models: each a template and a component application that configures it.
    const Outcome listing = netdb({QStringLiteral("registered"), QStringLiteral("Fresh")});
    ASSERT_EQ(listing.exitCode, 0);
    const QString text = listing.output;
    EXPECT_EQ(text.count(QStringLiteral("\tQuorvex.TarvosPlugInAPI\t13\t28\t")), 6)
        << text.toStdString();
    for (const QString &model :
         {QStringLiteral("Brontell RZT6000 FTP Configure Variable Speed Drive"),
          QStringLiteral("Brontell QX100 FT-XP Configure Variable Speed Drive"),
          QStringLiteral("Brontell RZTKEVFT\t800008360A040602\tRZT"),
          QStringLiteral("Brontell FTX\t8000085114020407\tQX")}) {
        EXPECT_TRUE(text.contains(model)) << model.toStdString() << text.toStdString();
    }
}

// An RZT drive through the whole working day: monitor, run, speed, parameters, the
// motor adaptation, offline and online, exit.
TEST_F(EndToEndTest, OperatesAnRztDrive)
{
    ASSERT_NO_FATAL_FAILURE(openRzt1());

    // Configured: the family's banner, the path and the state; the configuration tab
    // loaded from the drive.
    EXPECT_FALSE(
        control(QStringLiteral("label"), QStringLiteral("Brontell RZT 5000 / RZT 6000")).isNull());
    EXPECT_EQ(panel(0), QStringLiteral("Demo/System/Drives/RZT1/VSD"));
    EXPECT_EQ(panel(1), QStringLiteral("Cnfg Online "));
    EXPECT_EQ(panel(2), QStringLiteral("Monitor Enabled"));
    EXPECT_EQ(control(QStringLiteral("Ramp Time"), QStringLiteral("text"),
                      QStringLiteral("Ramp Up Time (sec)"))
                  .text(),
              QStringLiteral("3"));
    EXPECT_TRUE(logSince(0).contains(
        QStringLiteral("Ramp Up Time (sec) = LN_RECALL 206 <0 0 0 0> 0 0:0:0:0")))
        << rows(logSince(0)).toStdString();

    // Monitor tab: the status words arrive; the drive is ready, not running.
    press(QStringLiteral("ctrl+m"));
    ASSERT_NO_FATAL_FAILURE(expectStatusWordsArrive());
    const Accessible drvStatus = led(QStringLiteral("nvoDrvStatus"));
    EXPECT_FALSE(drvStatus.has(Accessible::Checked));
    EXPECT_FALSE(control(QStringLiteral("label"), QStringLiteral("Control Ready")).isNull());
    EXPECT_EQ(bitState(QStringLiteral("nvoStatusword"), QStringLiteral("Drive Ready")),
              QStringLiteral("LED_ON"));
    EXPECT_EQ(bitState(QStringLiteral("nvoStatusword"), QStringLiteral("Alarm")),
              QStringLiteral("LED_OFF"));

    // Start: the request is logged, the drive runs, the chart records.
    const Accessible onSwitch = control(QStringLiteral("check box"), QStringLiteral("On"));
    int mark = logMark();
    ASSERT_NO_FATAL_FAILURE(operate(onSwitch));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("nviStartStop = ST_ON"), QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();
    EXPECT_TRUE(waitUntil([&] { return onSwitch.has(Accessible::Checked); }, kShowMs));
    EXPECT_TRUE(waitUntil(
        [&] {
            return drvStatus.has(Accessible::Checked) &&
                   drvStatus.description() == QStringLiteral("Running");
        },
        kShowMs))
        << drvStatus.description().toStdString();

    // Speed 50 % with the knob's keys (Page Up steps 1 %), Enter sends it; the output
    // ramps there and the chart records it.
    const Accessible knob = control(QStringLiteral("Variable Speed Motor Drive"),
                                    QStringLiteral("dial"), QStringLiteral("Speed reference"));
    ASSERT_FALSE(knob.isNull());
    mark = logMark();
    ASSERT_NO_FATAL_FAILURE(turnKnobTo(knob, 50));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("nviRefPcnt = 50\\.0"), QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();
    EXPECT_TRUE(waitUntil([&] { return qAbs(speedShown() - 50.0) < 0.01; }, kShowMs))
        << speedShown();
    int samples = 0;
    double last = 0;
    EXPECT_TRUE(waitUntil(
        [&] { return chartRecords(&samples, &last) && samples > 1 && qAbs(last - 50.0) < 0.01; },
        kShowMs))
        << samples << " samples, last " << last;

    // Another program sees the same drive running at that speed: the drives are the
    // network service's, not the window's.
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("Tarvos.NetworkService"), QStringLiteral("/Tarvos/NetworkService"),
            QStringLiteral("Tarvos.NetworkService"), QStringLiteral("DriveState"));
        ask.setArguments({QStringLiteral("Demo"), QStringLiteral("Drives/RZT1")});
        const QDBusMessage state = bus.connection().call(ask);
        ASSERT_EQ(state.type(), QDBusMessage::ReplyMessage) << state.errorMessage().toStdString();
        const QVariantMap drive = qdbus_cast<QVariantMap>(state.arguments().value(0));
        EXPECT_TRUE(drive.value(QStringLiteral("running")).toBool());
        EXPECT_DOUBLE_EQ(drive.value(QStringLiteral("output")).toDouble(), 50.0);
    }

    // Stop: the motor ramps down to rest; what was recorded stays on the chart.
    mark = logMark();
    ASSERT_NO_FATAL_FAILURE(operate(onSwitch));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("nviStartStop = ST_OFF"), QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();
    EXPECT_TRUE(waitUntil([&] { return speedShown() == 0.0; }, kShowMs)) << speedShown();
    EXPECT_TRUE(waitUntil([&] { return !drvStatus.has(Accessible::Checked); }, kShowMs));
    int kept = 0;
    EXPECT_TRUE(chartRecords(&kept, &last) && kept >= samples);

    // Write a parameter with store, reset the device (which restores what was stored)
    // and read it back.
    press(QStringLiteral("ctrl+c"));
    const QString write = QStringLiteral("Write Parameter");
    ASSERT_NO_FATAL_FAILURE(typeInto(
        control(write, QStringLiteral("text"), write + QStringLiteral(": Parameter Index")),
        QStringLiteral("207")));
    ASSERT_NO_FATAL_FAILURE(typeInto(
        control(write, QStringLiteral("text"), write + QStringLiteral(": Parameter Value")),
        QStringLiteral("5")));
    EXPECT_TRUE(control(write, QStringLiteral("check box"),
                        QStringLiteral("Store parameter in the drive's non-volatile memory"))
                    .has(Accessible::Checked));
    mark = logMark();
    ASSERT_TRUE(control(write, QStringLiteral("push button"), QStringLiteral("Learn"))
                    .act(QStringLiteral("Press")));
    EXPECT_TRUE(
        waitForLog(mark, {QStringLiteral("LN_LEARN_CURRENT 207 <0 0 0 5> .*"), QStringLiteral("OK"),
                          QStringLiteral("StoreData = LN_LEARN_CURRENT 971 <0 0 0 1> .*"),
                          QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();

    mark = logMark();
    press(QStringLiteral("ctrl+r"));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("Reset"), QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();

    const QString read = QStringLiteral("Read Parameter");
    const Accessible readIndex =
        control(read, QStringLiteral("text"), read + QStringLiteral(": Parameter Index"));
    const Accessible readValue =
        control(read, QStringLiteral("text"), read + QStringLiteral(": Parameter Value"));
    ASSERT_NO_FATAL_FAILURE(typeInto(readIndex, QStringLiteral("207")));
    EXPECT_FALSE(readValue.has(Accessible::Enabled));
    mark = logMark();
    ASSERT_TRUE(control(read, QStringLiteral("push button"), QStringLiteral("Recall"))
                    .act(QStringLiteral("Press")));
    EXPECT_TRUE(waitForLog(
        mark, {QStringLiteral("207 = LN_RECALL 207 <0 0 0 0> 0 0:0:0:0"), QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();
    EXPECT_TRUE(waitUntil([&] { return readValue.text() == QStringLiteral("5"); }, kShowMs))
        << readValue.text().toStdString();

    // The motor adaptation: the setup tab's Apply writes the nominal values and opens
    // the adaptation dialog; with "one motor" ticked, OK arms and starts it.
    // Apply writes all five rows: the operator waits until each shows its value (the
    // rows are read one after another once the tab is open).
    press(QStringLiteral("ctrl+s"));
    const QStringList rztMotor = {QStringLiteral("750"), QStringLiteral("400"),
                                  QStringLiteral("50"), QStringLiteral("1500"),
                                  QStringLiteral("1460")};
    ASSERT_EQ(waitForSetupValues(rztMotor), rztMotor);
    EXPECT_EQ(setupParameters(),
              QStringList({QStringLiteral("102"), QStringLiteral("103"), QStringLiteral("104"),
                           QStringLiteral("105"), QStringLiteral("106")}));
    const Accessible power = control(QStringLiteral("Motor Nominal Values"), QStringLiteral("text"),
                                     QStringLiteral("Motor Power (0.01 KW)"));
    ASSERT_NO_FATAL_FAILURE(typeInto(power, QStringLiteral("740")));
    mark = logMark();
    ASSERT_TRUE(
        shown(QStringLiteral("push button"), QStringLiteral("Apply")).act(QStringLiteral("Press")));
    Accessible adaptation;
    ASSERT_TRUE(waitUntil(
        [&] {
            adaptation = topLevel(QStringLiteral("dialog"), kWindowTitle);
            return !adaptation.isNull();
        },
        kShowMs))
        << rows(logSince(mark)).toStdString();
    EXPECT_TRUE(waitForLog(
        mark, {QStringLiteral("Motor Power \\(0\\.01 KW\\) = LN_LEARN_CURRENT 102 <0 0 2 E4> .*"),
               QStringLiteral("OK"),
               QStringLiteral("Motor Speed \\(rpm\\) = LN_LEARN_CURRENT 106 <0 0 5 B4> .*"),
               QStringLiteral("OK"), QStringLiteral("StoreData = .*")}))
        << rows(logSince(mark)).toStdString();
    const Accessible oneMotor = adaptation.find(
        [](const Accessible &object) { return object.role() == QStringLiteral("check box"); });
    ASSERT_FALSE(oneMotor.isNull());
    if (!oneMotor.has(Accessible::Checked)) {
        ASSERT_TRUE(oneMotor.act(QStringLiteral("Toggle")));
    }
    ASSERT_TRUE(waitUntil([&] { return oneMotor.has(Accessible::Checked); }, kShowMs));
    mark = logMark();
    ASSERT_TRUE(findIn(adaptation, QStringLiteral("push button"), QStringLiteral("OK"))
                    .act(QStringLiteral("Press")));
    QString text;
    const Accessible reminder = waitForBox(kWindowTitle, &text, adaptation);
    ASSERT_FALSE(reminder.isNull());
    EXPECT_EQ(text, QStringLiteral("Once the AMA process is completed, the drive must be given a "
                                   "Reset Fault Command."));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("RunAmaCmd = LN_LEARN_CURRENT 107 <0 0 0 1> .*"),
                                  QStringLiteral("OK"), QStringLiteral("nviStartStop = ST_ON"),
                                  QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();
    ASSERT_TRUE(findIn(reminder, QStringLiteral("push button"), QStringLiteral("OK"))
                    .act(QStringLiteral("Press")));

    // The second warning word's bits are in view: running, then done.
    const QString warning2 = QStringLiteral("nvoWarning2");
    EXPECT_TRUE(control(QStringLiteral("list"), warning2 + QStringLiteral(" bits"))
                    .has(Accessible::Showing));
    EXPECT_TRUE(waitUntil(
        [&] {
            return bitState(warning2, QStringLiteral("AMA Running")) == QStringLiteral("LED_ON");
        },
        kShowMs));
    EXPECT_TRUE(waitUntil(
        [&] { return bitState(warning2, QStringLiteral("AMA Done")) == QStringLiteral("LED_ON"); },
        kAdaptationMs));
    EXPECT_EQ(bitState(warning2, QStringLiteral("AMA Running")), QStringLiteral("LED_OFF"));
    EXPECT_EQ(led(warning2).description(), QStringLiteral("AMA Done"));
    ASSERT_TRUE(control(QStringLiteral("push button"), QStringLiteral("Hide"))
                    .act(QStringLiteral("Press")));

    // Offline, then online again: each logged, told by the state and monitor panels, the
    // switch and the knob disabled while offline.
    const struct
    {
        const char *keys;
        const char *request;
        const char *state;
        const char *monitor;
        bool enabled;
    } manage[] = {{"ctrl+f", "Offline", "Soft Offline ", "Monitor Disabled", false},
                  {"ctrl+n", "Online", "Cnfg Online ", "Monitor Enabled", true}};
    for (const auto &step : manage) {
        mark = logMark();
        press(QString::fromLatin1(step.keys));
        EXPECT_TRUE(waitForLog(mark, {QString::fromLatin1(step.request), QStringLiteral("OK")}))
            << rows(logSince(mark)).toStdString();
        EXPECT_TRUE(waitUntil([&] { return panel(1) == QString::fromLatin1(step.state); }, kShowMs))
            << panel(1).toStdString();
        EXPECT_EQ(panel(2), QString::fromLatin1(step.monitor));
        EXPECT_EQ(onSwitch.has(Accessible::Enabled), step.enabled) << step.request;
        EXPECT_EQ(knob.has(Accessible::Enabled), step.enabled) << step.request;
    }

    // Exit with one director attached: the question in the singular; Yes ends it.
    Accessible box;
    EXPECT_EQ(askToExit(&box),
              QStringLiteral("A director is using this plug-in.  Exiting may cause the director "
                             "to experience errors.  Are you sure that you want to exit?"));
    ASSERT_FALSE(box.isNull());
    pressIn(waitForWindow(kBoxTitle), {QStringLiteral("alt+y")});
    EXPECT_TRUE(waitForProcessEnd(plugIn, kWaitMs));
    // The director sees the plug-in go: its release on the way out fails, is told once
    // and starts no new plug-in.
    EXPECT_EQ(directorEnded(), 1) << directorOutput.toStdString();
    EXPECT_TRUE(directorOutput.endsWith(QStringLiteral(
        "holding\nerror: release rzt: the plug-in has ended; its objects are gone: rzt\n")))
        << directorOutput.toStdString();
    EXPECT_FALSE(bus.hasOwner(PlugInNames::kService));
}

// A drive left without input trips on its receive time-out when parameter 804 says
// so (5, stop and trip): its director is killed, the trip latches, a new window shows
// it, and after Reset Fault the motor runs only on a new start.
TEST_F(EndToEndTest, ADriveLeftWithoutInputTripsUntilAResetAndANewStart)
{
    ASSERT_NO_FATAL_FAILURE(openRzt1());
    const auto driveState = [&] {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("Tarvos.NetworkService"), QStringLiteral("/Tarvos/NetworkService"),
            QStringLiteral("Tarvos.NetworkService"), QStringLiteral("DriveState"));
        ask.setArguments({QStringLiteral("Demo"), QStringLiteral("Drives/RZT1")});
        return qdbus_cast<QVariantMap>(bus.connection().call(ask).arguments().value(0));
    };

    press(QStringLiteral("ctrl+m"));
    ASSERT_NO_FATAL_FAILURE(expectStatusWordsArrive());
    Accessible onSwitch = control(QStringLiteral("check box"), QStringLiteral("On"));
    ASSERT_NO_FATAL_FAILURE(operate(onSwitch));
    ASSERT_TRUE(
        waitUntil([&] { return driveState().value(QStringLiteral("running")).toBool(); }, kShowMs));

    // Stop and trip after 5 s without an input; then nobody gives one.
    press(QStringLiteral("ctrl+c"));
    const QString write = QStringLiteral("Write Parameter");
    for (const auto &[index, value] : {std::pair{"804", "5"}, std::pair{"803", "5"}}) {
        ASSERT_NO_FATAL_FAILURE(typeInto(
            control(write, QStringLiteral("text"), write + QStringLiteral(": Parameter Index")),
            QString::fromLatin1(index)));
        ASSERT_NO_FATAL_FAILURE(typeInto(
            control(write, QStringLiteral("text"), write + QStringLiteral(": Parameter Value")),
            QString::fromLatin1(value)));
        const int mark = logMark();
        ASSERT_TRUE(control(write, QStringLiteral("push button"), QStringLiteral("Learn"))
                        .act(QStringLiteral("Press")));
        ASSERT_TRUE(waitForLog(
            mark, {QStringLiteral("LN_LEARN_CURRENT %1 .*").arg(QString::fromLatin1(index)),
                   QStringLiteral("OK")}))
            << rows(logSince(mark)).toStdString();
    }
    director.kill();
    director.waitForFinished(kWaitMs);
    EXPECT_TRUE(
        waitUntil([&] { return driveState().value(QStringLiteral("tripped")).toBool(); }, 15000));
    EXPECT_TRUE(waitUntil([&] { return !driveState().value(QStringLiteral("running")).toBool(); },
                          kShowMs));

    // A new director's window shows the trip and a stopped motor.
    directorOutput.clear();
    ASSERT_NO_FATAL_FAILURE(startDirector(
        {QStringLiteral("create rzt"), QStringLiteral("set networkName Demo"),
         QStringLiteral("send 13 28 Demo/System/Drives/RZT1/VSD"), QStringLiteral("show")}));
    ASSERT_NO_FATAL_FAILURE(findWindow());
    press(QStringLiteral("ctrl+m"));
    ASSERT_NO_FATAL_FAILURE(expectStatusWordsArrive());
    const Accessible alarm = led(QStringLiteral("nvoAlarmword"));
    EXPECT_TRUE(waitUntil(
        [&] {
            return alarm.has(Accessible::Checked) &&
                   alarm.description() == QStringLiteral("HPFB Timeout");
        },
        kShowMs))
        << alarm.description().toStdString();
    onSwitch = control(QStringLiteral("check box"), QStringLiteral("On"));
    EXPECT_FALSE(onSwitch.has(Accessible::Checked)) << "the trip dropped the start";

    // Reset Fault clears the alarm; the motor stays at rest until On.
    int mark = logMark();
    ASSERT_NO_FATAL_FAILURE(
        operate(control(QStringLiteral("check box"), QStringLiteral("Reset Fault"))));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("nviResetFault = ST_ON"), QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !alarm.has(Accessible::Checked); }, kShowMs));
    EXPECT_FALSE(driveState().value(QStringLiteral("running")).toBool());
    mark = logMark();
    ASSERT_NO_FATAL_FAILURE(operate(onSwitch));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("nviStartStop = ST_ON"), QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return driveState().value(QStringLiteral("running")).toBool(); }, kShowMs));
    EXPECT_FALSE(driveState().value(QStringLiteral("tripped")).toBool());
}

// vsd-trace records the drive the window works: the operator starts the motor and
// sets a speed, a fault trips the drive from outside; each is in the trace at the time
// it was done, in that order, in the trace's events, and on its picture.
// Under a file-size limit the recorder's write fails as on a full disk: it says so and
// ends with its exit status, instead of being killed by the signal the limit sends.
// The window shows what the drive holds through the operator's sequence: a reset of a
// running drive, then On; a trip from outside while the configuration tab is in front; a
// Learn of a read-only parameter, which the drive refuses.
TEST_F(EndToEndTest, TheWindowFollowsItsDriveThroughAResetATripAndARefusedLearn)
{
    ASSERT_NO_FATAL_FAILURE(openRzt1());
    press(QStringLiteral("ctrl+m"));
    ASSERT_NO_FATAL_FAILURE(expectStatusWordsArrive());
    const Accessible onSwitch = control(QStringLiteral("check box"), QStringLiteral("On"));
    const Accessible knob = control(QStringLiteral("Variable Speed Motor Drive"),
                                    QStringLiteral("dial"), QStringLiteral("Speed reference"));
    ASSERT_NO_FATAL_FAILURE(operate(onSwitch));
    ASSERT_NO_FATAL_FAILURE(turnKnobTo(knob, 40));
    ASSERT_TRUE(waitUntil([&] { return qAbs(speedShown() - 40.0) < 0.01; }, kShowMs))
        << speedShown();

    // Device › Manage › Reset: the drive's inputs are back at their start values, and the
    // switch shows it; the next On starts the motor.
    int mark = logMark();
    press(QStringLiteral("ctrl+r"));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("Reset"), QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !onSwitch.has(Accessible::Checked); }, kShowMs));
    EXPECT_TRUE(
        waitUntil([&] { return !motorRuns(QStringLiteral("Demo"), QStringLiteral("Drives/RZT1")); },
                  kShowMs));
    mark = logMark();
    ASSERT_NO_FATAL_FAILURE(operate(onSwitch));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("nviStartStop = ST_ON"), QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();
    EXPECT_TRUE(waitUntil([&] { return onSwitch.has(Accessible::Checked); }, kShowMs));
    EXPECT_TRUE(waitUntil(
        [&] { return motorRuns(QStringLiteral("Demo"), QStringLiteral("Drives/RZT1")); }, kShowMs));

    // A trip while the configuration tab is in front: the status bar names it.
    press(QStringLiteral("ctrl+c"));
    const Outcome tripped = netdb({QStringLiteral("trip"), QStringLiteral("Demo"),
                                   QStringLiteral("Drives/RZT1"), QStringLiteral("over-current")});
    ASSERT_EQ(tripped.exitCode, 0) << tripped.output.toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return panel(3) == QStringLiteral("Tripped: Over Current"); }, kShowMs))
        << panel(3).toStdString();

    // Learn of a read-only parameter: the window warns; sent anyway, the drive keeps its
    // value, and the log says so as a failure.
    const QString write = QStringLiteral("Write Parameter");
    ASSERT_NO_FATAL_FAILURE(typeInto(
        control(write, QStringLiteral("text"), write + QStringLiteral(": Parameter Index")),
        QStringLiteral("1500")));
    ASSERT_NO_FATAL_FAILURE(typeInto(
        control(write, QStringLiteral("text"), write + QStringLiteral(": Parameter Value")),
        QStringLiteral("5")));
    mark = logMark();
    ASSERT_TRUE(control(write, QStringLiteral("push button"), QStringLiteral("Learn"))
                    .act(QStringLiteral("Press")));
    QString question;
    const Accessible box = waitForBox(kWindowTitle, &question);
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(question.contains(QStringLiteral("is read-only"))) << question.toStdString();
    ASSERT_TRUE(findIn(box, QStringLiteral("push button"), QStringLiteral("Yes"))
                    .act(QStringLiteral("Press")));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("LN_LEARN_CURRENT 1500 <0 0 0 5> .*"),
                                  QStringLiteral("OK"),
                                  QStringLiteral("Parameter 1500 holds [0-9]+, not the 5 "
                                                 "written: .*")}))
        << rows(logSince(mark)).toStdString();
    for (const QString &row : logSince(mark))
        EXPECT_FALSE(row.startsWith(QStringLiteral("StoreData"))) << "nothing refused is stored";
}

// Another program restores a parameter the configuration tab shows: F5 reads the tab
// again and the row shows what the drive now holds.
TEST_F(EndToEndTest, AParameterRestoredByAnotherProgramIsShownAfterF5)
{
    ASSERT_NO_FATAL_FAILURE(openRzt1());
    const Accessible rampUp = control(QStringLiteral("Ramp Time"), QStringLiteral("text"),
                                      QStringLiteral("Ramp Up Time (sec)"));
    ASSERT_EQ(rampUp.text(), QStringLiteral("3"));

    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("ramp.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("family: RZT\npath: Demo/System/Drives/RZT1/VSD\n206 10\n");
    }
    const Outcome sealed = run(QStringLiteral(VSD_PARAMS), {QStringLiteral("seal"), file});
    ASSERT_EQ(sealed.exitCode, 0) << sealed.output.toStdString();
    const Outcome restored =
        run(QStringLiteral(VSD_PARAMS), {QStringLiteral("restore"), QStringLiteral("Demo"),
                                         QStringLiteral("Demo/System/Drives/RZT1/VSD"), file});
    ASSERT_EQ(restored.exitCode, 0) << restored.output.toStdString();

    press(QStringLiteral("ctrl+c"));
    press(QStringLiteral("F5"));
    EXPECT_TRUE(waitUntil([&] { return rampUp.text() == QStringLiteral("10"); }, kShowMs))
        << rampUp.text().toStdString();
}

TEST_F(EndToEndTest, ARecordingUnderAFileSizeLimitEndsWithTheWriteError)
{
    const Outcome demo = netdb({QStringLiteral("init-demo"), QStringLiteral("Demo"),
                                QStringLiteral("--xif"), QStringLiteral(VSD_XIF_DIR)});
    ASSERT_EQ(demo.exitCode, 0) << demo.output.toStdString();
    QTemporaryDir folder;
    const QString trace = folder.filePath(QStringLiteral("limited.csv"));
    QProcess recorder;
    recorder.setProcessEnvironment(bus.environment());
    // Room for the header (118 bytes), not for the first values.
    recorder.setChildProcessModifier([] {
        const rlimit size{150, 150};
        ::setrlimit(RLIMIT_FSIZE, &size);
    });
    recorder.start(QStringLiteral(VSD_TRACE),
                   {QStringLiteral("record"), QStringLiteral("Demo"),
                    QStringLiteral("Demo/System/Drives/RZT1/VSD"), QStringLiteral("--for"),
                    QStringLiteral("20s"), trace});
    ASSERT_TRUE(recorder.waitForFinished(kWaitMs));
    const QString said = QString::fromUtf8(recorder.readAllStandardError());
    EXPECT_EQ(recorder.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(recorder.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(u"vsd-trace: cannot write "_qs + trace + u": File too large"_qs))
        << said.toStdString();
}

TEST_F(EndToEndTest, RecordsWhatTheWindowDoesToItsDrive)
{
    ASSERT_NO_FATAL_FAILURE(openRzt1());
    press(QStringLiteral("ctrl+m"));
    ASSERT_NO_FATAL_FAILURE(expectStatusWordsArrive());

    QTemporaryDir folder;
    const QString trace = folder.filePath(QStringLiteral("rzt1.csv"));
    QProcess recorder;
    recorder.setProcessEnvironment(bus.environment());
    recorder.start(QStringLiteral(VSD_TRACE),
                   {QStringLiteral("record"), QStringLiteral("Demo"),
                    QStringLiteral("Demo/System/Drives/RZT1/VSD"), trace});
    QString said;
    ASSERT_TRUE(waitUntil(
        [&] {
            recorder.waitForReadyRead(100);
            said += QString::fromUtf8(recorder.readAllStandardError());
            return said.contains(QStringLiteral("Ctrl+C ends it"));
        },
        kWaitMs))
        << said.toStdString();

    // Each step between two clock readings, so the trace's times can be checked.
    struct Span
    {
        QDateTime from, to;
        bool holds(const QDateTime &at) const { return at >= from && at <= to; }
    };
    const auto now = [] { return QDateTime::currentDateTimeUtc(); };
    const Accessible onSwitch = control(QStringLiteral("check box"), QStringLiteral("On"));
    Span start{now(), {}};
    int mark = logMark();
    ASSERT_NO_FATAL_FAILURE(operate(onSwitch));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("nviStartStop = ST_ON"), QStringLiteral("OK")}));
    const Accessible drvStatus = led(QStringLiteral("nvoDrvStatus"));
    EXPECT_TRUE(waitUntil([&] { return drvStatus.has(Accessible::Checked); }, kShowMs));
    start.to = now();

    const Accessible knob = control(QStringLiteral("Variable Speed Motor Drive"),
                                    QStringLiteral("dial"), QStringLiteral("Speed reference"));
    Span speed{now(), {}};
    ASSERT_NO_FATAL_FAILURE(turnKnobTo(knob, 40));
    EXPECT_TRUE(waitUntil([&] { return qAbs(speedShown() - 40.0) < 0.01; }, kShowMs));
    speed.to = now();

    Span trip{now(), {}};
    const Outcome tripped = netdb({QStringLiteral("trip"), QStringLiteral("Demo"),
                                   QStringLiteral("Drives/RZT1"), QStringLiteral("over-current")});
    EXPECT_EQ(tripped.exitCode, 0) << tripped.output.toStdString();
    trip.to = now();
    EXPECT_TRUE(waitUntil([&] { return speedShown() == 0.0; }, kShowMs)) << "the motor coasts";

    // Ctrl+C (a polite kill) ends the recording cleanly.
    recorder.terminate();
    ASSERT_TRUE(recorder.waitForFinished(kWaitMs));
    said += QString::fromUtf8(recorder.readAllStandardError());
    EXPECT_EQ(recorder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(recorder.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral(": interrupted (Ctrl+C or a polite kill)")))
        << said.toStdString();

    // The events, in order, each at a time within its step.
    const Outcome events = run(QStringLiteral(VSD_TRACE), {QStringLiteral("events"), trace});
    ASSERT_EQ(events.exitCode, 0) << events.output.toStdString();
    const auto at = [&](const QString &event) -> QDateTime {
        static const QRegularExpression line(
            QStringLiteral("^ *[\\d.]+  (\\S+)  RZT1 +(.+?)(?:  .*)?$"));
        for (const QString &row : events.output.split(u'\n')) {
            const QRegularExpressionMatch match = line.match(row);
            if (match.hasMatch() && match.captured(2) == event)
                return QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
        }
        return {};
    };
    const QDateTime running = at(QStringLiteral("Drive status: Running set"));
    const QDateTime ramping = at(QStringLiteral("Warning word 2: Ramping set"));
    const QDateTime alarm = at(QStringLiteral("Alarm word: Over Current set"));
    const QDateTime stopped = at(QStringLiteral("Drive status: Running cleared"));
    EXPECT_TRUE(start.holds(running)) << events.output.toStdString();
    EXPECT_TRUE(speed.holds(ramping)) << events.output.toStdString();
    EXPECT_TRUE(trip.holds(alarm)) << events.output.toStdString();
    // The trip stops the motor: its words come in the same moment or the next.
    EXPECT_TRUE(trip.holds(stopped)) << events.output.toStdString();
    EXPECT_TRUE(running < ramping && ramping < alarm) << events.output.toStdString();
    EXPECT_TRUE(events.output.contains(
        QRegularExpression(QStringLiteral("Alarm word: Over Current set +still set at the end"))))
        << events.output.toStdString();

    // The speed: at 40 % between the change and the trip.
    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> header = file.readLine().trimmed().split(',');
    const qsizetype speedColumn = header.indexOf("speed (%)");
    ASSERT_EQ(speedColumn, 3);
    bool atSpeed = false;
    while (!file.atEnd()) {
        const QList<QByteArray> cells = file.readLine().trimmed().split(',');
        const QDateTime when =
            QDateTime::fromString(QString::fromLatin1(cells.value(1)), Qt::ISODateWithMs);
        if (cells.value(speedColumn) == "40" && when > speed.from && when < alarm)
            atSpeed = true;
    }
    EXPECT_TRUE(atSpeed);

    // The picture: the speed's steps and the alarm's lane are on it.
    const QString picture = folder.filePath(QStringLiteral("rzt1.png"));
    const Outcome plotted = run(QStringLiteral(VSD_TRACE),
                                {QStringLiteral("plot"), trace, QStringLiteral("-o"), picture});
    ASSERT_EQ(plotted.exitCode, 0) << plotted.output.toStdString();
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    const auto pixels = [&image](QRgb colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == colour;
        return count;
    };
    EXPECT_GT(pixels(qRgb(0x1f, 0x77, 0xb4)), 300) << "the speed";
    EXPECT_GT(pixels(qRgb(0xc6, 0x28, 0x28)), 300) << "the alarm";
}

// Registration, then an RZT and a QX drive configured on two objects of one director:
// the window serves the QX drive; then another director's object configures the RZT
// drive in the same window while the QX motor still speeds up, and the window serves
// the RZT drive alone. Exit with both objects of the first director attached asks in
// the plural, No keeps the plug-in, Yes ends it.
TEST_F(EndToEndTest, OperatesAQxDriveThenExitsWithTwoDirectorObjectsAttached)
{
    ASSERT_NO_FATAL_FAILURE(install());
    const Outcome registration =
        run(QStringLiteral(VSD_PLUGIN), {QStringLiteral("--show-registration")});
    EXPECT_EQ(registration.exitCode, 0);
    EXPECT_FALSE(registration.output.contains(QStringLiteral("not registered")))
        << registration.output.toStdString();
    EXPECT_TRUE(registration.output.contains(QStringLiteral("Help folder")) &&
                registration.output.contains(QDir(manual.path()).canonicalPath()))
        << registration.output.toStdString();

    ASSERT_NO_FATAL_FAILURE(startAccessibility());
    ASSERT_NO_FATAL_FAILURE(
        startDirector({QStringLiteral("create rzt"), QStringLiteral("set networkName Demo"),
                       QStringLiteral("send 13 28 Demo/System/Drives/RZT1/VSD"),
                       QStringLiteral("show"), QStringLiteral("get Visible"),
                       QStringLiteral("create qx"), QStringLiteral("set networkName Demo"),
                       QStringLiteral("send 13 28 Demo/System/Drives/QX1/VSD"),
                       QStringLiteral("show"), QStringLiteral("get Visible")}));
    EXPECT_EQ(directorOutput.count(QStringLiteral("Visible = true")), 2)
        << directorOutput.toStdString();
    ASSERT_NO_FATAL_FAILURE(findWindow());

    // One drive window, showing the drive configured last.
    EXPECT_FALSE(
        control(QStringLiteral("label"), QStringLiteral("Brontell QX 100 / QX 300")).isNull());
    EXPECT_EQ(panel(0), QStringLiteral("Demo/System/Drives/QX1/VSD"));
    EXPECT_EQ(control(QStringLiteral("Ramp Time"), QStringLiteral("text"),
                      QStringLiteral("Ramp Up Time (sec)"))
                  .text(),
              QStringLiteral("3"));

    // Monitor: five status words on a QX drive; the two RZT-only LEDs stay dark.
    press(QStringLiteral("ctrl+m"));
    ASSERT_NO_FATAL_FAILURE(expectStatusWordsArrive());
    EXPECT_FALSE(led(QStringLiteral("nvoDigitlInput")).has(Accessible::Checked));
    EXPECT_EQ(led(QStringLiteral("nvoDigitlInput")).description(), QStringLiteral("<< Details"));

    // Run at 20 % (QX switch texts), then stop.
    const Accessible onSwitch = control(QStringLiteral("check box"), QStringLiteral("On"));
    const Accessible knob = control(QStringLiteral("Variable Speed Motor Drive"),
                                    QStringLiteral("dial"), QStringLiteral("Speed reference"));
    int mark = logMark();
    ASSERT_NO_FATAL_FAILURE(operate(onSwitch));
    ASSERT_NO_FATAL_FAILURE(turnKnobTo(knob, 20));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("nviStartStop = ST_ON"), QStringLiteral("OK"),
                                  QStringLiteral("nviRefPcnt = 20\\.0"), QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();
    EXPECT_TRUE(waitUntil([&] { return qAbs(speedShown() - 20.0) < 0.01; }, kShowMs))
        << speedShown();
    EXPECT_EQ(led(QStringLiteral("nvoDrvStatus")).description(), QStringLiteral("Running"));
    ASSERT_NO_FATAL_FAILURE(operate(onSwitch));
    EXPECT_TRUE(waitUntil([&] { return speedShown() == 0.0; }, kShowMs)) << speedShown();

    // The Setup tab of the QX drive: its parameter numbers and motor values.
    press(QStringLiteral("ctrl+s"));
    const QStringList qxMotor = {QStringLiteral("550"), QStringLiteral("400"), QStringLiteral("50"),
                                 QStringLiteral("1100"), QStringLiteral("1450")};
    EXPECT_EQ(waitForSetupValues(qxMotor), qxMotor);
    EXPECT_EQ(setupParameters(),
              QStringList({QStringLiteral("120"), QStringLiteral("122"), QStringLiteral("123"),
                           QStringLiteral("124"), QStringLiteral("125")}));

    // A ramp-up of ten minutes, and the motor started again: the QX drive goes on
    // reporting a rising speed while the window moves on to another drive.
    press(QStringLiteral("ctrl+c"));
    const Accessible rampUp = control(QStringLiteral("Ramp Time"), QStringLiteral("text"),
                                      QStringLiteral("Ramp Up Time (sec)"));
    ASSERT_NO_FATAL_FAILURE(typeInto(rampUp, QStringLiteral("600")));
    mark = logMark();
    ASSERT_TRUE(
        shown(QStringLiteral("push button"), QStringLiteral("Apply")).act(QStringLiteral("Press")));
    EXPECT_TRUE(waitForLog(
        mark, {QStringLiteral("Ramp Up Time \\(sec\\) = LN_LEARN_CURRENT 341 <0 0 2 58> .*"),
               QStringLiteral("OK"), QStringLiteral("StoreData = .*"), QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();
    press(QStringLiteral("ctrl+m"));
    mark = logMark();
    ASSERT_NO_FATAL_FAILURE(operate(onSwitch));
    EXPECT_TRUE(waitForLog(mark, {QStringLiteral("nviStartStop = ST_ON"), QStringLiteral("OK")}))
        << rows(logSince(mark)).toStdString();
    EXPECT_TRUE(waitUntil([&] { return speedShown() > 0.0; }, kShowMs)) << speedShown();
    EXPECT_LT(speedShown(), 20.0);

    // A second director object configures the RZT drive in the same window.
    const Outcome second =
        run(directorProgram(), {QStringLiteral("create"), QStringLiteral("set networkName Demo"),
                                QStringLiteral("send 13 28 Demo/System/Drives/RZT1/VSD")});
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();

    // The window serves the RZT drive: its banner, path and parameter numbers; nothing
    // shown as confirmed is the QX drive's. The configuration tab was read from the RZT
    // drive; the Setup rows wait for their tab to be opened.
    EXPECT_FALSE(
        control(QStringLiteral("label"), QStringLiteral("Brontell RZT 5000 / RZT 6000")).isNull());
    EXPECT_TRUE(
        control(QStringLiteral("label"), QStringLiteral("Brontell QX 100 / QX 300")).isNull());
    EXPECT_EQ(panel(0), QStringLiteral("Demo/System/Drives/RZT1/VSD"));
    EXPECT_EQ(rampUp.text(), QStringLiteral("3"));
    EXPECT_EQ(setupParameters(),
              QStringList({QStringLiteral("102"), QStringLiteral("103"), QStringLiteral("104"),
                           QStringLiteral("105"), QStringLiteral("106")}));
    EXPECT_EQ(setupValues(), QStringList(5, QStringLiteral("?")));
    press(QStringLiteral("ctrl+s"));
    const QStringList rztMotor = {QStringLiteral("750"), QStringLiteral("400"),
                                  QStringLiteral("50"), QStringLiteral("1500"),
                                  QStringLiteral("1460")};
    EXPECT_EQ(waitForSetupValues(rztMotor), rztMotor);

    // Monitor: the RZT drive at rest, whatever the QX drive still reports; the chart
    // records nothing of it.
    press(QStringLiteral("ctrl+m"));
    ASSERT_NO_FATAL_FAILURE(expectStatusWordsArrive());
    const Accessible drvStatus = led(QStringLiteral("nvoDrvStatus"));
    EXPECT_EQ(speedShown(), 0.0);
    EXPECT_FALSE(drvStatus.has(Accessible::Checked)) << drvStatus.description().toStdString();
    EXPECT_FALSE(onSwitch.has(Accessible::Checked));
    const int samples = chartSamples();
    EXPECT_GE(samples, 0) << chartDescription().toStdString();

    // Exit from the Device menu by keyboard, with the director's two objects attached:
    // the question in the plural, and No keeps the plug-in.
    Accessible box;
    EXPECT_EQ(askToExit(&box),
              QStringLiteral("There are 2 directors using this plug-in.  Exiting may cause the "
                             "directors to experience errors.  Are you sure that you want to "
                             "exit?"));
    ASSERT_FALSE(box.isNull());
    pressIn(waitForWindow(kBoxTitle), {QStringLiteral("alt+n")});
    EXPECT_TRUE(waitForNoWindow(kBoxTitle));
    EXPECT_EQ(windowIds(kWindowTitle), QStringList{windowId});
    EXPECT_FALSE(waitForProcessEnd(plugIn, 0));
    EXPECT_TRUE(window.has(Accessible::Showing));

    // Seconds later, the QX drive still rising: the window has heard nothing of it.
    EXPECT_EQ(speedShown(), 0.0);
    EXPECT_FALSE(drvStatus.has(Accessible::Checked)) << drvStatus.description().toStdString();
    EXPECT_EQ(chartSamples(), samples) << chartDescription().toStdString();

    // Yes ends the plug-in though the director still holds its objects; the director
    // sees the plug-in go, stops holding, and tells once that its objects went with it.
    askToExit(&box);
    ASSERT_FALSE(box.isNull());
    pressIn(waitForWindow(kBoxTitle), {QStringLiteral("alt+y")});
    EXPECT_TRUE(waitForProcessEnd(plugIn, kWaitMs));
    EXPECT_EQ(directorEnded(), 1) << directorOutput.toStdString();
    EXPECT_TRUE(directorOutput.endsWith(
        QStringLiteral("holding\nerror: release rzt: the plug-in has ended; its objects are "
                       "gone: rzt, qx\n")))
        << directorOutput.toStdString();
    EXPECT_FALSE(bus.hasOwner(PlugInNames::kService));
    EXPECT_TRUE(windowIds(kWindowTitle).isEmpty());
}

} // namespace

// Two networks made alike have the same paths. Each director object's command acts on
// the network that object opened: a path of another network is not found, and each
// starts the motor of its own network.
TEST_F(EndToEndTest, EachObjectActsOnlyOnTheNetworkItOpened)
{
    ASSERT_NO_FATAL_FAILURE(install());
    const Outcome twin = netdb({QStringLiteral("init-demo"), QStringLiteral("Demo2"),
                                QStringLiteral("--xif"), QStringLiteral(VSD_XIF_DIR)});
    ASSERT_EQ(twin.exitCode, 0) << twin.output.toStdString();
    const QString demoPath = QStringLiteral("Demo/System/Drives/RZT1/VSD");
    const QString twinPath = QStringLiteral("Demo2/System/Drives/RZT1/VSD");
    ASSERT_NO_FATAL_FAILURE(startAccessibility());
    // The object that opened Demo configures Demo's drive; the other object set its
    // network last.
    ASSERT_NO_FATAL_FAILURE(
        startDirector({QStringLiteral("create first"), QStringLiteral("set networkName Demo"),
                       QStringLiteral("create second"), QStringLiteral("set networkName Demo2"),
                       QStringLiteral("use first"), QStringLiteral("send 13 28 ") + demoPath,
                       QStringLiteral("show")}));
    ASSERT_NO_FATAL_FAILURE(findWindow());
    EXPECT_EQ(panel(0), demoPath);

    // A path of the other network is not found through an object that opened Demo, and
    // the window stays where it was.
    const Outcome wrong =
        run(directorProgram(), {QStringLiteral("create"), QStringLiteral("set networkName Demo"),
                                QStringLiteral("send 13 28 ") + twinPath});
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_TRUE(wrong.output.contains(QStringLiteral("error: send 13 28 ") + twinPath +
                                      QStringLiteral(": code 0x800A4E25")))
        << wrong.output.toStdString();
    EXPECT_EQ(panel(0), demoPath);

    const Accessible onSwitch = control(QStringLiteral("check box"), QStringLiteral("On"));
    press(QStringLiteral("ctrl+m"));
    ASSERT_NO_FATAL_FAILURE(operate(onSwitch));
    EXPECT_TRUE(waitUntil(
        [&] { return motorRuns(QStringLiteral("Demo"), QStringLiteral("Drives/RZT1")); }, kShowMs));
    EXPECT_FALSE(motorRuns(QStringLiteral("Demo2"), QStringLiteral("Drives/RZT1")));

    // The second network's director, after the other object set its network last: its
    // Configure reaches its own drive, and the window says the first motor runs on.
    int mark = logMark();
    const Outcome other =
        run(directorProgram(), {QStringLiteral("create"), QStringLiteral("set networkName Demo2"),
                                QStringLiteral("send 13 28 ") + twinPath});
    EXPECT_EQ(other.exitCode, 0) << other.output.toStdString();
    EXPECT_TRUE(waitUntil([&] { return panel(0) == twinPath; }, kShowMs)) << panel(0).toStdString();
    EXPECT_TRUE(logSince(mark).contains(QStringLiteral("This window no longer serves ") + demoPath +
                                        QStringLiteral("; its motor keeps running.")))
        << rows(logSince(mark)).toStdString();
    EXPECT_FALSE(onSwitch.has(Accessible::Checked)) << "the twin's motor was never started";
    press(QStringLiteral("ctrl+m"));
    ASSERT_NO_FATAL_FAILURE(operate(onSwitch));
    EXPECT_TRUE(
        waitUntil([&] { return motorRuns(QStringLiteral("Demo2"), QStringLiteral("Drives/RZT1")); },
                  kShowMs));
    EXPECT_TRUE(motorRuns(QStringLiteral("Demo"), QStringLiteral("Drives/RZT1")));
}
