/*
 * Describes the instrument widgets to assistive tools. Qt calls the installed factory with an
 * object's class name, and the factory wraps the widget in a matching interface. The wrappers keep
 * no copy of the state: each query reads the live widget. A lamp can also be pressed through its
 * wrapper, whereas the knob can only be read.
 */
#include "InstrumentAccessibility.h"

#include "CircularLed.h"
#include "RotaryKnob.h"
#include "StripChart.h"

#include <QAccessibleWidget>

namespace {

// A lamp: pressing it opens its details; lit reads as checked.
class LampAccessible final : public QAccessibleWidget
{
public:
    explicit LampAccessible(CircularLed *lamp)
        : QAccessibleWidget(lamp, QAccessible::Button)
    {
        // Lets Qt report the objects connected to this signal as controlled by the lamp.
        addControllingSignal(QStringLiteral("clicked()"));
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Without this flag a dark lamp would read as a plain button and not as one that is
        // unchecked.
        s.checkable = true;
        s.checked = lamp()->isOn();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return lamp()->isOn() ? QStringLiteral("On") : QStringLiteral("Off");
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // A press emits the widget's own signal and so takes the same path as a mouse click. On a
    // disabled lamp it does nothing; other actions go to the base class.
    void doAction(const QString &name) override
    {
        if (name != pressAction())
            QAccessibleWidget::doAction(name);
        else if (lamp()->isEnabled())
            Q_EMIT lamp()->clicked();
    }

private:
    CircularLed *lamp() const { return static_cast<CircularLed *>(widget()); }
};

// The speed knob: a dial whose value the tools read (setting it stays with the operator).
class KnobAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit KnobAccessible(RotaryKnob *knob)
        : QAccessibleWidget(knob, QAccessible::Dial)
    {
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt finds the value interface by asking here, not through the C++ inheritance; without
        // this branch the dial would seem to have no value.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        // One decimal, then the unit directly: a value of 50 starts as "50.0".
        if (t == QAccessible::Value)
            return QString::number(knob()->value(), 'f', 1) + knob()->unit();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return knob()->value(); }
    // The speed goes to the drive only on the operator's own turn of the knob (keys,
    // wheel, drag), which the tools reach through the keyboard.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return RotaryKnob::kMaximum; }
    QVariant minimumValue() const override { return RotaryKnob::kMinimum; }
    QVariant minimumStepSize() const override { return RotaryKnob::kArrowStep; }

private:
    RotaryKnob *knob() const { return static_cast<RotaryKnob *>(widget()); }
};

// Qt tries the object's own class name first and then those of its base classes, so the casts also
// hold for subclasses. The names are plain strings: a renamed class would still compile but lose
// its role here. Null leaves the object to other factories.
QAccessibleInterface *instrumentFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("CircularLed"))
        return new LampAccessible(static_cast<CircularLed *>(object));
    if (className == QLatin1String("RotaryKnob"))
        return new KnobAccessible(static_cast<RotaryKnob *>(object));
    if (className == QLatin1String("StripChart"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Chart);
    return nullptr;
}

} // namespace

void installInstrumentAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(instrumentFactory);
}
