#pragma once

#include <array>

class CircularLed;
class LedSwitch;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class RotaryKnob;
class SevenSegmentDisplay;
class StripChart;
class UniformListView;
class WrapCheckBox;

// The controls of the drive window's design. Every control carries the design's name,
// so tests and accessibility tools find it; elements of control arrays are named
// "<array>_<index>" (ledState_0).
struct DriveWindowControls
{
    QLabel *lblManuf = nullptr;
    QWidget *picTabArea = nullptr;
    QTabWidget *TabOptions = nullptr;
    UniformListView *lstLog = nullptr;
    // Monitor tab
    QGroupBox *fmeMonitor = nullptr;
    QLabel *lblManNv = nullptr;
    SevenSegmentDisplay *txtSpeed = nullptr;
    QComboBox *cmbSelMonitor = nullptr;
    SevenSegmentDisplay *txtOptional = nullptr;
    QGroupBox *fmeDrvStatus = nullptr;
    std::array<CircularLed *, 6> ledState{};
    std::array<QLabel *, 6> lblState{};
    QGroupBox *fmeMotorDrv = nullptr;
    LedSwitch *cmdSw = nullptr;
    LedSwitch *cmdReset = nullptr;
    RotaryKnob *knobSpeed = nullptr;
    QGroupBox *fmeSelectChannel = nullptr;
    std::array<QRadioButton *, 2> optChartNv{};
    QPushButton *cmdAdvance = nullptr;
    QGroupBox *fmeGraph = nullptr;
    StripChart *chartMonitor = nullptr;
    QGroupBox *fmeStateWord = nullptr;
    std::array<UniformListView *, 6> lstState{};
    QPushButton *cmdHide = nullptr;
    // General Configuration tab
    QGroupBox *fmeWriteParam = nullptr;
    QLineEdit *txtWParamInx = nullptr;
    QLineEdit *txtWParamVal = nullptr;
    WrapCheckBox *chkStore = nullptr;
    QPushButton *CmdWrite = nullptr;
    QGroupBox *fmeReadParam = nullptr;
    QLineEdit *txtRParamInx = nullptr;
    QLineEdit *txtRParamVal = nullptr;
    QPushButton *cmdRead = nullptr;
    QGroupBox *fmeFrequency = nullptr;
    QGroupBox *fmeRamp = nullptr;
    QGroupBox *fmeHeartbeat = nullptr;
    std::array<QLineEdit *, 10> txtSetupCp{};
    std::array<QLabel *, 10> lblSetupCp{};
    QLineEdit *txtMaxSendT = nullptr;
    QLabel *lblMaxSendT = nullptr;
    QPushButton *cmdCfgApply = nullptr;
    QPushButton *cmdCancel = nullptr;
    // Setup tab
    QGroupBox *fmeNominal = nullptr;
    std::array<QLabel *, 5> lblParameter{};
    QPushButton *cmdSetupApply = nullptr;
    QPushButton *cmdSetupCancel = nullptr;
    // Menus
    QAction *mnuDevice = nullptr;
    std::array<QAction *, 4> smnuDevice{};
    std::array<QAction *, 3> smnuManage{};
    QAction *mnuVSD = nullptr;
    std::array<QAction *, 3> smnuVSD{};
    QAction *mnuHelp = nullptr;
    std::array<QAction *, 4> smnuHelp{};
};

// Builds the drive window's controls, menus and size as the design places them (in
// twips), with the design's captions (text ids until the texts are bound). What the
// controls do is the window's: nothing here is connected.
class DriveWindowLayout
{
public:
    static DriveWindowControls build(QMainWindow &window);

private:
    using Controls = DriveWindowControls;

    DriveWindowLayout(QMainWindow &window, Controls &controls)
        : m_window(window)
        , m_ui(controls)
    {
    }
    void buildLayout();
    void resizeToDesign();
    void buildMonitorTab(QWidget *page);
    void buildConfigTab(QWidget *page);
    void buildSetupTab(QWidget *page);
    void buildMenus();

    QMainWindow &m_window;
    Controls &m_ui;
};
