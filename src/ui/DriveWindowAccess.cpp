#include "DriveWindowAccess.h"

#include "CircularLed.h"
#include "InstrumentAccessibility.h"
#include "LedSwitch.h"
#include "RotaryKnob.h"
#include "SevenSegmentDisplay.h"
#include "StripChart.h"
#include "UniformListView.h"
#include "fMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVariant>

namespace {

// The control's own tool tip while it is disabled, kept so it can come back.
const char *const kOwnToolTip = "vsdOwnToolTip";

void nameBy(QLabel *label, QWidget *control)
{
    if (label && control)
        label->setBuddy(control);
}

// "&Hide" of the bit-list details and the "&Help" menu share Alt+H. While the details
// are shown the key hides them (the menu stays reachable with F10 or Alt and the
// arrows); otherwise it opens the menu.
class HideKeyFirst final : public QObject
{
public:
    HideKeyFirst(QWidget *window, QAbstractButton *hide)
        : QObject(window)
        , m_window(window)
        , m_hide(hide)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) ||
            !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != m_window)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->keyCombination() != QKeyCombination(Qt::AltModifier, Qt::Key_H) ||
            !m_hide->isEnabled() || !m_hide->isVisible())
            return false;
        // Taken from the shortcut map, then pressed here when the key arrives.
        key->accept();
        if (type == QEvent::KeyPress)
            m_hide->animateClick();
        return true;
    }

private:
    QWidget *m_window;
    QAbstractButton *m_hide;
};

// Tips from the text table stay.
void tipUnlessTipped(QWidget *control, const QString &tip)
{
    if (control->toolTip().isEmpty())
        control->setToolTip(tip);
}

} // namespace

void DescribeDriveWindow(fMain &window)
{
    installInstrumentAccessibility();
    const fMain::Controls &c = window.controls();

    // A label's buddy names its box for assistive tools, whatever text the label
    // gets from the text table. The window pairs each "lblX" with its "txtX" itself;
    // this label's box has another name.
    nameBy(c.lblManNv, c.txtSpeed);
    // The two parameter frames have the same labels: their boxes are named with the
    // frame's title too.
    for (const char *box : {"WParamInx", "WParamVal", "RParamInx", "RParamVal"}) {
        const QString name = QString::fromLatin1(box);
        auto *label = window.findChild<QLabel *>(QStringLiteral("lbl") + name);
        auto *edit = window.findChild<QLineEdit *>(QStringLiteral("txt") + name);
        auto *frame = qobject_cast<QGroupBox *>(edit ? edit->parentWidget() : nullptr);
        if (label && frame)
            edit->setAccessibleName(frame->title() + QStringLiteral(": ") + label->text());
    }
    tipUnlessTipped(c.txtRParamVal, QStringLiteral("The value read with Recall (shown only)"));
    tipUnlessTipped(c.optChartNv[1], QStringLiteral("Choose a variable in the channel list to "
                                                    "chart it beside the speed"));

    c.knobSpeed->setAccessibleName(QStringLiteral("Speed reference"));
    tipUnlessTipped(
        c.knobSpeed,
        QStringLiteral("Speed reference in percent: arrow keys step 0.5, Page Up/Down 1"));
    c.cmbSelMonitor->setAccessibleName(QStringLiteral("Monitored variable"));
    tipUnlessTipped(c.cmbSelMonitor,
                    QStringLiteral("The variable shown below and offered to the chart"));
    // The read-out shows what the channel list has chosen.
    c.txtOptional->setAccessibleName(QStringLiteral("Monitored variable value"));
    QObject::connect(c.cmbSelMonitor, &QComboBox::currentTextChanged, c.txtOptional,
                     [display = c.txtOptional](const QString &channel) {
                         display->setAccessibleDescription(channel);
                     });
    c.chartMonitor->setAccessibleName(c.fmeGraph->title());
    c.TabOptions->setAccessibleName(QStringLiteral("Drive pages"));
    c.lstLog->setAccessibleName(QStringLiteral("Activity log"));
    for (size_t k = 0; k < c.lstState.size(); ++k) {
        c.lstState[k]->setAccessibleName(c.ledState[k]->accessibleName() + QStringLiteral(" bits"));
        tipUnlessTipped(c.ledState[k],
                        QStringLiteral("Show the bits of ") + c.ledState[k]->accessibleName());
    }

    // The bit-list details are shown over the first frame, so Tab reaches them first;
    // then the frames in their columns, top to bottom.
    QList<QWidget *> order(c.lstState.begin(), c.lstState.end());
    order << c.cmdHide << c.cmbSelMonitor;
    order << QList<QWidget *>(c.ledState.begin(), c.ledState.end());
    order << c.cmdSw << c.cmdReset << c.knobSpeed << c.optChartNv[0] << c.optChartNv[1]
          << c.cmdAdvance << c.chartMonitor;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    new HideKeyFirst(&window, c.cmdHide);
}

void ExplainDisabled(QWidget *control, bool enabled, const QString &reason)
{
    const QVariant own = control->property(kOwnToolTip);
    if (enabled) {
        if (own.isValid()) {
            control->setToolTip(own.toString());
            control->setProperty(kOwnToolTip, QVariant());
        }
        control->setStatusTip(QString());
        return;
    }
    if (!own.isValid())
        control->setProperty(kOwnToolTip, control->toolTip());
    // Qt shows the tool tips of disabled widgets too.
    control->setToolTip(reason);
    control->setStatusTip(reason);
}
