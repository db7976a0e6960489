#pragma once

#include "CommandRouting.h"
#include "ConfirmedBoxes.h"
#include "DriveContext.h"
#include "DriveWindowLayout.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class ActivityLogModel;
struct DriveStartValues;
class CircularLed;
class KeyedListModel;
class LedSwitch;
class ObjectServer;
struct InputWrite;
class ParameterExchange;
class QAction;
class QColor;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class RotaryKnob;
class SevenSegmentDisplay;
class StripChart;
class UniformListView;
class WrapCheckBox;

// The drive window: the one window through which the operator works with a drive. It
// holds the object-server control `drosselOS`, so it is created (hidden) with the
// first plug-in object and lives until the plug-in ends; the host shows, places and
// minimises it through the QWidget API.
//
// Creating it runs the load sequence: centred, captioned, texts from the resource
// table, bit lists filled, flags cleared, tab captions, log and status bar prepared,
// the chart's speed channel. A failure shows "Form Load" and skips the rest.
// Destroying it, or closing it with its close box, unloads every other window of the
// plug-in (unloadAll()).
//
// Every control carries the name of the design, so tests and accessibility tools find
// it; elements of control arrays are named "<array>_<index>" (ledState_0).
class fMain : public QMainWindow, public DriveCommands
{
    Q_OBJECT

public:
    explicit fMain(QWidget *parent = nullptr);
    ~fMain() override;

    // The loaded drive window, or null.
    static fMain *loaded();

    // The object-server control. The window takes ownership of a control that has no
    // QObject parent yet, as a control placed on the window; may be null.
    ObjectServer *drosselOS() const { return m_drosselOS; }
    void setDrosselOS(ObjectServer *server);

    // The drive context: the drive this window serves.
    DriveContext &driveContext() { return m_context; }
    const DriveContext &driveContext() const { return m_context; }
    // The same record, under the name the window's first users know it by.
    DriveContext &state() { return m_context; }
    const DriveContext &state() const { return m_context; }

    // Activity log: a request row (scrolled into view), a success and an error row
    // (scrolled into view and selected).
    void ReportReq(const QString &strLog);
    void ReportRespOK(const QString &strLog);
    void ReportRespERR(const QString &strLog);
    ActivityLogModel *logModel() const { return m_logModel; }

    // Status bar panels by key ("DEVICE", "STATE", "MONITOR"); null for no such key.
    QLabel *statusPanel(const QString &key) const;
    void setPanelText(const QString &key, const QString &text);
    QStringList panelKeys() const;

    // Fills bit list `list` (0-5) with its 16 bit names, all clear.
    void LoadStateBitItems(int list);
    KeyedListModel *stateBits(int list) const { return m_stateBits.at(size_t(list)); }

    // Menu handlers by index, as the menus call them.
    void smnuVSD_Click(int index);
    void smnuHelp_Click(int index);

    // Operations that the tab change calls; the drive library fills them in.
    virtual bool MonitorEnabled() const;
    virtual void setMonitorEnabled(bool enabled);
    // Loads the configuration tab from the drive; false when it was not loaded.
    virtual bool LoadConfigTab();
    virtual void LoadSetupTab();
    // Device menu (test device, manage, exit) and its Manage submenu. Exit (3) runs
    // ConfirmExit.
    virtual void smnuDevice_Click(int index);
    virtual void smnuManage_Click(int index);

    // Commands that the router hands to the window (fMainDrive.cpp). A device command
    // only names its device. A functional-block command opens the drive context on
    // the block (device, model, family, option records), prepares the window, reads
    // the device state, runs StartDriveWindow and brings the configuration tab to
    // the front; a failure after the objects are taken shows a message box and ends
    // it, and nothing reaches the director.
    void ProcessDeviceCommand(const Ref<AppDevice> &TheDevice, qint32 commandId) override;
    void ProcessFendixObjectCommand(const Ref<FendixObject> &TheFXObject,
                                    qint32 commandId) override;
    // The start sequence: manual file, channel list, variable binding, then the
    // configuration tab. True when the variables were bound and the tab loaded.
    bool StartDriveWindow();
    // Reads the device's state into the status bar and enables or disables the
    // command controls (fMainDevice.cpp).
    virtual void ShowDeviceState();
    // Brings the speed knob and the start/stop switch into line with the drive,
    // without sending anything; a failure shows "InitNvis" and changes neither.
    void InitNvis();
    // Sets knob and switch to the drive's start values without sending anything.
    void ShowStartValues(const DriveStartValues &values);

    // What the window needs of the plug-in around it; the program sets them.
    struct PlugInLinks
    {
        // Ends the plug-in (closes the network, unloads the windows, ends the process).
        std::function<void()> endPlugIn;
        // The display text of a command id.
        std::function<QString(qint32 commandId)> commandName;
    };
    void setPlugInLinks(PlugInLinks links) { m_links = std::move(links); }
    // Ends the plug-in once the current event has been handled, so the window that
    // asked is not unloaded under its own handler.
    void EndPlugIn();
    // Asks before ending the plug-in while directors are attached.
    void ConfirmExit();

    // Unloads every other window of the plug-in (progress/about, manual viewer,
    // dialogs); the drive window stays.
    void unloadAll();

    // Drive parameters over the preset variables (fMainParameters.cpp).
    QString ReadParameter(const QString &index);
    bool WriteParameter(const QString &index, const QString &value);
    bool StoreData();
    // Rows 0..4 of the setup tab and 5..9 of the configuration tab.
    bool ReadSetupRow(int row);
    bool WriteSetupRow(int row);
    // A row (or the maximum send time box) whose text is not confirmed as the drive's.
    bool isRowRed(int row) const;
    bool isMaxSendTimeRed() const;
    ConfirmedBoxes &confirmedBoxes() { return m_confirmed; }
    void cmdSetupApply_Click();
    void cmdSetupCancel_Click();
    void cmdCfgApply_Click();
    void cmdCancel_Click();
    void cmdRead_Click();
    void CmdWrite_Click();
    // The heartbeat configuration property (fMainParameters.cpp).
    Ref<ConfigProperty> FindConfigProperty(const QString &locator);
    void ReadMaxSendTime();
    void WriteMaxSendTime();

    // Drive commands (fMainCommands.cpp).
    bool SingleMotor() const;
    void setSingleMotor(bool on);
    bool UseFilter() const;
    void setUseFilter(bool on);
    // Writes a control-word text to nviControlword.
    void setControlWord(const QString &strControlWord);
    bool RunAmaCmd();
    void cmdSw_Operated(bool wasOn);
    void cmdReset_Operated(bool wasOn);
    void knobSpeed_UserChanged();
    void knobSpeed_ChangeFinished();
    void knobSpeed_KeyPressed(int code);
    void cmdAdvance_Click();

    // Status display (fMainStatus.cpp). Decodes a status word's text into bit list
    // `list` (0-5), its LED and its label; false (and an error row) on failure.
    bool ShowStatusWord(const QString &valueText, int list);
    // The object server's two notifications: a monitored variable changed (dispatched
    // by its tag), and the parameterless one (repaints the active window).
    void drosselOS_VariableUpdated(qint32 tag, const QString &value);
    void drosselOS_SystemChanged();
    // Shows bit list `index` in the detail frame; Hide puts it away again.
    void ledState_Click(int index);
    void cmdHide_Click();

    // Monitoring and the real-time chart (fMainStatus.cpp).
    void cmbSelMonitor_Click();
    void optChartNv_Click(int index);
    // The start/stop switch records the chart while the operator runs the motor.
    void StartChart();
    void StopChart();
    void AddChartSample(qint32 value);
    void ResetChartClock();
    double ChartSeconds() const;
    void StartOptionalMonitor();
    void StopOptionalMonitor();

    // Device management (fMainDevice.cpp): the command controls follow the device's
    // online state (ShowDeviceState reads it).
    void EnableDriveControls(bool online);
    // Reads the device state again before a dialog writes what the operator chose;
    // false, with a failure row for `request` and a box, when the device is no longer
    // online.
    bool DeviceStillOnline(const QString &request);

    // Following the drive (fMainFollow.cpp): writes of other programs to its inputs, its
    // trips and alarms, and reading a tab again.
    void drosselOS_InputWritten(const InputWrite &write);
    // Knob and switch read again from the drive, sending nothing; when they cannot be
    // read they show off and 0 rather than a value the drive may not hold.
    void FollowStartValues();
    // Reads every value of the tab in front from the drive again (F5).
    void ReadTabAgain();
    // A parameter value read from the drive, shown in every row of that parameter and
    // in the Recall box when it names it.
    void ShowParameterValue(const QString &index, const QString &value);
    // The rows of a parameter that another program wrote: not confirmed any more.
    void MarkParameterStale(const QString &index);
    // The trip, alarm or warning the drive reports, named in the status bar.
    void ShowDriveAlarms();

    // The controls of the design.
    using Controls = DriveWindowControls;
    const Controls &controls() const { return m_ui; }

    // Every control in the order the load sequence binds texts: menu items first,
    // then the window's widgets.
    QList<QObject *> allControls() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void connectMenus();
    void load();
    void prepareLog();
    void rebuildStatusBar();
    void onTabChanged(int index);
    void report(const QString &text, int picture, bool select);
    // Wires the parameter and command controls (fMainParameters.cpp).
    void connectDriveControls();
    ParameterExchange &parameterExchange();
    void connectMonitor();
    // Enables the detail frame and its lists as they now lie in or out of sight.
    void followPlacement();
    void connectNotifications();
    // The served drive's input writes and its alarm words reported whatever the tab, or
    // (off) no longer.
    void WatchDrive(bool on);
    // A word watched whatever the tab, so switching monitoring off keeps its tag.
    bool isWatchedWordTag(qint32 tag) const;
    // Keeps a decoded status word; names alarms and follows trips and their resets.
    void NoteStatusWord(int list, quint16 word);
    void QueueFollowStartValues();
    // Asks before a write that the family's parameter list advises against; true to go on.
    bool ConfirmParameterWrite(const QString &index, const QString &value);
    void setMonitorTags(bool enabled);
    // Before another drive is configured: the served drive's update tags off, its
    // optional variable let go, the chart's recording ended, its dialogs closed, and
    // the status display as at load.
    void StopDriveReports();
    // Every parameter row, the heartbeat box and the recalled value back to "?" in
    // red: nothing read from one drive is shown as confirmed for the next.
    void ForgetDriveValues();
    void restartChart(const QString &name, const QColor &color);

    Controls m_ui;
    DriveContext m_context;
    PlugInLinks m_links;
    ObjectServer *m_drosselOS = nullptr;
    ActivityLogModel *m_logModel = nullptr;
    std::array<KeyedListModel *, 6> m_stateBits{};
    // Which parameter boxes show the drive's value.
    ConfirmedBoxes m_confirmed;
    QList<QLabel *> m_panels;
    // The parameter exchange with its log adapter, made on first use.
    std::shared_ptr<struct DriveOperations> m_driveOps;
    // The status words as last reported, by list.
    std::array<quint16, 6> m_words{};
    // The served drive's input writes and alarm words are watched.
    bool m_watching = false;
    bool m_followQueued = false;
};
