#include "TestSupport.h"

#include "ActivityLogModel.h"
#include "CircularLed.h"
#include "Clock.h"
#include "CommandTable.h"
#include "ConfirmExit.h"
#include "DriveBinding.h"
#include "DriveOpening.h"
#include "EndPlugIn.h"
#include "LedSwitch.h"
#include "LocalDriveHost.h"
#include "NetDbTool.h"
#include "NetsimFixture.h"
#include "ObjectPath.h"
#include "PlugInState.h"
#include "PlugInWindows.h"
#include "PresetCodec.h"
#include "Prompt.h"
#include "RotaryKnob.h"
#include "SevenSegmentDisplay.h"
#include "SimFaults.h"
#include "SimObjectServer.h"
#include "StripChart.h"
#include "TarvosPlugInAPI.h"
#include "UiTestSupport.h"
#include "fAma.h"
#include "fMain.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

const QString kRZT1 = QStringLiteral("Demo/System/Drives/RZT1/VSD");
const QString kQX1 = QStringLiteral("Demo/System/Drives/QX1/VSD");

// The drive window with the hooks of later parts recorded.
class RecordingMain final : public fMain
{
public:
    QStringList calls;
    bool failDeviceState = false;

    bool LoadConfigTab() override
    {
        calls.append(QStringLiteral("config"));
        return true;
    }
    void ShowDeviceState() override
    {
        calls.append(QStringLiteral("state"));
        if (failDeviceState)
            throw PlatformError(57, QStringLiteral("Device state unreadable"));
    }
};

// The plug-in's windows over one drive window and a server of the test's network.
class TestWindows final : public PlugInWindows
{
public:
    TestWindows(fMain &window, ObjectServer &server)
        : m_window(window)
        , m_server(server)
    {
    }
    QWidget &driveWindow() override { return m_window; }
    ObjectServer &objectServer() override { return m_server; }
    bool isDriveWindowShown() const override { return m_window.isVisible(); }
    void showProgress() override {}
    void setProgressStatus(const QString &) override {}
    void closeProgress() override {}
    void releaseDriveObjects() override { m_window.driveContext().releaseObjects(); }
    void unloadWindows() override { ++unloads; }
    int unloads = 0;

private:
    fMain &m_window;
    ObjectServer &m_server;
};

// One director on the plug-in, wired as the program wires it, with the demo network
// open through `networkName`, on drive window `Window`.
template <class Window> class PlugInOnDemo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlugInState::process() = PlugInState();
        ObjectPathParts::process() = ObjectPathParts();
        PlugInCalls calls;
        calls.splitObjectPath = [](const QString &name) { SplitObjectPath(name); };
        calls.resolveObject = [](qint16 objectClassId) { return ResolveObject(objectClassId); };
        calls.routeCommand = [this](qint16 slot, const Ref<PlatformObject> &object) {
            RouteCommand(slot, object, &window);
        };
        calls.processEvents = [] {};
        plugInClass.emplace(PlugInState::process(), windows, calls);
        api.emplace(*plugInClass);
        api->setNetworkName(QStringLiteral("Demo"));
        if constexpr (requires { window.calls; })
            window.calls.clear();
    }

    void TearDown() override
    {
        api.reset();
        PlugInState::process() = PlugInState();
    }

    void configure(const QString &path) { api->SendCommand(13, 28, path); }

    const DriveContext &context() const { return window.driveContext(); }
    const fMain::Controls &ui() const { return window.controls(); }

    // Adds device `name` to "Drives", made from a copy of the model file `model`
    // with another program-id line and without the variables `dropped`.
    void addDevice(const QString &name, const QString &model, const QString &programIdLine,
                   const QStringList &dropped = {})
    {
        QFile source(QStringLiteral(VSD_XIF_DIR "/") + model);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(source.readAll()).split(u'\n');
        lines[3] = programIdLine;
        lines.removeIf([&](const QString &line) {
            const QStringList words = line.split(u' ');
            return words.size() > 1 && words[0] == QStringLiteral("nv") &&
                   dropped.contains(words[1]);
        });
        const QString path = QDir(net.folder).filePath(name + QStringLiteral(".XIF"));
        QFile xif(path);
        ASSERT_TRUE(xif.open(QIODevice::WriteOnly));
        xif.write(lines.join(u'\n').toUtf8());
        xif.close();
        const QString templateName = QStringLiteral("T ") + name;
        for (const QStringList &arguments :
             {QStringList{QStringLiteral("import"), QStringLiteral("Demo"), path, templateName},
              QStringList{QStringLiteral("add-device"), QStringLiteral("Demo"),
                          QStringLiteral("Drives"), name, templateName}}) {
            QString output;
            QTextStream out(&output);
            ASSERT_EQ(runNetDbTool(QStringList{QStringLiteral("--dir"), net.folder} + arguments,
                                   out, out),
                      0)
                << output.toStdString();
        }
    }

    NetsimFixture net{QStringLiteral("drive-window")};
    std::unique_ptr<ObjectServer> server = net.newServer();
    ScriptedPrompt prompt;
    Window window;
    TestWindows windows{window, *server};
    std::optional<PlugInClass> plugInClass;
    std::optional<TarvosPlugInAPI> api;
};

using DriveWindowTest = PlugInOnDemo<RecordingMain>;

QString nameOf(const Ref<NetworkVariable> &variable)
{
    return variable ? variable->name() : QString();
}

TEST_F(DriveWindowTest, ConfigureOnAnRztBlockOpensTheDriveContextAndRunsTheStartSequence)
{
    const QString setupLabel = ui().lblParameter[0]->text();
    QSignalSpy channelChosen(ui().cmbSelMonitor, &QComboBox::currentIndexChanged);
    configure(kRZT1);
    EXPECT_TRUE(prompt.messages.isEmpty());

    EXPECT_EQ(context().oFXObject->name(), QStringLiteral("VSD"));
    EXPECT_EQ(context().oDevice->name(), QStringLiteral("RZT1"));
    EXPECT_EQ(context().iTemplateIndex, 0);
    EXPECT_FALSE(context().bQXDrive);
    EXPECT_EQ(ui().lblManuf->text(), QStringLiteral("Brontell RZT 5000 / RZT 6000"));
    EXPECT_EQ(ui().lblParameter[0]->text(), setupLabel);
    EXPECT_EQ(window.statusPanel(QStringLiteral("DEVICE"))->text(), kRZT1);
    EXPECT_TRUE(context().bConfigDirty);
    EXPECT_TRUE(context().bSetupDirty);
    EXPECT_TRUE(context().bDriveReady);
    // The manual built with the program, which the Help menu now opens.
    EXPECT_EQ(context().sManualFile, QStringLiteral(VSD_MANUAL_FILE));
    for (const QString &key : {QStringLiteral("SINGLE_MOTOR"), QStringLiteral("USE_FILTER")})
        EXPECT_NE(net.device(QStringLiteral("RZT1"))->DeviceRecords()->Item(key), nullptr);

    // The channel list is filled and its first entry chosen, which runs the channel
    // handler: "Channel Off" leaves the chart's second channel disabled.
    ASSERT_EQ(ui().cmbSelMonitor->count(), 9);
    EXPECT_EQ(ui().cmbSelMonitor->itemText(0), QStringLiteral("Channel Off"));
    EXPECT_EQ(ui().cmbSelMonitor->itemText(8), QStringLiteral("nvoTempInvrtr"));
    EXPECT_EQ(ui().cmbSelMonitor->currentIndex(), 0);
    EXPECT_EQ(ui().optChartNv[1]->text(), QStringLiteral("Channel Disabled"));
    EXPECT_FALSE(ui().optChartNv[1]->isEnabled());
    // Filling the list runs its selection handling once, for that first entry.
    ASSERT_EQ(channelChosen.count(), 1);
    EXPECT_EQ(channelChosen[0][0].toInt(), 0);

    // The state is read, the start sequence loads the configuration tab, and bringing
    // that tab to the front refreshes it again.
    EXPECT_EQ(window.calls, (QStringList{QStringLiteral("state"), QStringLiteral("config"),
                                         QStringLiteral("config")}));
    EXPECT_EQ(ui().TabOptions->currentIndex(), 1);

    // All RZT variables come from the block, in the family's names; the six bit
    // words have the option on, the output does not.
    const struct
    {
        const Ref<NetworkVariable> &handle;
        const char16_t *name;
        bool bits;
    } bound[] = {
        {context().oNvoOutputPcnt, u"nvoOutputPcnt", false},
        {context().oNvoDrvStatus, u"nvoDrvStatus", true},
        {context().oNvoStatusword, u"nvoStatusword", true},
        {context().oNvoAlarmword, u"nvoAlarmword", true},
        {context().oNvoWarning1, u"nvoWarning1", true},
        {context().oNvoWarning2, u"nvoWarning2", true},
        {context().oNvoDigitlInput, u"nvoDigitlInput", true},
        {context().oNviParamCmd, u"nviParamCmd", false},
        {context().oNvoParamResp, u"nvoParamResp", false},
        {context().oNviControlword, u"nviControlword", false},
    };
    for (const auto &b : bound) {
        SCOPED_TRACE(QString::fromUtf16(b.name).toStdString());
        ASSERT_NE(b.handle, nullptr);
        EXPECT_EQ(b.handle->name(), QString::fromUtf16(b.name));
        EXPECT_EQ(b.handle->bitFieldOption(), b.bits);
    }
    EXPECT_EQ(context().oNviDrvSpeedStpt, nullptr);
    EXPECT_EQ(context().oNvoDrvCurnt, nullptr);
    // The family rule finds RZT variables in the block.
    EXPECT_EQ(context().FindDriveNv(QStringLiteral("nviStartStop"))->name(),
              QStringLiteral("nviStartStop"));
}

TEST_F(DriveWindowTest, AQxBlockAfterAnRztBlockReplacesTheDriveContext)
{
    configure(kRZT1);
    const std::weak_ptr<NetworkVariable> rztWarning2 = context().oNvoWarning2;
    const std::weak_ptr<FendixObject> rztBlock = context().oFXObject;
    configure(kQX1);
    EXPECT_TRUE(prompt.messages.isEmpty());

    EXPECT_EQ(context().iTemplateIndex, 5);
    EXPECT_TRUE(context().bQXDrive);
    EXPECT_EQ(ui().lblManuf->text(), QStringLiteral("Brontell QX 100 / QX 300"));
    const QStringList labels = {QStringLiteral("120"), QStringLiteral("122"), QStringLiteral("123"),
                                QStringLiteral("124"), QStringLiteral("125")};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ui().lblParameter[size_t(i)]->text(), labels[i]);
    EXPECT_EQ(window.statusPanel(QStringLiteral("DEVICE"))->text(), kQX1);

    // The profile variables come from the block, the others from the device
    // interface; only four bit words exist, each with the option on.
    const Ref<FendixObject> block = net.block(QStringLiteral("QX1"));
    EXPECT_NE(block->NetworkVariables()->Item(nameOf(context().oNviDrvSpeedStpt)), nullptr);
    EXPECT_NE(block->NetworkVariables()->Item(nameOf(context().oNvoDrvCurnt)), nullptr);
    EXPECT_EQ(nameOf(context().oNvoWarning1), QStringLiteral("nvoWarning"));
    for (const Ref<NetworkVariable> &word : {context().oNvoDrvStatus, context().oNvoStatusword,
                                             context().oNvoAlarmword, context().oNvoWarning1}) {
        ASSERT_NE(word, nullptr);
        EXPECT_TRUE(word->bitFieldOption()) << word->name().toStdString();
    }
    for (const Ref<NetworkVariable> &plain :
         {context().oNviParamCmd, context().oNvoParamResp, context().oNvoOutputPcnt,
          context().oNviControlword}) {
        ASSERT_NE(plain, nullptr);
        EXPECT_FALSE(plain->bitFieldOption()) << plain->name().toStdString();
    }
    // No handle is left pointing at the first drive, and its objects are let go.
    EXPECT_EQ(context().oNvoWarning2, nullptr);
    EXPECT_EQ(context().oNvoDigitlInput, nullptr);
    EXPECT_TRUE(rztWarning2.expired());
    EXPECT_TRUE(rztBlock.expired());
    EXPECT_EQ(context().FindDriveNv(QStringLiteral("nviRefPcnt"))->name(),
              QStringLiteral("nviRefPcnt"));
}

TEST_F(DriveWindowTest, TheTemplateIndexFollowsTheLastMatchingSlotOrKeepsItsValue)
{
    FillCommandTable();
    const struct
    {
        QString programId;
        qint16 current;
        qint16 expected;
    } cases[] = {
        {QStringLiteral("800008360A040602"), 5, 0},
        {QStringLiteral("8000083C0A040404"), 0, 4},
        {QStringLiteral("8000085114020407"), 0, 5},
        // The empty program id is the empty slot's: the QX family.
        {QString(), 0, 6},
        // No match, or another letter case: the index stays.
        {QStringLiteral("0000000000000000"), 3, 3},
        {QStringLiteral("800008360a040602"), 5, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.programId.toStdString());
        const qint16 index = MatchTemplateIndex(c.programId, c.current);
        EXPECT_EQ(index, c.expected);
        EXPECT_EQ(IsQXTemplate(index), c.expected >= 5);
    }
}

TEST_F(DriveWindowTest, AnUnknownProgramIdKeepsThePreviousFamily)
{
    // An RZT-built device whose program id matches no slot.
    addDevice(QStringLiteral("ODD"), QStringLiteral("RZTKEVFT.XIF"),
              QStringLiteral("80:00:00:00:00:00:00:01"));
    const QString odd = QStringLiteral("Demo/System/Drives/ODD/VSD");

    // On a fresh window the index is 0: the RZT family, and it binds.
    configure(odd);
    EXPECT_EQ(context().iTemplateIndex, 0);
    EXPECT_FALSE(context().bQXDrive);
    EXPECT_TRUE(prompt.messages.isEmpty());

    // After a QX drive the index stays 5, so the block is taken as a QX one: it has no
    // nviDrvSpeedStpt, and the binding fails before any handle is bound.
    configure(kQX1);
    configure(odd);
    EXPECT_EQ(context().iTemplateIndex, 5);
    EXPECT_TRUE(context().bQXDrive);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].title, QStringLiteral("SetBrontellNvs"));
    EXPECT_EQ(prompt.messages[0].icon, Prompt::Icon::Critical);
    for (const Ref<NetworkVariable> &handle :
         {context().oNviDrvSpeedStpt, context().oNvoDrvCurnt, context().oNviParamCmd,
          context().oNvoParamResp, context().oNvoOutputPcnt, context().oNvoDrvStatus,
          context().oNvoStatusword, context().oNvoAlarmword, context().oNvoWarning1,
          context().oNviControlword})
        EXPECT_EQ(handle, nullptr) << nameOf(handle).toStdString();
    EXPECT_TRUE(context().bDriveReady);
}

TEST_F(DriveWindowTest, ABindingFailureStopsAtTheMissingVariableAndSkipsTheConfigurationTab)
{
    addDevice(QStringLiteral("NOWARN"), QStringLiteral("RZTKEVFT.XIF"),
              QStringLiteral("80:00:08:36:0A:04:06:02"), {QStringLiteral("nvoWarning1")});
    configure(QStringLiteral("Demo/System/Drives/NOWARN/VSD"));

    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].title, QStringLiteral("SetBrontellNvs"));
    EXPECT_FALSE(prompt.messages[0].text.isEmpty());
    for (const Ref<NetworkVariable> &handle : {context().oNvoOutputPcnt, context().oNvoDrvStatus,
                                               context().oNvoStatusword, context().oNvoAlarmword})
        EXPECT_NE(handle, nullptr);
    for (const Ref<NetworkVariable> &handle :
         {context().oNvoWarning1, context().oNvoWarning2, context().oNvoDigitlInput,
          context().oNviParamCmd, context().oNvoParamResp, context().oNviControlword})
        EXPECT_EQ(handle, nullptr) << nameOf(handle).toStdString();
    // Only the tab change loads the configuration tab; the command still finishes.
    EXPECT_EQ(window.calls, (QStringList{QStringLiteral("state"), QStringLiteral("config")}));
    EXPECT_TRUE(context().bDriveReady);
}

TEST_F(DriveWindowTest, AMissingBlockIsNotFoundAndLeavesTheWindowAlone)
{
    configure(kRZT1);
    window.calls.clear();
    const QString banner = ui().lblManuf->text();
    const std::weak_ptr<FendixObject> block = context().oFXObject;

    for (const QString &path : {QStringLiteral("Demo/System/Drives/RZT9/VSD"),
                                QStringLiteral("Demo/System/Drives/QX1")}) {
        try {
            configure(path);
            ADD_FAILURE() << "no failure for " << path.toStdString();
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.number(), 20005);
            EXPECT_EQ(error.description(), QStringLiteral("Object not found"));
        }
    }
    EXPECT_EQ(context().oFXObject, block.lock());
    EXPECT_EQ(ui().lblManuf->text(), banner);
    EXPECT_EQ(window.statusPanel(QStringLiteral("DEVICE"))->text(), kRZT1);
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(DriveWindowTest, AFailureOfTheStartStepsShowsABoxAndNotTheDirector)
{
    // A failure in the window's own steps: the application title, and the command
    // ends there without being ready.
    window.failDeviceState = true;
    EXPECT_NO_THROW(configure(kRZT1));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].title, QStringLiteral("Variable Speed Drive plug-in"));
    EXPECT_EQ(prompt.messages[0].text, QStringLiteral("Device state unreadable"));
    EXPECT_EQ(prompt.messages[0].icon, Prompt::Icon::Critical);
    EXPECT_FALSE(context().bDriveReady);
    EXPECT_EQ(context().oNviParamCmd, nullptr);

    // A failure of the start sequence itself: "InitRZT6000", then tab and ready.
    window.failDeviceState = false;
    prompt.messages.clear();
    window.calls.clear();
    ScopedTexts texts;
    texts.remove(8004);
    EXPECT_NO_THROW(configure(kRZT1));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].title, QStringLiteral("InitRZT6000"));
    EXPECT_EQ(context().oNviParamCmd, nullptr);
    EXPECT_EQ(ui().TabOptions->currentIndex(), 1);
    EXPECT_TRUE(context().bDriveReady);
}

TEST_F(DriveWindowTest, InitNvisTakesKnobAndSwitchFromTheDriveWithoutSendingAnything)
{
    for (const QString &path : {kRZT1, kQX1}) {
        SCOPED_TRACE(path.toStdString());
        configure(path);
        const bool qx = context().bQXDrive;
        // The variables as this plug-in's server has them.
        const Ref<NetworkVariable> reference = context().FindDriveNv(QStringLiteral("nviRefPcnt"));
        const Ref<NetworkVariable> startStop =
            context().FindDriveNv(QStringLiteral("nviStartStop"));

        QSignalSpy knobMoved(ui().knobSpeed, &RotaryKnob::userChanged);
        QSignalSpy switchOperated(ui().cmdSw, &LedSwitch::operated);
        const struct
        {
            QString reference;
            QString startStop;
            double knob;
            bool on;
        } cases[] = {
            {QStringLiteral("42.500"), qx ? QStringLiteral("100.0 1") : QStringLiteral("ST_ON"),
             42.5, true},
            {QStringLiteral("7.000"), qx ? QStringLiteral("0,0 0") : QStringLiteral("ST_OFF"), 7.0,
             false},
        };
        for (const auto &c : cases) {
            reference->setValue(c.reference);
            startStop->setValue(c.startStop);
            const QString referenceBefore = reference->value();
            const QString startStopBefore = startStop->value();
            window.InitNvis();
            EXPECT_DOUBLE_EQ(ui().knobSpeed->value(), c.knob);
            EXPECT_EQ(ui().cmdSw->isOn(), c.on);
            EXPECT_EQ(reference->value(), referenceBefore);
            EXPECT_EQ(startStop->value(), startStopBefore);
        }
        EXPECT_EQ(knobMoved.count(), 0);
        EXPECT_EQ(switchOperated.count(), 0);
        EXPECT_TRUE(prompt.messages.isEmpty());
    }

    // A failed read shows "InitNvis" and leaves both controls as they were.
    simFaultsOf(*server)->failCall(QStringLiteral("Drives/QX1"), SimFaults::Call::ValueRead, 71,
                                   QStringLiteral("read refused"));
    window.InitNvis();
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].title, QStringLiteral("InitNvis"));
    EXPECT_EQ(prompt.messages[0].text, QStringLiteral("read refused"));
    EXPECT_DOUBLE_EQ(ui().knobSpeed->value(), 7.0);
    EXPECT_FALSE(ui().cmdSw->isOn());
}

TEST_F(DriveWindowTest, ExitAsksWhileDirectorsAreAttachedAndEndsAtOnceWithoutThem)
{
    int ends = 0;
    window.setPlugInLinks({[&ends] { ++ends; }, {}});
    QAction *exitItem = ui().smnuDevice[3];

    // This fixture's director plus one more: the plural text, No by default.
    TarvosPlugInAPI second(*plugInClass);
    prompt.queueAnswer(Prompt::Answer::No);
    exitItem->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(prompt.messages.size(), 1);
    const Prompt::Message &asked = prompt.messages[0];
    EXPECT_EQ(asked.text, QStringLiteral("There are 2 directors using this plug-in.  Exiting may "
                                         "cause the directors to experience errors.  Are you sure "
                                         "that you want to exit?"));
    EXPECT_EQ(asked.title, QStringLiteral("Brontell Variable Speed Drive plug-in"));
    EXPECT_EQ(asked.buttons, Prompt::Buttons::YesNo);
    EXPECT_EQ(answersOf(asked.buttons).at(asked.defaultButton), Prompt::Answer::No);
    EXPECT_EQ(asked.icon, Prompt::Icon::None);
    EXPECT_EQ(ends, 0);

    prompt.queueAnswer(Prompt::Answer::Yes);
    exitItem->trigger();
    // The end runs once the menu's handler has returned.
    EXPECT_EQ(ends, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);

    EXPECT_EQ(ExitQuestion(1),
              QStringLiteral("A director is using this plug-in.  Exiting may cause "
                             "the director to experience errors.  Are you sure "
                             "that you want to exit?"));
    prompt.messages.clear();
    ConfirmExit(0, [&ends] { ++ends; });
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(ends, 2);
}

TEST_F(DriveWindowTest, EndPlugInLetsGoOfEveryObjectOfTheDriveContext)
{
    configure(kQX1);
    const std::weak_ptr<FendixObject> block = context().oFXObject;
    const std::weak_ptr<AppDevice> device = context().oDevice;
    const std::weak_ptr<NetworkVariable> command = context().oNviParamCmd;
    const std::weak_ptr<NetworkVariable> profile = context().oNviDrvSpeedStpt;
    bool ended = false;
    EndPlugIn(PlugInState::process(), windows, [&ended] { ended = true; });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(block.expired());
    EXPECT_TRUE(device.expired());
    EXPECT_TRUE(command.expired());
    EXPECT_TRUE(profile.expired());
    EXPECT_EQ(windows.unloads, 1);
}

} // namespace

namespace {

// The real drive window, with the server's notifications reaching it as they reach the
// plug-in's window.
class SecondDriveTest : public PlugInOnDemo<fMain>
{
protected:
    void SetUp() override
    {
        PlugInOnDemo<fMain>::SetUp();
        QObject::connect(server.get(), &ObjectServer::variableUpdated, &window,
                         &fMain::drosselOS_VariableUpdated);
        second.emplace(*plugInClass);
        second->setNetworkName(QStringLiteral("Demo"));
    }
    void TearDown() override
    {
        second.reset();
        PlugInOnDemo<fMain>::TearDown();
    }

    // A variable of `device` as the plug-in's server runs it.
    Ref<NetworkVariable> drive(const QString &device, const QString &name) const
    {
        return driveVariableOn(PlugInState::process().oSystem, device, name);
    }
    // Parameter `parameter` of `device`, read from the drive itself.
    QString driveValue(const QString &device, int parameter)
    {
        const QString index = QString::number(parameter);
        drive(device, QStringLiteral("nviParamCmd"))->setValue(PresetReadCommand(index));
        net.run(100);
        return ParsePresetResponse(drive(device, QStringLiteral("nvoParamResp"))->value(), index);
    }
    void setDriveValue(const QString &device, int parameter, int value)
    {
        drive(device, QStringLiteral("nviParamCmd"))
            ->setValue(PresetWriteCommand(QString::number(parameter), QString::number(value),
                                          QStringLiteral("1 00:00:00:00")));
        net.run(100);
    }
    QStringList setupTexts() const
    {
        QStringList texts;
        for (int row = 0; row < 5; ++row)
            texts.append(ui().txtSetupCp[size_t(row)]->text());
        return texts;
    }
    QStringList setupLabels() const
    {
        QStringList texts;
        for (const QLabel *label : ui().lblParameter)
            texts.append(label->text());
        return texts;
    }
    // The setup rows as the drive `device` holds them, by the family's numbers.
    QStringList driveSetup(const QString &device, const QStringList &numbers)
    {
        QStringList values;
        for (const QString &number : numbers)
            values.append(driveValue(device, number.toInt()));
        return values;
    }

    std::optional<TarvosPlugInAPI> second;
};

const QStringList kRztNumbers = {QStringLiteral("102"), QStringLiteral("103"),
                                 QStringLiteral("104"), QStringLiteral("105"),
                                 QStringLiteral("106")};
const QStringList kQxNumbers = {QStringLiteral("120"), QStringLiteral("122"), QStringLiteral("123"),
                                QStringLiteral("124"), QStringLiteral("125")};

TEST_F(SecondDriveTest, EverythingShownWrittenAndReportedBelongsToTheDriveConfiguredLast)
{
    // Two drives told apart by their settings.
    setDriveValue(QStringLiteral("QX1"), 120, 2200);
    setDriveValue(QStringLiteral("QX1"), 125, 2900);
    const QStringList qxSetup = driveSetup(QStringLiteral("QX1"), kQxNumbers);
    const QStringList rztSetup = driveSetup(QStringLiteral("RZT1"), kRztNumbers);
    ASSERT_NE(qxSetup, rztSetup);

    configure(kRZT1);
    window.smnuVSD_Click(2);
    EXPECT_EQ(setupTexts(), rztSetup);
    EXPECT_EQ(setupLabels(), kRztNumbers);
    window.smnuVSD_Click(1);
    const QString rztHeartbeat = ui().txtMaxSendT->text();
    // The first drive's motor ramps up while the monitor tab is shown.
    window.smnuVSD_Click(0);
    QTest::keyClick(ui().cmdSw, Qt::Key_Space);
    ui().knobSpeed->setValue(60);
    window.knobSpeed_UserChanged();
    window.knobSpeed_ChangeFinished();
    net.run(1500);
    ASSERT_GT(ui().txtSpeed->value(), 0.0);
    ASSERT_TRUE(context().bCharting);

    // A second director configures the QX drive in the same window.
    second->SendCommand(13, 28, kQX1);
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(setupLabels(), kQxNumbers);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(ui().txtSetupCp[size_t(row)]->text(), QStringLiteral("?")) << row;
        EXPECT_TRUE(window.isRowRed(row)) << row;
    }
    // The start sequence read the configuration tab and the heartbeat from QX1.
    for (int row = 5; row < 10; ++row)
        EXPECT_FALSE(window.isRowRed(row)) << row;
    EXPECT_FALSE(window.isMaxSendTimeRed());
    EXPECT_EQ(ui().txtMaxSendT->text(),
              window.FindConfigProperty(QStringLiteral("F:1/C:0:49"))->value());
    EXPECT_FALSE(ui().cmdSw->isOn()) << "QX1's motor was never started";

    // The first drive goes on ramping, but nothing of it reaches the window.
    window.smnuVSD_Click(0);
    net.run(3000);
    EXPECT_DOUBLE_EQ(ui().txtSpeed->value(), 0.0);
    EXPECT_FALSE(context().bCharting);
    EXPECT_EQ(ui().chartMonitor->slotCount(), 0);
    EXPECT_FALSE(ui().ledState[4]->isOn());
    EXPECT_EQ(ui().lblState[4]->text(), QStringLiteral("<< Details"));
    EXPECT_NE(drive(QStringLiteral("RZT1"), QStringLiteral("nvoOutputPcnt"))->value().toDouble(),
              0.0);

    // The setup tab reads QX1, and Apply writes QX1's own values under QX numbers.
    window.smnuVSD_Click(2);
    EXPECT_EQ(setupTexts(), qxSetup);
    QTest::keyClick(ui().txtSetupCp[0], Qt::Key_End);
    QTest::keyClicks(ui().txtSetupCp[0], QStringLiteral("1"));
    const int before = window.logModel()->rowCount();
    window.cmdSetupApply_Click();
    const QStringList written = LogRows(*window.logModel(), before);
    // Each row written, then read back.
    ASSERT_GE(written.size(), 22) << written.join(u'\n').toStdString();
    for (int row = 0; row < 5; ++row)
        EXPECT_TRUE(written[4 * row].contains(QStringLiteral(" LN_LEARN_CURRENT ") +
                                              kQxNumbers[row] + QStringLiteral(" <")))
            << written[4 * row].toStdString();
    net.run(200);
    EXPECT_EQ(driveValue(QStringLiteral("QX1"), 120), qxSetup[0] + u'1');
    EXPECT_EQ(driveSetup(QStringLiteral("RZT1"), kRztNumbers), rztSetup) << "RZT1 is untouched";
    if (fAma *dialog = fAma::loaded())
        dialog->close();

    // Back to the RZT drive: its numbers and its values again.
    configure(kRZT1);
    EXPECT_EQ(setupLabels(), kRztNumbers);
    EXPECT_EQ(setupTexts(), QStringList(5, QStringLiteral("?")));
    window.smnuVSD_Click(2);
    EXPECT_EQ(setupTexts(), rztSetup);
    EXPECT_EQ(ui().txtMaxSendT->text(), rztHeartbeat);
    // The monitor tab follows RZT1 again, the switch shows its motor running.
    window.smnuVSD_Click(0);
    net.run(500);
    EXPECT_TRUE(ui().cmdSw->isOn());
    EXPECT_GT(ui().txtSpeed->value(), 0.0);
}

TEST_F(SecondDriveTest, AConfigureDuringAReadOrAnApplyTakesNothingOfTheFirstDrive)
{
    setDriveValue(QStringLiteral("QX1"), 120, 2200);
    configure(kRZT1);
    const QStringList rztSetup = driveSetup(QStringLiteral("RZT1"), kRztNumbers);

    // The QX drive is configured while the setup tab's reads wait for their answers.
    Clock::current().callAfter(250, &window, [this] { second->SendCommand(13, 28, kQX1); });
    window.smnuVSD_Click(2);
    net.run(100);
    EXPECT_EQ(setupLabels(), kQxNumbers);
    for (int row = 0; row < 5; ++row) {
        const QString shown = ui().txtSetupCp[size_t(row)]->text();
        EXPECT_TRUE(shown == QStringLiteral("?") && window.isRowRed(row))
            << row << " " << shown.toStdString();
    }
    EXPECT_TRUE(context().bSetupDirty);
    window.smnuVSD_Click(2);
    EXPECT_EQ(setupTexts(), driveSetup(QStringLiteral("QX1"), kQxNumbers));

    // A Configure that arrives while another one reads its drive takes the window over.
    Clock::current().callAfter(150, &window, [this] { second->SendCommand(13, 28, kQX1); });
    configure(kRZT1);
    EXPECT_TRUE(context().bQXDrive);
    EXPECT_EQ(ui().lblManuf->text(), QStringLiteral("Brontell QX 100 / QX 300"));
    EXPECT_EQ(window.statusPanel(QStringLiteral("DEVICE"))->text(), kQX1);
    for (int row = 5; row < 10; ++row)
        EXPECT_EQ(ui().txtSetupCp[size_t(row)]->text(),
                  driveValue(QStringLiteral("QX1"),
                             QStringLiteral("302 303 341 342 803").split(u' ').at(row - 5).toInt()))
            << row;

    // Back on RZT1, an Apply of the configuration tab is overtaken by another Configure
    // in its pause: the rest of its rows and its store go nowhere.
    configure(kRZT1);
    window.smnuVSD_Click(1);
    QTest::keyClick(ui().txtSetupCp[7], Qt::Key_End);
    QTest::keyClicks(ui().txtSetupCp[7], QStringLiteral("7"));
    QTest::keyClick(ui().txtSetupCp[8], Qt::Key_End);
    QTest::keyClicks(ui().txtSetupCp[8], QStringLiteral("8"));
    const QString qxRamp = driveValue(QStringLiteral("QX1"), 342);
    const QString rztRampUp = ui().txtSetupCp[7]->text();
    const QString rztRampDown = driveValue(QStringLiteral("RZT1"), 207);
    Clock::current().callAfter(50, &window, [this] { second->SendCommand(13, 28, kQX1); });
    const int before = window.logModel()->rowCount();
    window.cmdCfgApply_Click();
    for (const QString &row : LogRows(*window.logModel(), before))
        EXPECT_FALSE(row.contains(u"StoreData")) << row.toStdString();
    EXPECT_TRUE(context().bQXDrive);
    // The row written before the pause went to RZT1, the one after it nowhere.
    EXPECT_EQ(driveValue(QStringLiteral("RZT1"), 206), rztRampUp);
    EXPECT_EQ(driveValue(QStringLiteral("RZT1"), 207), rztRampDown);
    EXPECT_EQ(driveValue(QStringLiteral("QX1"), 342), qxRamp);
    EXPECT_EQ(driveSetup(QStringLiteral("RZT1"), kRztNumbers), rztSetup);
}

} // namespace

namespace {

// The window with every notification of the server reaching it, and another program
// on the same drives.
class FollowingDriveTest : public SecondDriveTest
{
protected:
    void SetUp() override
    {
        SecondDriveTest::SetUp();
        QObject::connect(server.get(), &ObjectServer::inputWritten, &window,
                         &fMain::drosselOS_InputWritten);
    }
    void writeAsAnotherProgram(const QString &variable, const QString &text)
    {
        auto *host = dynamic_cast<LocalDriveHost *>(simDrivesOf(*server));
        ASSERT_NE(host, nullptr);
        const QString file = NetworkStore::fileFor(net.folder, QStringLiteral("Demo"));
        const qint64 id =
            NetworkStore::open(file)->findDevice(QStringLiteral("Drives/RZT1")).value_or(0);
        host->engine().write(file, id, variable, text,
                             {QStringLiteral("vsd-params"), QStringLiteral(":1.99")});
    }
    QString startStop() const
    {
        return drive(QStringLiteral("RZT1"), QStringLiteral("nviStartStop"))->value();
    }
    QString drivePanel() const { return window.statusPanel(QStringLiteral("DRIVE"))->text(); }
    void runMotor(double percent)
    {
        window.smnuVSD_Click(0);
        if (!ui().cmdSw->isOn())
            QTest::keyClick(ui().cmdSw, Qt::Key_Space);
        ui().knobSpeed->setValue(percent);
        window.knobSpeed_UserChanged();
        window.knobSpeed_ChangeFinished();
        net.run(3000);
    }
};

TEST_F(FollowingDriveTest, SwitchAndKnobFollowAResetAndAnotherProgramsInputs)
{
    configure(kRZT1);
    runMotor(49.5);
    ASSERT_TRUE(ui().cmdSw->isOn());
    ASSERT_GT(ui().txtSpeed->value(), 40.0);

    // A reset clears the drive's inputs: the window shows that, and On starts the motor.
    window.smnuManage_Click(2);
    net.run(100);
    EXPECT_FALSE(ui().cmdSw->isOn());
    EXPECT_DOUBLE_EQ(ui().knobSpeed->value(), 0.0);
    QTest::keyClick(ui().cmdSw, Qt::Key_Space);
    EXPECT_EQ(startStop(), QStringLiteral("ST_ON"));
    EXPECT_TRUE(ui().cmdSw->isOn());

    // Another program's inputs show as soon as they are written; its parameter write
    // leaves the row it changed unconfirmed.
    window.smnuVSD_Click(1);
    ASSERT_FALSE(window.isRowRed(6));
    writeAsAnotherProgram(QStringLiteral("nviRefPcnt"), QStringLiteral("30.0"));
    writeAsAnotherProgram(QStringLiteral("nviStartStop"), QStringLiteral("ST_OFF"));
    writeAsAnotherProgram(QStringLiteral("nviParamCmd"),
                          PresetWriteCommand(QStringLiteral("202"), QStringLiteral("456"),
                                             QStringLiteral("1 00:00:00:00")));
    net.run(100);
    EXPECT_DOUBLE_EQ(ui().knobSpeed->value(), 30.0);
    EXPECT_FALSE(ui().cmdSw->isOn());
    EXPECT_TRUE(window.isRowRed(6)) << "Maximum frequency (202) was written by another program";
    EXPECT_FALSE(window.isRowRed(5));
    // F5 reads the tab in front again.
    auto *readAgain = window.findChild<QAction *>(QStringLiteral("actReadTabAgain"));
    ASSERT_NE(readAgain, nullptr);
    EXPECT_EQ(readAgain->shortcut(), QKeySequence(Qt::Key_F5));
    readAgain->trigger();
    EXPECT_FALSE(window.isRowRed(6));
    EXPECT_EQ(ui().txtSetupCp[6]->text(), QStringLiteral("456"));

    // The window's own writes are no news to it.
    const int before = window.logModel()->rowCount();
    QTest::keyClick(ui().cmdSw, Qt::Key_Space);
    net.run(100);
    EXPECT_TRUE(ui().cmdSw->isOn());
    EXPECT_EQ(window.logModel()->rowCount(), before + 2);
}

TEST_F(FollowingDriveTest, ATripIsNamedOnEveryTabAndChartedAsADrop)
{
    configure(kRZT1);
    runMotor(51.5);
    ASSERT_GT(ui().txtSpeed->value(), 50.0);
    EXPECT_EQ(drivePanel(), QString());
    simFaultsOf(*server)->tripDrive(QStringLiteral("Drives/RZT1"), 8);
    net.run(3000);

    // The chart holds the speed until the drop and then lies flat at 0, with no ramp
    // drawn between the reports.
    const QList<QPointF> points = ui().chartMonitor->plottedPoints(0);
    qsizetype drop = -1;
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (points[i - 1].y() > 50.0 && points[i].y() == 0.0)
            drop = i;
    }
    ASSERT_GE(drop, 1) << points.size() << " points";
    EXPECT_DOUBLE_EQ(points[drop - 1].x(), points[drop].x()) << "a step, not a slope";
    for (qsizetype i = drop; i < points.size(); ++i)
        EXPECT_EQ(points[i].y(), 0.0) << i;

    // The trip is named while it lasts, on the configuration tab too, where monitoring
    // is off.
    window.smnuVSD_Click(1);
    net.run(1000);
    EXPECT_EQ(drivePanel(), QStringLiteral("Tripped: Over Current"));
    // The fault reset ends it.
    QTest::keyClick(ui().cmdReset, Qt::Key_Space);
    net.run(500);
    QTest::keyClick(ui().cmdReset, Qt::Key_Space);
    net.run(500);
    EXPECT_EQ(drivePanel(), QString());
    // A trip that comes while the configuration tab is in front shows at once.
    simFaultsOf(*server)->tripDrive(QStringLiteral("Drives/RZT1"), 8);
    net.run(500);
    EXPECT_EQ(drivePanel(), QStringLiteral("Tripped: Over Current"));
}

TEST_F(FollowingDriveTest, AWindowOpenedOnARunningMotorChartsItFromWhereItIs)
{
    drive(QStringLiteral("RZT1"), QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("40.0"));
    drive(QStringLiteral("RZT1"), QStringLiteral("nviStartStop"))
        ->setValue(QStringLiteral("ST_ON"));
    net.run(5000);
    configure(kRZT1);
    EXPECT_TRUE(ui().cmdSw->isOn());
    EXPECT_DOUBLE_EQ(ui().knobSpeed->value(), 40.0);
    window.smnuVSD_Click(0);
    net.run(100);
    const QList<QPointF> points = ui().chartMonitor->plottedPoints(0);
    ASSERT_FALSE(points.isEmpty()) << "the speed is charted before it changes";
    EXPECT_DOUBLE_EQ(points.first().y(), 40.0);
}

TEST_F(FollowingDriveTest, MovingOffARunningMotorSaysSoAndClearsTheWriteBoxes)
{
    configure(kRZT1);
    runMotor(20.0);
    window.smnuVSD_Click(1);
    QTest::keyClicks(ui().txtWParamInx, QStringLiteral("202"));
    QTest::keyClicks(ui().txtWParamVal, QStringLiteral("1"));
    const int before = window.logModel()->rowCount();
    second->SendCommand(13, 28, kQX1);
    const QStringList rows = LogRows(*window.logModel(), before);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first(), QStringLiteral("ERR This window no longer serves ") + kRZT1 +
                                QStringLiteral("; its motor keeps running."));
    EXPECT_TRUE(ui().txtWParamInx->text().isEmpty());
    EXPECT_TRUE(ui().txtWParamVal->text().isEmpty());
    // A stopped motor is left without a word.
    const int after = window.logModel()->rowCount();
    api->SendCommand(13, 28, kRZT1);
    for (const QString &row : LogRows(*window.logModel(), after))
        EXPECT_FALSE(row.contains(QStringLiteral("keeps running"))) << row.toStdString();
}

} // namespace
