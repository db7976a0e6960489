/*
 * Builds the drive window's controls at fixed positions in twips and hands back pointers to them
 * in one struct. build makes the central area first (banner, tab pages, log), then the menus, and
 * sets the window size last, because that size includes the menu bar. Captions given here are
 * design texts; the numeric Tags, or the captions themselves for menu items, are the ids that the
 * text binder looks up later. Object names matter beyond debugging: labels and value boxes are
 * paired by name, and DescribeDriveWindow finds some of them the same way.
 */
#include "DriveWindowLayout.h"

#include "CircularLed.h"
#include "ControlTexts.h"
#include "DetailFrameLayout.h"
#include "LedSwitch.h"
#include "OutOfSight.h"
#include "RotaryKnob.h"
#include "SevenSegmentDisplay.h"
#include "StripChart.h"
#include "Twips.h"
#include "UiConstants.h"
#include "UniformListView.h"
#include "WrapCheckBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

namespace {
// Window layout in twips.
constexpr int kWindowWidth = 9630;
constexpr int kBannerHeight = 285;
// The areas are stacked by hand, so a changed height means moving what follows: the tab area ends
// at 360 + 6030 = 6390, the log starts at 6465 and ends at 7755, which is the client height that
// resizeToDesign uses.
constexpr int kTabAreaTop = 360;
constexpr int kTabAreaHeight = 6030;
constexpr int kLogTop = 6465;
constexpr int kLogHeight = 1290;
// Not part of the client height: the status bar is a bar of the main window and is added
// separately in resizeToDesign.
constexpr int kStatusHeight = 360;
// Positions on the tabs are measured from the tab control's top edge; the pages
// start below the tab headings.
using DetailFrameLayout::kTabHeadingHeight;

// Statuses of the value boxes whose text is not (yet) the drive's value.
QPalette unconfirmedPalette(const QWidget *box)
{
    QPalette pal = box->palette();
    // Without a colour group the red applies to active, inactive and disabled boxes alike; the
    // other colours stay as the box has them.
    pal.setColor(QPalette::Text, Qt::red);
    return pal;
}

// Creates a control as a child of `parent`, which then owns it, so the pointers kept in the
// controls struct must not be deleted. x and y count from the parent's top left corner.
template <typename W> W *make(QWidget *parent, const QString &name, int x, int y, int w, int h)
{
    auto *widget = new W(parent);
    widget->setObjectName(name);
    placeTwips(widget, x, y, w, h);
    return widget;
}

// A control on a tab page, positioned as measured from the tab control.
template <typename W> W *onTab(QWidget *page, const QString &name, int x, int y, int w, int h)
{
    // A top of 480, as the design gives it, becomes 480 - 360 = 120 on the page. Controls inside a
    // frame use make directly, since their positions count from the frame.
    return make<W>(page, name, x, y - kTabHeadingHeight, w, h);
}

// The title is what the user sees until the binder finds a text for the Tag; if it finds none, the
// title stays.
QGroupBox *frame(QGroupBox *box, int tag, const QString &design)
{
    setTag(box, tag);
    box->setTitle(design);
    return box;
}

// A tag of 0 means no Tag at all, so the binder has no id to look up and the label keeps the text
// given here. The banner and the column headings of the Setup tab use this.
QLabel *label(QLabel *l, int tag, const QString &design)
{
    if (tag)
        setTag(l, tag);
    // Otherwise QLabel guesses the format, and a text that looks like markup would be rendered as
    // rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(design);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

template <typename B> B *button(B *b, int tag, const QString &design)
{
    setTag(b, tag);
    b->setText(design);
    return b;
}

// The question mark stands until a value is put in. With `unconfirmed` set it is also red: the
// numbered set-up boxes and txtMaxSendT ask for this, the boxes of the two parameter frames do
// not.
QLineEdit *valueBox(QLineEdit *box, bool unconfirmed)
{
    box->setText(QStringLiteral("?"));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (unconfirmed)
        box->setPalette(unconfirmedPalette(box));
    return box;
}

// Each label "lblX" names the value box "txtX" beside it, also to assistive technology,
// which would otherwise name every box after its frame.
void nameBoxesByLabels(QWidget *area)
{
    // The search covers labels at every depth below `area`, so it must run after the pages are
    // filled; a label added later gets no buddy here.
    for (QLabel *name : area->findChildren<QLabel *>()) {
        if (!name->objectName().startsWith(QLatin1String("lbl")))
            continue;
        // "lblWParamInx" loses its first three letters and looks for "txtWParamInx", among the
        // direct children of its own parent only. A label without such a box, like lblManNv, is
        // left alone; DescribeDriveWindow pairs that one with txtSpeed.
        if (auto *box = name->parentWidget()->findChild<QLineEdit *>(
                QStringLiteral("txt") + name->objectName().mid(3), Qt::FindDirectChildrenOnly))
            name->setBuddy(box);
    }
}
} // namespace

// The struct is returned by value, but it holds only pointers; the controls belong to `window` and
// live as long as it does.
DriveWindowControls DriveWindowLayout::build(QMainWindow &window)
{
    Controls controls;
    DriveWindowLayout layout(window, controls);
    layout.buildLayout();
    layout.buildMenus();
    layout.resizeToDesign();
    return controls;
}

// Makes everything but the menus. The main window takes over the central widget, and through it
// the banner, tab area and log; the pages are filled once their tabs exist.
void DriveWindowLayout::buildLayout()
{
    auto *central = new QWidget(&m_window);
    central->setObjectName(QStringLiteral("central"));
    m_window.setCentralWidget(central);

    m_ui.lblManuf =
        label(make<QLabel>(central, QStringLiteral("lblManuf"), 0, 0, kWindowWidth, kBannerHeight),
              0, QString());
    m_ui.lblManuf->setFrameShape(QFrame::Box);
    // A child label paints its background role only when it fills its own background; without this
    // the tool tip colour set next would not show.
    m_ui.lblManuf->setAutoFillBackground(true);
    m_ui.lblManuf->setBackgroundRole(QPalette::ToolTipBase);
    m_ui.lblManuf->setForegroundRole(QPalette::ToolTipText);
    m_ui.lblManuf->setIndent(twipsToPixelsX(60));
    QFont bannerFont = m_ui.lblManuf->font();
    bannerFont.setBold(true);
    m_ui.lblManuf->setFont(bannerFont);

    m_ui.picTabArea = make<QWidget>(central, QStringLiteral("picTabArea"), 0, kTabAreaTop,
                                    kWindowWidth, kTabAreaHeight);
    // The application-workspace colour, set as the area's own window colour so that
    // the controls on it keep their normal colours.
    QPalette workspace = m_ui.picTabArea->palette();
    workspace.setColor(QPalette::Window, workspace.color(QPalette::Dark));
    m_ui.picTabArea->setPalette(workspace);
    m_ui.picTabArea->setAutoFillBackground(true);
    m_ui.TabOptions =
        make<QTabWidget>(m_ui.picTabArea, QStringLiteral("TabOptions"), 120, 120, 9330, 5730);
    m_ui.TabOptions->setPalette(QPalette());
    m_ui.TabOptions->setAutoFillBackground(true);
    m_ui.TabOptions->setUsesScrollButtons(false);
    // The order of this table fixes the tab indexes, which the three build calls below rely on: 0
    // is Monitor, 1 is General Configuration, 2 is Setup.
    const struct
    {
        const char *name;
        int tag;
        const char *design;
    } tabs[] = {{"tabMonitor", 1005, "&Monitor"},
                {"tabConfiguration", 1001, "&General Configuration"},
                {"tabSetup", 1002, "&Setup"}};
    for (const auto &tab : tabs) {
        // Made without a parent because addTab takes the page over.
        auto *page = new QWidget;
        page->setObjectName(QString::fromLatin1(tab.name));
        const int index = m_ui.TabOptions->addTab(page, QString::fromLatin1(tab.design));
        // A tab is not a widget with a "Tag" property, so its caption's id goes into the tab data,
        // where the binder looks for it, as text.
        m_ui.TabOptions->tabBar()->setTabData(index, QString::number(tab.tag));
    }
    buildMonitorTab(m_ui.TabOptions->widget(0));
    buildConfigTab(m_ui.TabOptions->widget(1));
    buildSetupTab(m_ui.TabOptions->widget(2));
    nameBoxesByLabels(m_ui.TabOptions);
    m_ui.TabOptions->setCurrentIndex(0);

    m_ui.lstLog = make<UniformListView>(central, QStringLiteral("lstLog"), 0, kLogTop, kWindowWidth,
                                        kLogHeight);
    // The column is narrower than the list; there is nothing to scroll sideways to.
    m_ui.lstLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_window.statusBar()->setObjectName(QStringLiteral("status"));
    // Fixed rather than left to font and style, because resizeToDesign adds this height to the
    // window's.
    m_window.statusBar()->setFixedHeight(twipsToPixelsY(kStatusHeight));
    m_window.statusBar()->setSizeGripEnabled(false);
}

void DriveWindowLayout::resizeToDesign()
{
    // The size that a host puts is the size the window gets: no least size from the
    // design or the bars (a smaller window clips its contents).
    m_window.setMinimumSize(1, 1);
    // With the menus in place, so that the window is centred with its final size.
    const QSize client = twipsRect(0, 0, kWindowWidth, kLogTop + kLogHeight).size();
    // A menu bar wraps onto more rows when it is narrow, so its height is asked for at the final
    // width. The result is menu bar, client area and status bar added up, which leaves the client
    // area its full design height.
    m_window.resize(client.width(), m_window.menuBar()->heightForWidth(client.width()) +
                                        client.height() + m_window.statusBar()->height());
}

// Three columns start at 120, 2760 and 6840. The chart spans the last two, from 2760 to 2760 +
// 6375 = 9135, which is also where the right column ends (6840 + 2295).
void DriveWindowLayout::buildMonitorTab(QWidget *page)
{
    Controls &c = m_ui;
    // These four numbers equal kFrameLeft, kFrameTop, kFrameWidth and kFrameHeight in
    // DetailFrameLayout, so the detail frame covers this one exactly. Change both together.
    c.fmeMonitor = frame(onTab<QGroupBox>(page, QStringLiteral("fmeMonitor"), 120, 480, 2535, 5055),
                         508, QStringLiteral("Network Variables"));
    c.lblManNv = label(make<QLabel>(c.fmeMonitor, QStringLiteral("lblManNv"), 240, 240, 2055, 240),
                       501, QStringLiteral("Speed (%)"));
    c.txtSpeed =
        make<SevenSegmentDisplay>(c.fmeMonitor, QStringLiteral("txtSpeed"), 120, 480, 2295, 495);
    c.txtSpeed->setDigitCount(6);
    c.txtSpeed->setDecimals(3);
    c.txtSpeed->setSegmentColor(Qt::red);
    c.cmbSelMonitor =
        make<QComboBox>(c.fmeMonitor, QStringLiteral("cmbSelMonitor"), 120, 1080, 2295, 315);
    c.txtOptional = make<SevenSegmentDisplay>(c.fmeMonitor, QStringLiteral("txtOptional"), 120,
                                              1440, 2295, 495);
    c.txtOptional->setDigitCount(5);
    c.txtOptional->setDecimals(1);
    c.fmeDrvStatus =
        frame(make<QGroupBox>(c.fmeMonitor, QStringLiteral("fmeDrvStatus"), 120, 2040, 2295, 2895),
              509, QStringLiteral("Operational Status"));
    // The first five rows are 360 apart; the sixth stands off by 840. The LED and its label in one
    // row share the same top.
    const int ledTops[6] = {240, 600, 960, 1320, 1680, 2520};
    for (int k = 0; k < 6; ++k) {
        c.ledState[k] = make<CircularLed>(
            c.fmeDrvStatus, indexedName(QStringLiteral("ledState"), k), 120, ledTops[k], 255, 255);
        // Replaces the 255 by 255 twips given to make: the LED has one fixed size in pixels, and
        // only its position comes from the design.
        c.ledState[k]->setFixedSize(CircularLed::kDiameter, CircularLed::kDiameter);
        // All six labels start with the same Tag and text.
        c.lblState[k] =
            label(make<QLabel>(c.fmeDrvStatus, indexedName(QStringLiteral("lblState"), k), 480,
                               ledTops[k], 1695, 255),
                  512, QStringLiteral("<< Details"));
    }
    c.ledState[2]->setOnColor(Qt::red);
    c.ledState[3]->setOnColor(Qt::yellow);
    c.ledState[4]->setOnColor(Qt::yellow);

    c.fmeMotorDrv =
        frame(onTab<QGroupBox>(page, QStringLiteral("fmeMotorDrv"), 2760, 480, 3975, 1815), 500,
              QStringLiteral("Variable Speed Motor Drive"));
    // The two switches get a caption but no Tag, so the binder has no caption id for them.
    c.cmdSw = make<LedSwitch>(c.fmeMotorDrv, QStringLiteral("cmdSw"), 120, 360, 1095, 495);
    c.cmdSw->setText(QStringLiteral("On"));
    c.cmdReset = make<LedSwitch>(c.fmeMotorDrv, QStringLiteral("cmdReset"), 120, 1080, 1095, 495);
    c.cmdReset->setText(QStringLiteral("Reset Fault"));
    c.cmdReset->setLitColor(Qt::red);
    c.knobSpeed =
        make<RotaryKnob>(c.fmeMotorDrv, QStringLiteral("knobSpeed"), 2160, 240, 1695, 1455);

    c.fmeSelectChannel =
        frame(onTab<QGroupBox>(page, QStringLiteral("fmeSelectChannel"), 6840, 480, 2295, 855), 511,
              QStringLiteral("Select Channel"));
    // Tops are 240 and 480. Both buttons start with the same caption and Tag, that of the speed.
    for (int i = 0; i < 2; ++i) {
        c.optChartNv[i] = button(make<QRadioButton>(c.fmeSelectChannel,
                                                    indexedName(QStringLiteral("optChartNv"), i),
                                                    240, 240 * (i + 1), 1935, 255),
                                 501, QStringLiteral("Speed (%)"));
    }
    c.optChartNv[0]->setChecked(true);
    // The speed is the choice at the start; the second button has nothing to chart until a
    // variable is chosen in the channel list, as its tool tip says.
    c.optChartNv[1]->setEnabled(false);

    c.cmdAdvance =
        button(onTab<QPushButton>(page, QStringLiteral("cmdAdvance"), 6840, 1440, 2295, 855), 900,
               QStringLiteral("Operational Commands"));

    c.fmeGraph = frame(onTab<QGroupBox>(page, QStringLiteral("fmeGraph"), 2760, 2400, 6375, 3135),
                       506, QStringLiteral("Real Time Chart"));
    c.chartMonitor =
        make<StripChart>(c.fmeGraph, QStringLiteral("chartMonitor"), 120, 240, 6135, 2775);

    // The bit-list detail frame lies out of sight until an LED is clicked.
    using namespace DetailFrameLayout;
    // Made after the other frames of the page, so it is stacked above them and covers the
    // variables frame once it is moved to kFrameLeft. Only the left edge is out of place; top and
    // size are final.
    c.fmeStateWord = onTab<QGroupBox>(page, QStringLiteral("fmeStateWord"), kOutOfSight, kFrameTop,
                                      kFrameWidth, kFrameHeight);
    for (int k = 0; k < 6; ++k) {
        // The lists are out of sight on their own account, all six at the same top and size, so
        // showing one means moving both the frame and that list. Its width is 2535 - 2 * 45 =
        // 2445.
        c.lstState[k] =
            make<UniformListView>(c.fmeStateWord, indexedName(QStringLiteral("lstState"), k),
                                  kOutOfSight, kListTop, kListWidth, kListHeight);
        c.lstState[k]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        disableWhileOutOfSight(c.lstState[k]);
    }
    // Shown over the variables frame, it covers what lies beneath it.
    c.fmeStateWord->setAutoFillBackground(true);
    // Sits below the lists, which end at 240 + 4215 = 4455, and so stays uncovered whichever list
    // is shown.
    c.cmdHide = make<QPushButton>(c.fmeStateWord, QStringLiteral("cmdHide"), 1320, 4560, 1095, 375);
    c.cmdHide->setText(QStringLiteral("&Hide"));
    // Moving a widget aside does not hide it: isVisible() can still be true. That is why
    // HideKeyFirst, which gives Alt+H to cmdHide, also asks whether the button is enabled.
    disableWhileOutOfSight(c.fmeStateWord);
}

void DriveWindowLayout::buildConfigTab(QWidget *page)
{
    Controls &c = m_ui;
    // Builds one parameter frame and returns it, passing its two boxes out through the reference
    // parameters. Both frames share the inner positions and the label ids 611 and 612, so their
    // labels read alike; DescribeDriveWindow adds the frame title to tell the boxes apart.
    auto parameterFrame = [&](const QString &name, int tag, const QString &design, int top,
                              const QString &index, const QString &value, QLineEdit *&indexBox,
                              QLineEdit *&valueBoxOut) {
        QGroupBox *box = frame(onTab<QGroupBox>(page, name, 120, top, 4095, 1695), tag, design);
        // The label's name is derived from the box's: "txtWParamInx" gives "lblWParamInx".
        // nameBoxesByLabels and DescribeDriveWindow depend on this, so box names must keep their
        // three-letter prefix.
        label(make<QLabel>(box, QStringLiteral("lbl") + index.mid(3), 120, 360, 2655, 285), 611,
              QStringLiteral("Parameter Index"));
        label(make<QLabel>(box, QStringLiteral("lbl") + value.mid(3), 120, 720, 2655, 285), 612,
              QStringLiteral("Parameter Value"));
        indexBox = valueBox(make<QLineEdit>(box, index, 2880, 360, 1095, 285), false);
        valueBoxOut = valueBox(make<QLineEdit>(box, value, 2880, 720, 1095, 285), false);
        return box;
    };
    c.fmeWriteParam =
        parameterFrame(QStringLiteral("fmeWriteParam"), 610, QStringLiteral("Write Parameter"), 480,
                       QStringLiteral("txtWParamInx"), QStringLiteral("txtWParamVal"),
                       c.txtWParamInx, c.txtWParamVal);
    c.chkStore = button(
        make<WrapCheckBox>(c.fmeWriteParam, QStringLiteral("chkStore"), 120, 1200, 2655, 435), 209,
        QStringLiteral("Store parameter in the drive's non-volatile memory"));
    c.chkStore->setChecked(true);
    c.CmdWrite = button(
        make<QPushButton>(c.fmeWriteParam, QStringLiteral("CmdWrite"), 2880, 1200, 1095, 375), 614,
        QStringLiteral("&Learn"));

    c.fmeReadParam =
        parameterFrame(QStringLiteral("fmeReadParam"), 613, QStringLiteral("Read Parameter"), 2280,
                       QStringLiteral("txtRParamInx"), QStringLiteral("txtRParamVal"),
                       c.txtRParamInx, c.txtRParamVal);
    // Shows the value that Recall reads; it is not for typing.
    c.txtRParamVal->setEnabled(false);
    c.cmdRead =
        button(make<QPushButton>(c.fmeReadParam, QStringLiteral("cmdRead"), 2880, 1200, 1095, 375),
               615, QStringLiteral("&Recall"));

    // Indexed like lblSetupCp and txtSetupCp. This tab makes rows 5 to 9; buildSetupTab makes rows
    // 0 to 4 in the same arrays.
    const QString rowNames[10] = {
        QStringLiteral("Motor Power"),       QStringLiteral("Motor Voltage"),
        QStringLiteral("Motor Frequency"),   QStringLiteral("Motor Current"),
        QStringLiteral("Motor Speed"),       QStringLiteral("Minimum Frequency"),
        QStringLiteral("Maximum Frequency"), QStringLiteral("Ramp Up Time"),
        QStringLiteral("Ramp Down Time"),    QStringLiteral("Heartbeat Time")};
    // Adds one name and value box to a frame and stores them under `index`, which also gives the
    // text id: row 5 uses 4005. With the name at 240 and the box at 3120, the name is 3120 - 240 -
    // 45 = 2835 wide.
    auto row = [&](QGroupBox *box, int index, int nameX, int boxX, int boxWidth, int y) {
        // The names run up to just before their boxes.
        c.lblSetupCp[index] =
            label(make<QLabel>(box, indexedName(QStringLiteral("lblSetupCp"), index), nameX, y,
                               boxX - nameX - 45, 285),
                  4000 + index, rowNames[index]);
        c.txtSetupCp[index] =
            valueBox(make<QLineEdit>(box, indexedName(QStringLiteral("txtSetupCp"), index), boxX, y,
                                     boxWidth, 285),
                     true);
    };
    c.fmeFrequency =
        frame(onTab<QGroupBox>(page, QStringLiteral("fmeFrequency"), 4800, 480, 4335, 1095), 4014,
              QStringLiteral("Frequency"));
    row(c.fmeFrequency, 5, 240, 3120, 1095, 360);
    row(c.fmeFrequency, 6, 240, 3120, 1095, 720);
    c.fmeRamp = frame(onTab<QGroupBox>(page, QStringLiteral("fmeRamp"), 4800, 1680, 4335, 1095),
                      4013, QStringLiteral("Ramp Time"));
    row(c.fmeRamp, 7, 240, 3120, 1095, 360);
    row(c.fmeRamp, 8, 240, 3120, 1095, 720);
    c.fmeHeartbeat =
        frame(onTab<QGroupBox>(page, QStringLiteral("fmeHeartbeat"), 4800, 2880, 4335, 1095), 4011,
              QStringLiteral("Heartbeat"));
    row(c.fmeHeartbeat, 9, 240, 3120, 1095, 360);
    // Has its own name and id instead of a row number, but the same position and width as a row
    // made by `row`.
    c.lblMaxSendT =
        label(make<QLabel>(c.fmeHeartbeat, QStringLiteral("lblMaxSendT"), 240, 720, 2835, 285),
              4010, QStringLiteral("Maximum Send Time"));
    c.txtMaxSendT = valueBox(
        make<QLineEdit>(c.fmeHeartbeat, QStringLiteral("txtMaxSendT"), 3120, 720, 1095, 285), true);

    // Apply and Cancel have the same places and text ids on the Setup tab; only the object names
    // and struct members differ.
    c.cmdCfgApply =
        button(onTab<QPushButton>(page, QStringLiteral("cmdCfgApply"), 6240, 4920, 1335, 495), 206,
               QStringLiteral("&Apply"));
    c.cmdCancel =
        button(onTab<QPushButton>(page, QStringLiteral("cmdCancel"), 7680, 4920, 1335, 495), 207,
               QStringLiteral("&Cancel"));
}

void DriveWindowLayout::buildSetupTab(QWidget *page)
{
    Controls &c = m_ui;
    c.fmeNominal = frame(onTab<QGroupBox>(page, QStringLiteral("fmeNominal"), 120, 480, 9015, 2655),
                         4012, QStringLiteral("Motor Nominal Values"));
    auto *heading = make<QFrame>(c.fmeNominal, QStringLiteral("picHeading"), 120, 240, 8655, 255);
    heading->setFrameShape(QFrame::StyledPanel);
    heading->setFrameShadow(QFrame::Plain);
    heading->setAutoFillBackground(true);
    heading->setBackgroundRole(QPalette::Button);
    // x counts from the heading strip, which itself starts at 120, so the headings line up with
    // the columns below: 120 + 120 = 240 for the names, 3120 for the parameters and 6000 for the
    // values.
    const struct
    {
        const char *name;
        const char *text;
        int x;
    } headings[] = {{"lblHeadName", "Name", 120},
                    {"lblHeadParameter", "Parameter", 3000},
                    {"lblHeadValue", "Value", 5880}};
    for (const auto &h : headings) {
        QLabel *l = label(make<QLabel>(heading, QString::fromLatin1(h.name), h.x, 0, 2400, 255), 0,
                          QString::fromLatin1(h.text));
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
    }
    const QString rowNames[5] = {QStringLiteral("Motor Power"), QStringLiteral("Motor Voltage"),
                                 QStringLiteral("Motor Frequency"), QStringLiteral("Motor Current"),
                                 QStringLiteral("Motor Speed")};
    for (int i = 0; i < 5; ++i) {
        // Rows start at 600, below the heading strip that ends at 495, and the fifth ends at 600 +
        // 4 * 360 + 285 = 2325, inside the frame's 2655.
        const int y = 600 + 360 * i;
        c.lblSetupCp[i] =
            label(make<QLabel>(c.fmeNominal, indexedName(QStringLiteral("lblSetupCp"), i), 240, y,
                               2760, 285),
                  4000 + i, rowNames[i]);
        // Blank until the binder supplies texts 4100 to 4104. No value box shares this name, so
        // nameBoxesByLabels passes these labels by.
        c.lblParameter[i] =
            label(make<QLabel>(c.fmeNominal, indexedName(QStringLiteral("lblParameter"), i), 3120,
                               y, 1200, 285),
                  4100 + i, QString());
        c.txtSetupCp[i] =
            valueBox(make<QLineEdit>(c.fmeNominal, indexedName(QStringLiteral("txtSetupCp"), i),
                                     6000, y, 1335, 285),
                     true);
    }
    c.cmdSetupApply =
        button(onTab<QPushButton>(page, QStringLiteral("cmdSetupApply"), 6240, 4920, 1335, 495),
               206, QStringLiteral("&Apply"));
    c.cmdSetupCancel =
        button(onTab<QPushButton>(page, QStringLiteral("cmdSetupCancel"), 7680, 4920, 1335, 495),
               207, QStringLiteral("&Cancel"));
}

// Fills the three top menus from left to right. The struct keeps each menu's QAction, not the
// QMenu, because the action carries the caption and the enabled state for menus and items alike.
void DriveWindowLayout::buildMenus()
{
    Controls &c = m_ui;
    QMenuBar *bar = m_window.menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    // Captions are text ids until the binder replaces them.
    auto item = [](QMenu *menu, const QString &name, int index, const QString &caption,
                   const QKeySequence &shortcut) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(indexedName(name, index));
        action->setShortcut(shortcut);
        return action;
    };
    // A separator takes up an index like any item, so the items after it keep the numbers that
    // their arrays expect.
    auto separator = [](QMenu *menu, const QString &name, int index) {
        // Only the line: a caption would be drawn beside it.
        QAction *action = menu->addSeparator();
        action->setObjectName(indexedName(name, index));
        return action;
    };
    auto topMenu = [bar](const QString &name, const QString &caption) {
        QMenu *menu = bar->addMenu(caption);
        // The menu gets the suffix and its action the plain name, so a search by name can tell the
        // two objects apart.
        menu->setObjectName(name + QStringLiteral("Menu"));
        menu->menuAction()->setObjectName(name);
        return menu;
    };

    QMenu *device = topMenu(QStringLiteral("mnuDevice"), QStringLiteral("3000"));
    c.mnuDevice = device->menuAction();
    const QString dev = QStringLiteral("smnuDevice");
    c.smnuDevice[0] =
        item(device, dev, 0, QStringLiteral("1003"), QKeySequence(Qt::CTRL | Qt::Key_T));
    QMenu *manage = device->addMenu(QStringLiteral("3001"));
    manage->setObjectName(QStringLiteral("smnuDeviceMenu_1"));
    // The submenu is entry 1 of the Device menu: its action goes into the same array as the plain
    // items, while its own items go into smnuManage.
    c.smnuDevice[1] = manage->menuAction();
    c.smnuDevice[1]->setObjectName(indexedName(dev, 1));
    const QString man = QStringLiteral("smnuManage");
    c.smnuManage[0] =
        item(manage, man, 0, QStringLiteral("3002"), QKeySequence(Qt::CTRL | Qt::Key_N));
    c.smnuManage[1] =
        item(manage, man, 1, QStringLiteral("3003"), QKeySequence(Qt::CTRL | Qt::Key_F));
    c.smnuManage[2] =
        item(manage, man, 2, QStringLiteral("3004"), QKeySequence(Qt::CTRL | Qt::Key_R));
    c.smnuDevice[2] = separator(device, dev, 2);
    // An empty key sequence means no shortcut.
    c.smnuDevice[3] = item(device, dev, 3, QStringLiteral("1004"), QKeySequence());

    QMenu *vsd = topMenu(QStringLiteral("mnuVSD"), QStringLiteral("1000"));
    c.mnuVSD = vsd->menuAction();
    const QString v = QStringLiteral("smnuVSD");
    // These three items use the same text ids as the tabs, in the same order (1005, 1001, 1002),
    // so menu and tab headings show the same words. Keep the two lists in step.
    c.smnuVSD[0] = item(vsd, v, 0, QStringLiteral("1005"), QKeySequence(Qt::CTRL | Qt::Key_M));
    c.smnuVSD[1] = item(vsd, v, 1, QStringLiteral("1001"), QKeySequence(Qt::CTRL | Qt::Key_C));
    c.smnuVSD[2] = item(vsd, v, 2, QStringLiteral("1002"), QKeySequence(Qt::CTRL | Qt::Key_S));

    QMenu *help = topMenu(QStringLiteral("mnuHelp"), QStringLiteral("2000"));
    c.mnuHelp = help->menuAction();
    const QString h = QStringLiteral("smnuHelp");
    c.smnuHelp[0] = item(help, h, 0, QStringLiteral("2001"), QKeySequence(Qt::Key_F1));
    c.smnuHelp[1] = separator(help, h, 1);
    c.smnuHelp[2] = item(help, h, 2, QStringLiteral("2002"), QKeySequence(Qt::CTRL | Qt::Key_V));
    c.smnuHelp[3] = item(help, h, 3, QStringLiteral("2003"), QKeySequence(Qt::CTRL | Qt::Key_L));
}
