/*
 * Sets up the drive window and runs its menus, tabs, log and status bar. The constructor builds
 * the controls, gives the lists their models and fills in the texts, and only then connects the
 * tab and drive controls. From then on the tab change is the main switch: a menu entry merely
 * selects a tab, and onTabChanged turns monitoring on or off and loads what the tab shows. Closing
 * the window destroys the other tracked windows but leaves this one and its object server in
 * place.
 */
#include "fMain.h"

#include "ActivityLogModel.h"
#include "ApplicationIcon.h"
#include "CircularLed.h"
#include "ControlTexts.h"
#include "DetailFrameLayout.h"
#include "DriveWindowAccess.h"
#include "KeyedListModel.h"
#include "LedSwitch.h"
#include "LoadedWindows.h"
#include "MenuShortcuts.h"
#include "ObjectServer.h"
#include "OutOfSight.h"
#include "PlatformError.h"
#include "Prompt.h"
#include "RotaryKnob.h"
#include "SevenSegmentDisplay.h"
#include "StatusPanel.h"
#include "StripChart.h"
#include "Twips.h"
#include "UiConstants.h"
#include "UniformListView.h"
#include "WrapCheckBox.h"
#include "fHelp.h"
#include "fProgress.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include <functional>

namespace {
// Set by the constructor and cleared by the destructor, so loaded() gives null outside the
// window's life. With two windows the newer one counts, and the older one's destructor leaves the
// pointer alone.
fMain *g_loaded = nullptr;

constexpr double kPanelWidth = 2000.12;
// Columns of report lists are this much narrower than the list.
constexpr int kColumnMargin = 200;

// The folder of the manual: per-user setting "Quorvex", section "Help", key "Dir".
QString helpFolder()
{
    const QSettings settings(QSettings::UserScope, QStringLiteral("Quorvex"));
    // A missing key gives an empty string, on which the help menu returns without a message.
    return settings.value(QStringLiteral("Help/Dir")).toString();
}
} // namespace

fMain::fMain(QWidget *parent)
    : QMainWindow(parent)
    , m_logModel(new ActivityLogModel(this))
{
    g_loaded = this;
    setObjectName(QStringLiteral("fMain"));
    setWindowIcon(applicationIcon());
    // The design's sizes are made for a small dialog font.
    QFont designFont = font();
    designFont.setPointSizeF(8);
    setFont(designFont);
    m_ui = DriveWindowLayout::build(*this);
    m_ui.lstLog->setModel(m_logModel);
    // The models must be in place before load runs, because LoadStateBitItems fills them and sizes
    // their views' columns.
    for (size_t k = 0; k < m_stateBits.size(); ++k) {
        m_stateBits[k] = new KeyedListModel(this);
        m_ui.lstState[k]->setModel(m_stateBits[k]);
    }
    connectMenus();
    new MenuShortcutsFirst(this);
    load();
    // Connected after load, so that no tab signal during construction can switch monitoring or
    // load a tab before the window is ready.
    connect(m_ui.TabOptions, &QTabWidget::currentChanged, this, &fMain::onTabChanged);
    connectDriveControls();
    connectMonitor();
    DescribeDriveWindow(*this);
}

fMain::~fMain()
{
    // The other windows go first, while this one is still whole, since they may refer to it.
    unloadAll();
    if (g_loaded == this)
        g_loaded = nullptr;
}

fMain *fMain::loaded()
{
    return g_loaded;
}

// Replaces the object server. The window owns a server only as its QObject child: one that arrives
// without a parent is adopted and deleted on replacement, while one with another parent is only
// disconnected. Null is accepted and leaves the window without a server.
void fMain::setDrosselOS(ObjectServer *server)
{
    // Setting the same server again must stop here: going on would delete an adopted server and
    // then keep using it.
    if (m_drosselOS == server)
        return;
    // Cuts all signals from the old server to this window, so a server that lives on elsewhere can
    // no longer reach it.
    if (m_drosselOS)
        disconnect(m_drosselOS, nullptr, this, nullptr);
    if (m_drosselOS && m_drosselOS->parent() == this)
        delete m_drosselOS;
    m_drosselOS = server;
    if (server && !server->parent())
        server->setParent(this);
    connectNotifications();
}

void fMain::connectMenus()
{
    const Controls &c = m_ui;
    // The index is captured by value: each action keeps its own number after the loop variable is
    // gone.
    for (int i : {0, 3})
        connect(c.smnuDevice[i], &QAction::triggered, this, [this, i] { smnuDevice_Click(i); });
    for (int i = 0; i < 3; ++i) {
        connect(c.smnuManage[i], &QAction::triggered, this, [this, i] { smnuManage_Click(i); });
        connect(c.smnuVSD[i], &QAction::triggered, this, [this, i] { smnuVSD_Click(i); });
    }
    for (int i : {0, 2, 3})
        connect(c.smnuHelp[i], &QAction::triggered, this, [this, i] { smnuHelp_Click(i); });
}

// Collects the menu items first and then the widgets; load uses the list to give each its texts. A
// menu A with entries A1 and A2, followed by a menu B, comes out as A, A1, A2, B.
QList<QObject *> fMain::allControls() const
{
    QList<QObject *> controls;
    // Menu items, depth first, each menu's own item before its entries.
    std::function<void(const QList<QAction *> &)> addItems = [&](const QList<QAction *> &items) {
        for (QAction *action : items) {
            controls.append(action);
            if (QMenu *submenu = action->menu())
                addItems(submenu->actions());
        }
    };
    addItems(menuBar()->actions());
    // The search goes through all levels, so controls inside tabs and group boxes are found as
    // well; the window itself is not among them.
    for (QWidget *widget : findChildren<QWidget *>()) {
        // Menus are covered by their items; the list views' own parts are not controls.
        if (qobject_cast<QMenu *>(widget) || widget == menuBar())
            continue;
        controls.append(widget);
    }
    return controls;
}

void fMain::load()
{
    // A PlatformError in one step skips the steps after it and is reported once; construction then
    // carries on. The status-bit lists are the exception, as LoadStateBitItems reports its own
    // errors.
    try {
        // 1. Centre on the screen.
        if (const QScreen *screen = this->screen()) {
            // Half of the free space goes on each side, measured from the screen's origin: a
            // window 1000 wide on a 1920 wide screen starts 460 pixels in.
            const QRect area = screen->geometry();
            const QSize outer = frameGeometry().size();
            move(area.x() + (area.width() - outer.width()) / 2,
                 area.y() + (area.height() - outer.height()) / 2);
        }
        // 2. Caption.
        setWindowTitle(applicationTitle());
        // 3. Texts of every control.
        for (QObject *control : allControls())
            LoadControlTexts(control);
        // 4. The six status-bit lists.
        for (int list = 0; list < 6; ++list)
            LoadStateBitItems(list);
        // 5. Nothing is known about a drive yet.
        m_context.bOnline = false;
        m_context.bMonitorEnabled = false;
        m_context.bDriveReady = false;
        // 6. Tab captions.
        const int tabTexts[3] = {1005, 1001, 1002};
        // The ids do not follow the tab order, hence the table: tab 0 takes text 1005, tab 1 takes
        // 1001 and tab 2 takes 1002.
        for (int tab = 0; tab < 3; ++tab)
            m_ui.TabOptions->setTabText(tab, TextSource::current().text(tabTexts[tab]));
        // 7. The activity log.
        prepareLog();
        // 8. Status bar panels.
        rebuildStatusBar();
        // 9. The chart's first channel: the speed, in red.
        m_ui.chartMonitor->addChannel(TextSource::current().text(501), QColor(255, 0, 0), 0, 1);
    } catch (const PlatformError &error) {
        Prompt::current().showMessage(
            {error.description(), QStringLiteral("Form Load"), Prompt::Icon::Critical}, this);
    }
}

void fMain::prepareLog()
{
    // Starts from an empty model, so a repeated call leaves one column and no rows instead of
    // adding a second column.
    m_logModel->removeAllColumns();
    m_logModel->addColumn(QStringLiteral("LOG"));
    m_ui.lstLog->setColumnWidth(m_ui.lstLog->width() - twipsToPixelsX(kColumnMargin));
    m_logModel->removeAllRows();
}

void fMain::rebuildStatusBar()
{
    for (QLabel *panel : std::as_const(m_panels)) {
        // removeWidget only takes the panel out of the bar and hides it, so it has to be deleted
        // separately.
        statusBar()->removeWidget(panel);
        delete panel;
    }
    m_panels.clear();
    auto addPanel = [this](const QString &key, int leastWidth, int stretch) {
        auto *panel = new StatusPanel(leastWidth, statusBar());
        panel->setObjectName(QStringLiteral("status_") + key);
        // The key is kept on the panel itself; statusPanel and panelKeys read this property, so no
        // separate table has to be kept in step.
        panel->setProperty("Key", key);
        statusBar()->addWidget(panel, stretch);
        m_panels.append(panel);
    };
    // DEVICE stretches over what the others leave; they fit their texts.
    addPanel(QStringLiteral("DEVICE"), 0, 1);
    for (const QString &key : {QStringLiteral("STATE"), QStringLiteral("MONITOR")})
        addPanel(key, twipsToPixelsX(kPanelWidth), 0);
    // A trip, alarm or warning of the drive, named while it lasts, whatever the tab.
    addPanel(QStringLiteral("DRIVE"), 0, 0);
}

QLabel *fMain::statusPanel(const QString &key) const
{
    for (QLabel *panel : m_panels) {
        if (panel->property("Key").toString() == key)
            return panel;
    }
    // Null for an unknown key, which callers have to check.
    return nullptr;
}

void fMain::setPanelText(const QString &key, const QString &text)
{
    // The cast passes null through, so text for a key without a panel is dropped silently.
    if (auto *panel = qobject_cast<StatusPanel *>(statusPanel(key)))
        panel->showText(text);
}

QStringList fMain::panelKeys() const
{
    QStringList keys;
    for (const QLabel *panel : m_panels)
        keys.append(panel->property("Key").toString());
    return keys;
}

void fMain::LoadStateBitItems(int list)
{
    // The list number must be 0 to 5: at() throws a standard exception otherwise, and this happens
    // outside the try block.
    KeyedListModel *bits = m_stateBits.at(size_t(list));
    UniformListView *view = m_ui.lstState.at(size_t(list));
    try {
        // Each list has its own block of a hundred ids: bit 5 of list 2 is text 10000 + 200 + 5 =
        // 10205, stored under the row key "bit5".
        const int base = 10000 + 100 * list;
        bits->removeAllColumns();
        bits->addColumn(QStringLiteral("Status"), QStringLiteral("Status"));
        view->setColumnWidth(view->width() - twipsToPixelsX(kColumnMargin));
        bits->removeAllRows();
        for (int b = 0; b < 16; ++b)
            bits->addRow(QStringLiteral("bit") + QString::number(b),
                         TextSource::current().text(base + b), QStringLiteral("LED_OFF"));
    } catch (const PlatformError &error) {
        // Caught here and not in load, so a missing text cuts short only this list and the
        // following ones are still filled.
        Prompt::current().showMessage(
            {error.description(), QStringLiteral("LoadStateBitItems"), Prompt::Icon::Critical},
            this);
    }
}

void fMain::ReportReq(const QString &strLog)
{
    // A request is scrolled into view but leaves the current row alone; both kinds of response
    // make their line the current one.
    report(strLog, int(ActivityLogModel::Picture::Request), false);
}

void fMain::ReportRespOK(const QString &strLog)
{
    report(strLog, int(ActivityLogModel::Picture::ResponseOK), true);
}

void fMain::ReportRespERR(const QString &strLog)
{
    report(strLog, int(ActivityLogModel::Picture::ResponseError), true);
}

void fMain::report(const QString &text, int picture, bool select)
{
    // The number is turned back into the Picture that the three callers passed as an int, so other
    // values must not be given.
    const int row = m_logModel->append(text, ActivityLogModel::Picture(picture));
    const QModelIndex index = m_logModel->index(row, 0);
    m_ui.lstLog->scrollTo(index);
    if (select)
        m_ui.lstLog->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void fMain::smnuVSD_Click(int index)
{
    // The tab control reports a change only when the tab is another one.
    m_ui.TabOptions->setCurrentIndex(index);
}

// Tab 0 is the only one that runs the monitor. The other two switch it off before they load their
// values. A tab control without a current tab reports -1, which changes nothing.
void fMain::onTabChanged(int index)
{
    switch (index) {
    case 0:
        setMonitorEnabled(true);
        break;
    case 1:
        setMonitorEnabled(false);
        LoadConfigTab();
        break;
    case 2:
        setMonitorEnabled(false);
        LoadSetupTab();
        break;
    default:
        break;
    }
}

bool fMain::MonitorEnabled() const
{
    return m_context.bMonitorEnabled;
}

void fMain::smnuHelp_Click(int index)
{
    try {
        switch (index) {
        case 0: {
            const QString folder = helpFolder();
            if (folder.isEmpty())
                return;
            fHelp &help = fHelp::load();
            // The viewer is shown only after the document has opened. Folder and file are joined
            // with a slash: /docs and a.pdf give /docs/a.pdf.
            help.setURL(folder + QLatin1Char('/') + m_context.sManualFile);
            help.show();
            break;
        }
        case 2: {
            fProgress &about = fProgress::load();
            about.setIsSplash(false);
            about.show();
            break;
        }
        case 3:
            if (!m_drosselOS)
                throw PlatformError(91, QStringLiteral("Object server control not available"));
            m_drosselOS->AboutBox();
            break;
        default:
            break;
        }
    } catch (const PlatformError &) {
        // setURL can fail when the viewer already exists, so it is removed before the message
        // appears. If loading failed there is no viewer, and unload does nothing.
        fHelp::unload();
        Prompt::current().showMessage({QStringLiteral("Acrobat PDF Reader is missing..."),
                                       applicationTitle(), Prompt::Icon::Critical},
                                      this);
    }
}

void fMain::closeEvent(QCloseEvent *event)
{
    // The close box unloads the drive window: every other window goes with it. The
    // window itself stays loaded, hidden, with the control that the connection uses.
    QMainWindow::closeEvent(event);
    // A refused close leaves the other windows open.
    if (event->isAccepted())
        unloadAll();
}

void fMain::unloadAll()
{
    // Runs on closing and again on destruction; the second run only meets windows opened since.
    // Windows are deleted directly, so their close handlers are not asked.
    LoadedWindows::unloadAllExcept(this);
}
