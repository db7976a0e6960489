#include "TestSupport.h"

#include "CircularLed.h"
#include "LedSwitch.h"
#include "Prompt.h"
#include "RotaryKnob.h"
#include "SevenSegmentDisplay.h"
#include "StatusPanel.h"
#include "StripChart.h"
#include "UiTestSupport.h"
#include "fAma.h"
#include "fControlWord.h"
#include "fMain.h"
#include "fProgress.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A widget that hands its focus on (a chart's drawing area) is not a stop of its own.
bool takesTab(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() &&
           !w->focusProxy();
}

// The controls that Tab reaches on the shown page, in the order Tab reaches them,
// starting from the tab bar.
QStringList tabChain(fMain &window)
{
    QWidget *page = window.controls().TabOptions->currentWidget();
    QStringList chain;
    QWidget *w = window.controls().TabOptions->tabBar();
    for (int guard = 0; guard < 500; ++guard) {
        w = w->nextInFocusChain();
        if (w == window.controls().TabOptions->tabBar())
            break;
        if (takesTab(w) && page->isAncestorOf(w))
            chain.append(w->objectName().isEmpty()
                             ? QString::fromLatin1(w->metaObject()->className())
                             : w->objectName());
    }
    return chain;
}

QString accessibleName(QObject *control)
{
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(control);
    return access ? access->text(QAccessible::Name) : QString();
}

class WindowUsabilityTest : public ::testing::Test
{
protected:
    void SetUp() override { window.show(); }
    ScriptedPrompt prompt;
    fMain window;
};

// Tab walks each page as it is laid out: frame by frame, left column before right,
// top to bottom inside a frame; nothing out of sight or disabled is in the way.
TEST_F(WindowUsabilityTest, TabFollowsTheLayoutOfEachPage)
{
    const QStringList expected[] = {
        {QStringLiteral("cmbSelMonitor"), QStringLiteral("ledState_0"),
         QStringLiteral("ledState_1"), QStringLiteral("ledState_2"), QStringLiteral("ledState_3"),
         QStringLiteral("ledState_4"), QStringLiteral("ledState_5"), QStringLiteral("cmdSw"),
         QStringLiteral("cmdReset"), QStringLiteral("knobSpeed"), QStringLiteral("optChartNv_0"),
         QStringLiteral("cmdAdvance"), QStringLiteral("chartMonitor")},
        {QStringLiteral("txtWParamInx"), QStringLiteral("txtWParamVal"), QStringLiteral("chkStore"),
         QStringLiteral("CmdWrite"), QStringLiteral("txtRParamInx"), QStringLiteral("cmdRead"),
         QStringLiteral("txtSetupCp_5"), QStringLiteral("txtSetupCp_6"),
         QStringLiteral("txtSetupCp_7"), QStringLiteral("txtSetupCp_8"),
         QStringLiteral("txtSetupCp_9"), QStringLiteral("txtMaxSendT"),
         QStringLiteral("cmdCfgApply"), QStringLiteral("cmdCancel")},
        {QStringLiteral("txtSetupCp_0"), QStringLiteral("txtSetupCp_1"),
         QStringLiteral("txtSetupCp_2"), QStringLiteral("txtSetupCp_3"),
         QStringLiteral("txtSetupCp_4"), QStringLiteral("cmdSetupApply"),
         QStringLiteral("cmdSetupCancel")}};
    for (int tab = 0; tab < 3; ++tab) {
        window.controls().TabOptions->setCurrentIndex(tab);
        EXPECT_EQ(tabChain(window), expected[tab]) << "tab " << tab;
    }
    // The bit list shown over the first frame comes first, then its Hide button.
    window.controls().TabOptions->setCurrentIndex(0);
    window.ledState_Click(2);
    const QStringList shown = tabChain(window);
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.mid(0, 2),
              (QStringList{QStringLiteral("lstState_2"), QStringLiteral("cmdHide")}));
}

// Per page, no two controls that can be reached at once answer the same Alt key:
// the menu titles, the tab captions and the page's enabled buttons. The one pair the
// captions force ("&Help", and "&Hide" while the bit-list details are shown) is
// settled: the key hides the details.
TEST_F(WindowUsabilityTest, AccessKeysAreUniqueOnEveryPage)
{
    for (int tab = 0; tab < 3; ++tab) {
        window.controls().TabOptions->setCurrentIndex(tab);
        if (tab == 0)
            window.ledState_Click(0); // the detail frame with its Hide button
        QMap<QKeySequence, QStringList> owners;
        for (QAction *menu : window.menuBar()->actions())
            owners[QKeySequence::mnemonic(menu->text())].append(menu->objectName());
        QTabBar *tabs = window.controls().TabOptions->tabBar();
        for (int i = 0; i < tabs->count(); ++i)
            owners[QKeySequence::mnemonic(tabs->tabText(i))].append(tabs->tabText(i));
        const QWidget *page = window.controls().TabOptions->currentWidget();
        for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && button->isEnabled())
                owners[QKeySequence::mnemonic(button->text())].append(button->objectName());
        }
        for (QLabel *label : page->findChildren<QLabel *>()) {
            if (label->isVisible() && label->buddy())
                owners[QKeySequence::mnemonic(label->text())].append(label->objectName());
        }
        owners.remove(QKeySequence());
        if (tab == 0) {
            const QKeySequence altH(Qt::ALT | Qt::Key_H);
            EXPECT_EQ(owners.take(altH),
                      (QStringList{QStringLiteral("mnuHelp"), QStringLiteral("cmdHide")}));
            QTest::keyClick(window.controls().cmdSw, Qt::Key_H, Qt::AltModifier);
            QTRY_VERIFY_WITH_TIMEOUT(!window.controls().cmdHide->isEnabled(), 2000);
        }
        for (auto it = owners.cbegin(); it != owners.cend(); ++it)
            EXPECT_EQ(it.value().size(), 1)
                << "tab " << tab << ": " << it.key().toString().toStdString() << " "
                << it.value().join(u' ').toStdString();
    }
}

// Every control Tab reaches has a name for assistive tools, and the instruments say
// what they are: a lamp a checkable button, the knob a dial with a value, the chart a
// chart.
TEST_F(WindowUsabilityTest, EveryReachableControlHasANameAndTheInstrumentsTheirRoles)
{
    window.ledState_Click(1);
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || w->focusProxy())
            continue;
        EXPECT_FALSE(accessibleName(w).trimmed().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    const fMain::Controls &c = window.controls();
    QAccessibleInterface *lamp = QAccessible::queryAccessibleInterface(c.ledState[0]);
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->role(), QAccessible::Button);
    EXPECT_TRUE(lamp->state().checkable);
    c.ledState[0]->setOn(true);
    EXPECT_TRUE(lamp->state().checked);

    QAccessibleInterface *knob = QAccessible::queryAccessibleInterface(c.knobSpeed);
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->role(), QAccessible::Dial);
    ASSERT_TRUE(knob->valueInterface());
    c.knobSpeed->setValue(42.5);
    EXPECT_EQ(knob->valueInterface()->currentValue().toDouble(), 42.5);
    EXPECT_EQ(knob->valueInterface()->maximumValue().toDouble(), RotaryKnob::kMaximum);

    QAccessibleInterface *chart = QAccessible::queryAccessibleInterface(c.chartMonitor);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name), c.fmeGraph->title());

    // A value box is named by the label beside it, whatever text the label has; the
    // two parameter frames' boxes also by their frame.
    EXPECT_EQ(accessibleName(c.txtSetupCp[7]), c.lblSetupCp[7]->text());
    EXPECT_NE(accessibleName(c.txtWParamInx), accessibleName(c.txtRParamInx));
    EXPECT_TRUE(accessibleName(c.txtRParamInx).startsWith(c.fmeReadParam->title()));
}

// The dialogs of the drive window: each control Tab reaches is named, Alt keys are
// unique, and the control-word editor says why it cannot send after a failed read.
TEST_F(WindowUsabilityTest, TheDialogsNameTheirControlsAndSayWhyTheyCannotSend)
{
    fAma &adaptation = fAma::open(window);
    fControlWord &editor = fControlWord::load(window);
    fProgress &about = fProgress::load();
    about.setIsSplash(false);
    editor.show();
    about.show();
    for (QWidget *dialog : std::initializer_list<QWidget *>{&adaptation, &editor, &about}) {
        QMap<QKeySequence, QStringList> owners;
        for (QWidget *w : dialog->findChildren<QWidget *>()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->focusProxy()) {
                EXPECT_FALSE(accessibleName(w).trimmed().isEmpty())
                    << dialog->objectName().toStdString() << " " << w->objectName().toStdString();
            }
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                owners[QKeySequence::mnemonic(button->text())].append(button->objectName());
        }
        owners.remove(QKeySequence());
        for (const QStringList &names : std::as_const(owners))
            EXPECT_EQ(names.size(), 1) << names.join(u' ').toStdString();
    }

    editor.setReadFailed();
    auto *ok = editor.findChild<QPushButton *>(QStringLiteral("cmdOK"));
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(ok->toolTip().contains(QStringLiteral("could not be read")));
    fProgress::unload();
    delete fControlWord::loaded();
    delete fAma::loaded();
}

// A control switched off because the device is not online says so, and gets its own
// tip back when the device comes online.
TEST_F(WindowUsabilityTest, DisabledDriveControlsSayWhy)
{
    const fMain::Controls &c = window.controls();
    c.cmdCfgApply->setToolTip(QStringLiteral("own tip"));
    window.setPanelText(QStringLiteral("STATE"), QStringLiteral("Soft Offline "));
    window.EnableDriveControls(false);
    for (QWidget *w :
         std::initializer_list<QWidget *>{c.cmdSw, c.knobSpeed, c.cmdReset, c.cmbSelMonitor,
                                          c.cmdAdvance, c.cmdCfgApply, c.cmdSetupCancel}) {
        EXPECT_FALSE(w->isEnabled());
        EXPECT_TRUE(w->toolTip().contains(QStringLiteral("not online (Soft Offline)")))
            << w->objectName().toStdString() << ": " << w->toolTip().toStdString();
        EXPECT_EQ(w->statusTip(), w->toolTip());
    }
    window.EnableDriveControls(true);
    EXPECT_EQ(c.cmdCfgApply->toolTip(), QStringLiteral("own tip"));
    EXPECT_TRUE(c.cmdSw->statusTip().isEmpty());
    EXPECT_FALSE(c.cmdSw->toolTip().contains(QStringLiteral("not online")));
}

// An object path of megabytes is shown cut in the middle, on one line, its ends kept;
// the tip holds more of it, also bounded. Short paths are shown whole, without a tip.
TEST_F(WindowUsabilityTest, TheDevicePanelShowsAHugePathBounded)
{
    const QString head = QStringLiteral("Demo/System/");
    const QString tail = QStringLiteral("/RZT1/VSD");
    const QString huge = head + QString(2 * 1024 * 1024, u'<') + u'\n' + tail;
    window.setPanelText(QStringLiteral("DEVICE"), huge);
    QLabel *panel = window.statusPanel(QStringLiteral("DEVICE"));
    const QString shown = panel->text();
    EXPECT_LE(shown.size(), StatusPanel::kShownLength);
    EXPECT_TRUE(shown.startsWith(head));
    EXPECT_TRUE(shown.endsWith(tail));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_FALSE(shown.contains(u'\n'));
    EXPECT_LE(panel->accessibleDescription().size(), StatusPanel::kTipLength);
    EXPECT_TRUE(panel->accessibleDescription().startsWith(head));
    // Escaped, so the tip shows the text and not markup made of it.
    EXPECT_TRUE(panel->toolTip().contains(QStringLiteral("&lt;")));
    EXPECT_LE(panel->toolTip().size(), 6 * StatusPanel::kTipLength);

    window.setPanelText(QStringLiteral("DEVICE"), QStringLiteral("Demo/System/Drives/RZT1/VSD"));
    EXPECT_EQ(panel->text(), QStringLiteral("Demo/System/Drives/RZT1/VSD"));
    EXPECT_TRUE(panel->toolTip().isEmpty());
}

TEST(StatusPanelTest, ElidingInTheMiddleKeepsTheLimitAndWholeCharacters)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    struct Case
    {
        QString text;
        qsizetype limit;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("abcdef"), 6, QStringLiteral("abcdef")},
        {QStringLiteral("abcdefg"), 6, QStringLiteral("ab\u2026efg")},
        {QStringLiteral("abcdefg"), 1, QStringLiteral("\u2026")},
        {QStringLiteral("abcdefg"), 0, QString()},
        // A cut through a surrogate pair gives the half pair up.
        {QStringLiteral("a") + emoji + emoji + QStringLiteral("b"), 4, QStringLiteral("a\u2026b")},
    };
    for (const Case &c : cases) {
        const QString result = StatusPanel::elidedMiddle(c.text, c.limit);
        EXPECT_EQ(result, c.expected) << c.text.toStdString() << " " << c.limit;
        EXPECT_LE(result.size(), c.limit);
        EXPECT_TRUE(result.isValidUtf16());
    }
}

} // namespace
