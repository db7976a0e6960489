// The fault sweep: every road of the plug-in, with each platform call on it made to
// fail in turn by the simulated network's fault injection. For each case the plug-in
// runs in process on the virtual clock, the road is taken once with the fault armed
// and what the operator or director sees is compared with the road's own failure
// handling; then the fault is cleared and the same road, and a Configure after it,
// must work again in the same window.

#include "TestSupport.h"

#include "ActivityLogModel.h"
#include "CommandRegistration.h"
#include "CommandRouting.h"
#include "CommandTable.h"
#include "LedSwitch.h"
#include "NetDbTool.h"
#include "NetsimFixture.h"
#include "NetworkStore.h"
#include "ObjectPath.h"
#include "PlatformError.h"
#include "PlugInState.h"
#include "PlugInWindows.h"
#include "Prompt.h"
#include "SimFaults.h"
#include "SqliteDb.h"
#include "TarvosPlugInAPI.h"
#include "UiTestSupport.h"
#include "WalkDir.h"
#include "WrapCheckBox.h"
#include "fMain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using Call = SimFaults::Call;
using Fault = SimFaults::DriveFault;

const QString kRZT1 = QStringLiteral("Demo/System/Drives/RZT1/VSD");
const QString kQX1 = QStringLiteral("Demo/System/Drives/QX1/VSD");
constexpr qint32 kNumber = 4711;
const QString kInjected = QStringLiteral("Injected failure");
const QString kTitle = QStringLiteral("Variable Speed Drive plug-in");
const QString kAdding = QStringLiteral("Adding command Configure for Fendix Object objects...");
const QString kNoXif = QStringLiteral("Error adding command Configure for Fendix Object objects. "
                                      "Failed to find add/find XIF file.");
// The six drive models of the command table.
constexpr int kModels = 6;

// The plug-in's windows as the program has them, with the progress window's status
// line and its XIF dialog recorded (the dialog is cancelled).
class SweepWindows final : public PlugInWindows, public RegistrationProgress
{
public:
    explicit SweepWindows(fMain &window)
        : m_window(window)
    {
    }
    QWidget &driveWindow() override { return m_window; }
    ObjectServer &objectServer() override { return *m_window.drosselOS(); }
    bool isDriveWindowShown() const override { return m_window.isVisible(); }
    void showProgress() override { progressShown = true; }
    void setProgressStatus(const QString &) override {}
    void closeProgress() override { progressShown = false; }
    void releaseDriveObjects() override { m_window.driveContext().releaseObjects(); }
    void unloadWindows() override {}
    void setStatus(const QString &text) override { statuses.append(text); }
    QString DlgXIF(const QString &) override
    {
        ++xifDialogs;
        return QString();
    }

    QStringList statuses;
    int xifDialogs = 0;
    bool progressShown = false;

private:
    fMain &m_window;
};

// Stands in for the converter: writes the XFB that the real one would.
class SweepConverter final : public ConverterLauncher
{
public:
    bool start(const QString &, const QStringList &arguments) override
    {
        QFile xfb(arguments.value(1));
        if (xfb.open(QIODevice::WriteOnly))
            xfb.write("XFB");
        return true;
    }
    void waitForEnd() override {}
};

// One plug-in in this process, wired as the program wires it: the drive window with
// its own simulated object server on the demo network (whose import folder is a copy
// of the drive models' XIF files), routing, and the register command. A second
// network "Net" has no templates yet.
class SweepPlugIn
{
public:
    SweepPlugIn()
        : net(QStringLiteral("fault-sweep"))
        , importFolder(QDir(net.folder).filePath(QStringLiteral("import")))
    {
        QDir().mkpath(importFolder);
        const QDir source(QStringLiteral(VSD_XIF_DIR));
        for (const QString &name : source.entryList({QStringLiteral("*.XIF")}, QDir::Files))
            QFile::copy(source.filePath(name), QDir(importFolder).filePath(name));
        QString output;
        QTextStream out(&output);
        EXPECT_EQ(
            runNetDbTool({QStringLiteral("--dir"), net.folder, QStringLiteral("set-import-folder"),
                          QStringLiteral("Demo"), importFolder},
                         out, out),
            0)
            << output.toStdString();
        NetworkStore::create(net.folder, QStringLiteral("Net"))->setImportFolder(importFolder);

        PlugInState::process() = PlugInState();
        ObjectPathParts::process() = ObjectPathParts();
        window = std::make_unique<fMain>();
        SimServerOptions options;
        options.networksFolder = net.folder;
        window->setDrosselOS(createSimulatedObjectServer(options).release());
        faults = simFaultsOf(*window->drosselOS());
        windows = std::make_unique<SweepWindows>(*window);

        PlugInCalls calls;
        calls.splitObjectPath = [](const QString &name) { SplitObjectPath(name); };
        calls.resolveObject = [](qint16 objectClassId) { return ResolveObject(objectClassId); };
        calls.routeCommand = [this](qint16 slot, const Ref<PlatformObject> &object) {
            RouteCommand(slot, object, window.get());
        };
        calls.registerCommands = [this] {
            RegistrationSite site;
            site.objectServer = window->drosselOS();
            site.system = PlugInState::process().oSystem;
            site.progress = windows.get();
            site.converter = &converter;
            site.processEvents = [] {};
            RegisterCommands(site, templateImport);
        };
        calls.processEvents = [] {};
        plugInClass.emplace(PlugInState::process(), *windows, calls);
        api.emplace(*plugInClass);
    }
    ~SweepPlugIn()
    {
        api.reset();
        plugInClass.reset();
        window.reset();
        PlugInState::process() = PlugInState();
    }

    const fMain::Controls &ui() const { return window->controls(); }
    DriveContext &context() { return window->driveContext(); }
    QString panel(const QString &key) const { return window->statusPanel(key)->text(); }
    int logRows() const { return window->logModel()->rowCount(); }
    QStringList log(int from) const { return LogRows(*window->logModel(), from); }

    void openDemo() { api->setNetworkName(QStringLiteral("Demo")); }
    void configure(const QString &path = kRZT1) { api->SendCommand(13, 28, path); }
    void registerCommands() { api->SendCommand(50, 28, QStringLiteral("x")); }
    int registeredApps(const QString &network) const
    {
        QString output;
        QTextStream out(&output);
        runNetDbTool({QStringLiteral("--dir"), net.folder, QStringLiteral("registered"), network},
                     out, out);
        return int(output.count(QStringLiteral("Quorvex.TarvosPlugInAPI")));
    }
    int templates(const QString &network) const
    {
        auto store = NetworkStore::open(NetworkStore::fileFor(net.folder, network));
        Query query(store->db(), "SELECT count(*) FROM templates");
        return query.next() ? int(query.integer(0)) : -1;
    }

    NetsimFixture net;
    QString importFolder;
    ScriptedPrompt prompt;
    SweepConverter converter;
    TemplateImport templateImport;
    std::unique_ptr<fMain> window;
    SimFaults *faults = nullptr;
    std::unique_ptr<SweepWindows> windows;
    std::optional<PlugInClass> plugInClass;
    std::optional<TarvosPlugInAPI> api;
};

// What one run of a road left for the operator and the director to see.
struct Seen
{
    QString directorError; // "<number> <description>", empty when none was raised
    QStringList boxes;     // "<title>: <text>" of each message box
    QStringList rows;      // log rows written by the road
    QStringList statuses;  // the register command's status lines
    int xifDialogs = 0;
};

// The operator's or director's action that takes a road.
enum class Road {
    NetworkOpen,
    Resolution,
    BlockCommand,
    Binding,
    ParameterRead,
    ParameterWrite,
    Store,
    Heartbeat,
    HeartbeatRead,
    HeartbeatQX,
    StatusUpdates,
    MonitoringOn,
    MonitoringOff,
    OptionalChannel,
    DeviceTest,
    ManageOnline,
    ManageReset,
    CommandRegistration,
    TemplateImport,
};

const char *roadName(Road road)
{
    switch (road) {
    case Road::NetworkOpen:
        return "network open";
    case Road::Resolution:
        return "resolution";
    case Road::BlockCommand:
        return "functional-block command";
    case Road::Binding:
        return "binding";
    case Road::ParameterRead:
        return "parameter read";
    case Road::ParameterWrite:
        return "parameter write";
    case Road::Store:
        return "store";
    case Road::Heartbeat:
        return "heartbeat write";
    case Road::HeartbeatRead:
        return "heartbeat read";
    case Road::HeartbeatQX:
        return "heartbeat (QX locator)";
    case Road::StatusUpdates:
        return "status updates";
    case Road::MonitoringOn:
        return "monitoring on";
    case Road::MonitoringOff:
        return "monitoring off";
    case Road::OptionalChannel:
        return "optional channel";
    case Road::DeviceTest:
        return "device test";
    case Road::ManageOnline:
        return "manage online";
    case Road::ManageReset:
        return "manage reset";
    case Road::CommandRegistration:
        return "command registration";
    case Road::TemplateImport:
        return "template import";
    }
    return "?";
}

// Brings the plug-in to where the road starts: nothing open for the network road,
// the demo network open for resolution and registration, "Net" open for the template
// import, a configured RZT1 (or QX1) for the window's roads.
void prepare(SweepPlugIn &p, Road road)
{
    switch (road) {
    case Road::NetworkOpen:
        return;
    case Road::Resolution:
    case Road::BlockCommand:
    case Road::Binding:
    case Road::CommandRegistration:
        p.openDemo();
        return;
    case Road::TemplateImport:
        p.api->setNetworkName(QStringLiteral("Net"));
        return;
    case Road::HeartbeatQX:
        p.openDemo();
        p.configure(kQX1);
        break;
    default:
        p.openDemo();
        p.configure();
        break;
    }
    if (road == Road::MonitoringOff)
        p.window->setMonitorEnabled(true);
    if (road == Road::OptionalChannel)
        p.ui().cmbSelMonitor->setCurrentIndex(1);
    p.net.run(200);
}

void typeHeartbeat(SweepPlugIn &p)
{
    p.ui().txtMaxSendT->setFocus();
    // A time the drive takes: below 100 ms the window refuses it itself.
    p.ui().txtMaxSendT->selectAll();
    QTest::keyClicks(p.ui().txtMaxSendT, QStringLiteral("0 0:0:2:0"));
}

// Takes the road once, recording what it showed.
Seen take(SweepPlugIn &p, Road road)
{
    const int rowsBefore = p.logRows();
    const qsizetype boxesBefore = p.prompt.messages.size();
    p.windows->statuses.clear();
    p.windows->xifDialogs = 0;
    Seen seen;
    try {
        switch (road) {
        case Road::NetworkOpen:
            p.openDemo();
            break;
        case Road::Resolution:
        case Road::BlockCommand:
        case Road::Binding:
            p.configure();
            break;
        case Road::ParameterRead:
            p.ui().txtRParamInx->setText(QStringLiteral("102"));
            p.window->cmdRead_Click();
            break;
        case Road::ParameterWrite:
        case Road::Store:
            p.ui().chkStore->setChecked(road == Road::Store);
            p.ui().txtWParamInx->setText(QStringLiteral("202"));
            p.ui().txtWParamVal->setText(QStringLiteral("448"));
            p.window->CmdWrite_Click();
            break;
        case Road::Heartbeat:
        case Road::HeartbeatQX:
            typeHeartbeat(p);
            p.window->cmdCfgApply_Click();
            break;
        case Road::HeartbeatRead:
            typeHeartbeat(p);
            // Only the heartbeat is to be read again, not the tab's rows.
            p.context().bConfigDirty = false;
            p.window->cmdCancel_Click();
            break;
        case Road::StatusUpdates:
            p.window->setMonitorEnabled(true);
            p.net.run(200);
            break;
        case Road::MonitoringOn:
            p.window->setMonitorEnabled(true);
            break;
        case Road::MonitoringOff:
            p.window->setMonitorEnabled(false);
            break;
        case Road::OptionalChannel:
            p.ui().cmbSelMonitor->setCurrentIndex(p.ui().cmbSelMonitor->currentIndex() == 2 ? 1
                                                                                            : 2);
            break;
        case Road::DeviceTest:
            p.window->smnuDevice_Click(0);
            break;
        case Road::ManageOnline:
            p.window->smnuManage_Click(0);
            break;
        case Road::ManageReset:
            p.window->smnuManage_Click(2);
            break;
        case Road::CommandRegistration:
        case Road::TemplateImport:
            p.registerCommands();
            break;
        }
    } catch (const PlatformError &error) {
        seen.directorError = QString::number(error.number()) + u' ' + error.description();
    }
    for (qsizetype i = boxesBefore; i < p.prompt.messages.size(); ++i)
        seen.boxes.append(p.prompt.messages[i].title + QStringLiteral(": ") +
                          p.prompt.messages[i].text);
    seen.rows = p.log(rowsBefore);
    seen.statuses = p.windows->statuses;
    seen.xifDialogs = p.windows->xifDialogs;
    return seen;
}

// The road worked: what a run without faults shows.
void expectWorks(SweepPlugIn &p, Road road, const Seen &seen)
{
    EXPECT_EQ(seen.directorError, QString());
    EXPECT_EQ(seen.boxes, QStringList());
    for (const QString &row : seen.rows)
        EXPECT_FALSE(row.startsWith(QStringLiteral("ERR "))) << row.toStdString();
    switch (road) {
    case Road::NetworkOpen:
        EXPECT_EQ(p.api->networkName(), QStringLiteral("Demo"));
        break;
    case Road::Resolution:
    case Road::BlockCommand:
    case Road::Binding:
        EXPECT_TRUE(p.context().bDriveReady);
        EXPECT_TRUE(p.context().bOnline);
        EXPECT_NE(p.context().oNviParamCmd, nullptr);
        break;
    case Road::ParameterRead:
        EXPECT_EQ(p.ui().txtRParamVal->text(), QStringLiteral("750"));
        break;
    case Road::ParameterWrite:
    case Road::Store:
        // The write and its read-back, then the store.
        EXPECT_EQ(seen.rows.size(), road == Road::Store ? 6 : 4)
            << seen.rows.join(u'\n').toStdString();
        break;
    case Road::Heartbeat:
    case Road::HeartbeatRead:
    case Road::HeartbeatQX:
        EXPECT_FALSE(p.window->isMaxSendTimeRed());
        break;
    case Road::StatusUpdates:
    case Road::MonitoringOn:
        EXPECT_TRUE(p.context().bMonitorEnabled);
        break;
    case Road::MonitoringOff:
        EXPECT_FALSE(p.context().bMonitorEnabled);
        break;
    case Road::OptionalChannel:
        EXPECT_EQ(p.context().iOptChannel, p.ui().cmbSelMonitor->currentIndex());
        ASSERT_NE(p.context().oNvoOptional, nullptr);
        EXPECT_EQ(p.context().oNvoOptional->updateTag(), 650);
        break;
    case Road::DeviceTest:
    case Road::ManageOnline:
    case Road::ManageReset:
        ASSERT_FALSE(seen.rows.isEmpty());
        EXPECT_TRUE(seen.rows.last().startsWith(QStringLiteral("OK ")));
        break;
    case Road::CommandRegistration:
    case Road::TemplateImport:
        EXPECT_EQ(seen.statuses, QStringList(kModels, kAdding));
        EXPECT_EQ(p.registeredApps(road == Road::TemplateImport ? QStringLiteral("Net")
                                                                : QStringLiteral("Demo")),
                  kModels);
        break;
    }
}

// One case of the sweep: a road, the call made to fail on it (on a device path, or on
// the empty path for calls of the server and the system), and what the road's failure
// handling shows for it.
struct SweepCase
{
    Road road;
    const char *call; // the call as the fault table names it
    std::function<void(SimFaults &)> arm;
    Seen expected;
    // Further state the failure handling leaves (flags, panels, stores).
    std::function<void(SweepPlugIn &)> check = {};
    // How the operator answers the boxes (the default button when none is given).
    QList<Prompt::Answer> answers = {};
};

// Fails `call` after `skip` such calls went through, `times` times (-1: until cleared).
std::function<void(SimFaults &)> failing(const QString &path, Call call, int skip = 0,
                                         int times = -1)
{
    return [=](SimFaults &faults) {
        faults.failCallAfter(path, call, skip, kNumber, kInjected, times);
    };
}

std::function<void(SimFaults &)> driveFault(Fault fault)
{
    return [=](SimFaults &faults) { faults.setDriveFault(QStringLiteral("Drives/RZT1"), fault); };
}

const QString kDevice = QStringLiteral("Drives/RZT1");
const QString kQXDevice = QStringLiteral("Drives/QX1");
const QString kServer; // calls of the server, its networks, systems and templates

QString box(const QString &title, const QString &text)
{
    return title + QStringLiteral(": ") + text;
}
QString err(const QString &text = kInjected)
{
    return QStringLiteral("ERR ") + text;
}
// A request row; compared by its start, since it carries a time stamp.
QString req(const QString &text)
{
    return QStringLiteral("REQ ") + text;
}

const QString kRecall102 = QStringLiteral("REQ 102 = LN_RECALL 102 <0 0 0 0>");

// The rows of loading the configuration tab of an RZT drive: each row's request and
// `answer`, then the heartbeat's.
QStringList configTabRows(const QString &answer, const QString &heartbeat)
{
    QStringList rows;
    for (const char *row : {"Minimum Frequency (0.1 Hz) = LN_RECALL 201 <0 0 0 0>",
                            "Maximum Frequency (0.1 Hz) = LN_RECALL 202 <0 0 0 0>",
                            "Ramp Up Time (sec) = LN_RECALL 206 <0 0 0 0>",
                            "Ramp Down Time (sec) = LN_RECALL 207 <0 0 0 0>",
                            "Maximum Receive Time (sec) = LN_RECALL 803 <0 0 0 0>"})
        rows << QStringLiteral("REQ ") + QLatin1String(row) << answer;
    rows << QStringLiteral("REQ Read SCPTmaxSndT") << heartbeat;
    return rows;
}

const QString kNetworkError = QStringLiteral("20006 Cannot open the network Demo");
const QString kNotFound = QStringLiteral("20005 Object not found");

std::vector<SweepCase> sweepCases()
{
    const Seen networkFails{kNetworkError, {}, {}, {}, 0};
    const Seen notFound{kNotFound, {}, {}, {}, 0};
    const Seen titledBox{{}, {box(kTitle, kInjected)}, {}, {}, 0};
    const Seen errRow{{}, {}, {err()}, {}, 0};
    auto networkClosed = [](SweepPlugIn &p) {
        EXPECT_EQ(p.api->networkName(), QString());
        EXPECT_FALSE(PlugInState::process().bNetworkOpen);
    };
    auto notReady = [](SweepPlugIn &p) {
        EXPECT_FALSE(p.context().bDriveReady);
        EXPECT_EQ(p.panel(QStringLiteral("DEVICE")), QString());
    };
    auto heartbeatRed = [](SweepPlugIn &p) { EXPECT_TRUE(p.window->isMaxSendTimeRed()); };
    auto monitoring = [](bool on) {
        return [on](SweepPlugIn &p) {
            EXPECT_EQ(p.context().bMonitorEnabled, on);
            EXPECT_EQ(p.context().bLastMonitorRequest, on);
            EXPECT_FALSE(PlugInState::process().oSystem->groupingFlag());
            // Monitoring left off reports nothing: no variable keeps a tag that a half
            // done switch-on gave it. (The status word, alarms and warnings report on
            // every tab, for the status bar.)
            if (!on) {
                const DriveContext &d = p.context();
                for (const Ref<NetworkVariable> &word :
                     {d.oNvoOutputPcnt, d.oNvoStatusword, d.oNvoWarning2, d.oNvoDigitlInput})
                    EXPECT_EQ(word->updateTag(), 0) << word->name().toStdString();
            }
        };
    };
    auto stateKept = [](SweepPlugIn &p) {
        EXPECT_EQ(p.panel(QStringLiteral("STATE")), QStringLiteral("Cnfg Online "));
    };
    auto nothingRegistered = [](SweepPlugIn &p) {
        EXPECT_EQ(p.registeredApps(QStringLiteral("Demo")), 0);
    };
    auto noTemplateLeft = [](SweepPlugIn &p) {
        EXPECT_EQ(p.templates(QStringLiteral("Net")), 0);
        EXPECT_EQ(p.registeredApps(QStringLiteral("Net")), 0);
    };
    const QStringList noXif(kModels, kNoXif);
    // A register command that registered nothing says so to its director.
    const QString nothingRegisteredError =
        QStringLiteral("20006 No command could be registered. Failed to find add/find XIF file.");

    return {
        // Network open: the director gets 20006 and the name reads empty.
        {Road::NetworkOpen, "ServerOpen", failing(kServer, Call::ServerOpen), networkFails,
         networkClosed},
        {Road::NetworkOpen, "NetworkLookup", failing(kServer, Call::NetworkLookup), networkFails,
         networkClosed},
        {Road::NetworkOpen, "NetworkOpen", failing(kServer, Call::NetworkOpen), networkFails,
         networkClosed},
        {Road::NetworkOpen, "SystemLookup", failing(kServer, Call::SystemLookup), networkFails,
         networkClosed},
        {Road::NetworkOpen, "SystemOpen", failing(kServer, Call::SystemOpen), networkFails,
         networkClosed},
        {Road::NetworkOpen, "SystemSetting", failing(kServer, Call::SystemSetting), networkFails,
         networkClosed},

        // Resolution: the object is not found; nothing shows in the window.
        {Road::Resolution, "SubsystemLookup", failing(kServer, Call::SubsystemLookup), notFound,
         notReady},
        {Road::Resolution, "DeviceLookup", failing(kServer, Call::DeviceLookup), notFound,
         notReady},
        {Road::Resolution, "Lookup (block)", failing(kDevice, Call::Lookup), notFound, notReady},

        // The functional-block command: a box with the application title for the
        // steps that reach it, the failure's text in the STATE panel for the state
        // read, nothing for the option records.
        {Road::BlockCommand, "SystemSetting (mode)", failing(kServer, Call::SystemSetting),
         titledBox, [](SweepPlugIn &p) { EXPECT_FALSE(p.context().bDriveReady); }},
        {Road::BlockCommand, "Commissioned", failing(kDevice, Call::Commissioned), titledBox,
         [](SweepPlugIn &p) { EXPECT_FALSE(p.context().bDriveReady); }},
        {Road::BlockCommand,
         "StateRead",
         failing(kDevice, Call::StateRead),
         {},
         [](SweepPlugIn &p) {
             EXPECT_EQ(p.panel(QStringLiteral("STATE")), kInjected + u' ');
             EXPECT_FALSE(p.context().bOnline);
             EXPECT_FALSE(p.ui().cmdSw->isEnabled());
             EXPECT_TRUE(p.context().bDriveReady);
         }},
        {Road::BlockCommand,
         "Records",
         failing(kDevice, Call::Records),
         {{}, {}, configTabRows(QStringLiteral("OK OK"), QStringLiteral("OK OK")), {}, 0},
         [](SweepPlugIn &p) { EXPECT_TRUE(p.context().bDriveReady); }},

        // Binding: the "SetBrontellNvs" box; the start sequence skips the
        // configuration tab, and when the tab comes forward its rows fail on the empty
        // handle, each with its own error row (the heartbeat's lookup meets the fault).
        {Road::Binding,
         "Lookup (variables)",
         failing(kDevice, Call::Lookup, 1),
         {{},
          {box(QStringLiteral("SetBrontellNvs"), kInjected)},
          configTabRows(err(QStringLiteral("Object variable not set: nviParamCmd is not bound")),
                        QString())
                  .mid(0, 10)
              << err(),
          {},
          0},
         [](SweepPlugIn &p) {
             EXPECT_TRUE(p.context().bDriveReady);
             EXPECT_EQ(p.context().oNviParamCmd, nullptr);
         }},

        // Parameter read: an error row and "?"; no answer is no error.
        {Road::ParameterRead,
         "ValueWrite (command)",
         failing(kDevice, Call::ValueWrite),
         {{}, {}, {kRecall102, err()}, {}, 0},
         [](SweepPlugIn &p) { EXPECT_EQ(p.ui().txtRParamVal->text(), QStringLiteral("?")); }},
        {Road::ParameterRead,
         "ValueRead (answer)",
         failing(kDevice, Call::ValueRead),
         {{}, {}, {kRecall102, QStringLiteral("OK OK"), err()}, {}, 0},
         [](SweepPlugIn &p) { EXPECT_EQ(p.ui().txtRParamVal->text(), QStringLiteral("?")); }},
        {Road::ParameterRead,
         "drive: NoAnswer",
         driveFault(Fault::NoAnswer),
         {{}, {}, {kRecall102, QStringLiteral("OK OK")}, {}, 0},
         [](SweepPlugIn &p) { EXPECT_EQ(p.ui().txtRParamVal->text(), QString()); }},
        {Road::ParameterRead,
         "drive: WrongIndex",
         driveFault(Fault::WrongIndex),
         {{}, {}, {kRecall102, QStringLiteral("OK OK")}, {}, 0},
         [](SweepPlugIn &p) { EXPECT_EQ(p.ui().txtRParamVal->text(), QString()); }},
        {Road::ParameterRead,
         "drive: Garbage",
         driveFault(Fault::Garbage),
         {{},
          {},
          {kRecall102, QStringLiteral("OK OK"), err(QStringLiteral("Type mismatch*"))},
          {},
          0},
         [](SweepPlugIn &p) { EXPECT_EQ(p.ui().txtRParamVal->text(), QStringLiteral("?")); }},

        // Parameter write and store: an error row, and the store is not claimed.
        {Road::ParameterWrite,
         "ValueWrite",
         failing(kDevice, Call::ValueWrite),
         {{},
          {box(kTitle, QStringLiteral("Unable to Write Parameter"))},
          {req(QStringLiteral("LN_LEARN_CURRENT 202")), err()},
          {},
          0},
         [](SweepPlugIn &p) { EXPECT_NE(p.ui().txtWParamVal->text(), QString()); }},
        {Road::Store,
         "ValueWrite (store)",
         failing(kDevice, Call::ValueWrite, 2),
         {{},
          {},
          {req(QStringLiteral("LN_LEARN_CURRENT 202")), QStringLiteral("OK *"),
           req(QStringLiteral("202 = LN_RECALL 202")), QStringLiteral("OK *"),
           req(QStringLiteral("StoreData = LN_LEARN_CURRENT 971")), err()},
          {},
          0}},

        // Heartbeat: an error row, the box stays red; on a QX drive the locator asks
        // Abort, Retry or Ignore (answered Abort).
        {Road::Heartbeat, "Lookup (property)", failing(kDevice, Call::Lookup), errRow,
         heartbeatRed},
        {Road::Heartbeat,
         "ValueWrite (property)",
         failing(kDevice, Call::ValueWrite),
         {{}, {}, {req(QStringLiteral("Write SCPTmaxSndT")), err()}, {}, 0},
         heartbeatRed},
        {Road::HeartbeatRead, "Lookup (property)", failing(kDevice, Call::Lookup), errRow,
         heartbeatRed},
        {Road::HeartbeatQX,
         "Lookup (locator)",
         failing(kQXDevice, Call::Lookup),
         {{},
          {box(kTitle, kInjected + u' ' + QString::number(kNumber))},
          {req(QStringLiteral("Write SCPTmaxSndT")), err(QStringLiteral("*"))},
          {},
          0},
         heartbeatRed},
        {Road::HeartbeatQX,
         "Lookup (locator, once), Retry",
         failing(kQXDevice, Call::Lookup, 0, 1),
         {{},
          {box(kTitle, kInjected + u' ' + QString::number(kNumber))},
          {req(QStringLiteral("Write SCPTmaxSndT")), QStringLiteral("OK OK")},
          {},
          0},
         [](SweepPlugIn &p) { EXPECT_FALSE(p.window->isMaxSendTimeRed()); },
         {Prompt::Answer::Retry}},

        // Status updates: the start values read when monitoring starts ("InitNvis");
        // monitoring stays on.
        {Road::StatusUpdates,
         "ValueRead (start values)",
         failing(kDevice, Call::ValueRead),
         {{}, {box(QStringLiteral("InitNvis"), kInjected)}, {}, {}, 0},
         monitoring(true)},

        // Monitoring on and off: a box with the application title; both flags stay,
        // and the system's group is closed again.
        {Road::MonitoringOn, "UpdateTag", failing(kDevice, Call::UpdateTag), titledBox,
         monitoring(false)},
        {Road::MonitoringOn, "UpdateTag (last variable, once)",
         failing(kDevice, Call::UpdateTag, 6, 1), titledBox, monitoring(false)},
        {Road::MonitoringOn, "SystemSetting (grouping)", failing(kServer, Call::SystemSetting),
         titledBox, monitoring(false)},
        {Road::MonitoringOff, "UpdateTag", failing(kDevice, Call::UpdateTag), titledBox,
         monitoring(true)},
        // Another optional channel: the old variable cannot be untagged, so the choice
        // is not taken up and an error row says why.
        {Road::OptionalChannel, "UpdateTag", failing(kDevice, Call::UpdateTag), errRow,
         [](SweepPlugIn &p) {
             EXPECT_EQ(p.context().iOptChannel, 1);
             ASSERT_NE(p.context().oNvoOptional, nullptr);
             EXPECT_EQ(p.context().oNvoOptional->updateTag(), 650);
         }},

        // Device test and Manage: an error row; the STATE panel keeps its text.
        {Road::DeviceTest,
         "Test",
         failing(kDevice, Call::Test),
         {{}, {}, {req(QStringLiteral("Test Device")), err()}, {}, 0},
         stateKept},
        {Road::ManageOnline,
         "StateWrite",
         failing(kDevice, Call::StateWrite),
         {{}, {}, {req(QStringLiteral("Online")), err()}, {}, 0},
         stateKept},
        {Road::ManageOnline,
         "StateRead (refresh)",
         failing(kDevice, Call::StateRead),
         {{}, {}, {req(QStringLiteral("Online")), QStringLiteral("OK OK")}, {}, 0},
         [](SweepPlugIn &p) {
             EXPECT_EQ(p.panel(QStringLiteral("STATE")), kInjected + u' ');
             EXPECT_FALSE(p.context().bOnline);
         }},
        {Road::ManageReset,
         "Reset",
         failing(kDevice, Call::Reset),
         {{}, {}, {req(QStringLiteral("Reset")), err()}, {}, 0},
         stateKept},

        // Command registration: a failed add shows its two boxes per entry; a failed
        // template lookup, add and import ends each entry with its reason.
        {Road::CommandRegistration, "ComponentApps", failing(kServer, Call::ComponentApps),
         [] {
             Seen seen;
             for (int i = 0; i < kModels; ++i)
                 seen.boxes << box(kTitle, QStringLiteral("error"))
                            << box(kTitle, QString::number(kNumber) + kInjected);
             seen.statuses = QStringList(kModels, kAdding);
             return seen;
         }(),
         nothingRegistered},
        {Road::CommandRegistration,
         "Templates",
         failing(kServer, Call::Templates),
         {nothingRegisteredError, {}, {}, noXif, 0},
         nothingRegistered},

        // Template import on a network without templates: nothing is left behind.
        {Road::TemplateImport,
         "TemplateImport",
         failing(kServer, Call::TemplateImport),
         {nothingRegisteredError, {}, {}, noXif, 0},
         noTemplateLeft},
        {Road::TemplateImport,
         "Templates (add)",
         failing(kServer, Call::Templates),
         {nothingRegisteredError, {}, {}, noXif, 0},
         noTemplateLeft},
        // Without the import folder: the import's box for each entry.
        {Road::TemplateImport,
         "SystemSetting (import folder)",
         failing(kServer, Call::SystemSetting),
         {nothingRegisteredError, QStringList(kModels, box(kTitle, kInjected)), {}, noXif, 0},
         noTemplateLeft},
    };
}

// A row that ends in "*" matches any row with that start; request rows match by start
// since they carry a time stamp.
bool rowMatches(const QString &seen, const QString &expected)
{
    if (expected.endsWith(u'*'))
        return seen.startsWith(expected.chopped(1));
    if (expected.startsWith(QStringLiteral("REQ ")))
        return seen == expected || seen.startsWith(expected + u' ');
    return seen == expected;
}

void expectSeen(const Seen &seen, const Seen &expected)
{
    EXPECT_EQ(seen.directorError, expected.directorError);
    EXPECT_EQ(seen.boxes, expected.boxes);
    EXPECT_EQ(seen.rows.size(), expected.rows.size()) << seen.rows.join(u'\n').toStdString();
    for (qsizetype i = 0; i < qMin(seen.rows.size(), expected.rows.size()); ++i)
        EXPECT_TRUE(rowMatches(seen.rows[i], expected.rows[i]))
            << seen.rows[i].toStdString() << " is not " << expected.rows[i].toStdString();
    EXPECT_EQ(seen.statuses, expected.statuses);
    EXPECT_EQ(seen.xifDialogs, expected.xifDialogs);
}

TEST(FaultSweep, EveryRoadSurvivesEachFailingCallShowsItsFailureHandlingAndWorksAgain)
{
    int injected = 0;
    int survived = 0;
    const ::testing::TestResult &result =
        *::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (const SweepCase &c : sweepCases()) {
        SCOPED_TRACE(std::string(roadName(c.road)) + ", failing " + c.call);
        const int partsBefore = result.total_part_count();
        SweepPlugIn p;
        ASSERT_NE(p.faults, nullptr);
        prepare(p, c.road);
        ASSERT_TRUE(p.prompt.messages.isEmpty()) << "the road's start showed a box";

        c.arm(*p.faults);
        for (Prompt::Answer answer : c.answers)
            p.prompt.queueAnswer(answer);
        ++injected;
        const Seen seen = take(p, c.road);
        expectSeen(seen, c.expected);
        if (c.check)
            c.check(p);
        EXPECT_FALSE(p.windows->progressShown) << "the progress window stayed open";
        EXPECT_EQ(p.prompt.busyDepth, 0) << "the busy pointer stayed on";

        // Cleared, the same road works in the same window, and so does the next
        // Configure on the demo network.
        p.faults->clear();
        if (c.road == Road::MonitoringOff || c.road == Road::StatusUpdates)
            p.window->setMonitorEnabled(c.road == Road::MonitoringOff);
        expectWorks(p, c.road, take(p, c.road));
        p.openDemo();
        expectWorks(p, Road::BlockCommand, take(p, Road::BlockCommand));
        if (result.total_part_count() == partsBefore)
            ++survived;
    }
    std::printf("fault sweep: %d faults injected, %d survived with the expected handling\n",
                injected, survived);
    EXPECT_EQ(survived, injected);
}

} // namespace
