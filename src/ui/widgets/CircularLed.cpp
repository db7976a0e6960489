#include "CircularLed.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

void paintLed(QPainter &painter, const QRectF &rect, const QColor &onColor, bool on)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Raised bevel: light from the top left, shadow at the bottom right.
    QLinearGradient bevel(rect.topLeft(), rect.bottomRight());
    bevel.setColorAt(0.0, QColor(255, 255, 255));
    bevel.setColorAt(1.0, QColor(90, 90, 90));
    painter.setPen(Qt::NoPen);
    painter.setBrush(bevel);
    painter.drawEllipse(rect);

    const QRectF lamp = rect.adjusted(2.5, 2.5, -2.5, -2.5);
    const QColor base = on ? onColor : onColor.darker(420);
    QRadialGradient glow(lamp.center() - QPointF(lamp.width() / 5, lamp.height() / 5),
                         lamp.width() * 0.7);
    glow.setColorAt(0.0, on ? base.lighter(170) : base.lighter(130));
    glow.setColorAt(1.0, base);
    painter.setBrush(glow);
    painter.setPen(QPen(QColor(40, 40, 40), 0.6));
    painter.drawEllipse(lamp);
    painter.restore();
}

namespace {
// To assistive technology the lamp is a button (pressing it opens what a click opens)
// whose checked state tells whether it is lit.
class CircularLedAccessible : public QAccessibleWidget
{
public:
    explicit CircularLedAccessible(CircularLed *led)
        : QAccessibleWidget(led, QAccessible::Button)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checked = led()->isOn();
        return state;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction())
            QAccessibleWidget::doAction(name);
        else if (led()->isEnabled())
            Q_EMIT led()->clicked();
    }

private:
    CircularLed *led() const { return static_cast<CircularLed *>(widget()); }
};

QAccessibleInterface *accessibleLed(const QString &className, QObject *object)
{
    if (className == QLatin1String("CircularLed") && object && object->isWidgetType())
        return new CircularLedAccessible(static_cast<CircularLed *>(object));
    return nullptr;
}
} // namespace

CircularLed::CircularLed(QWidget *parent)
    : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleLed);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, so the keyboard can open what a click opens.
    setFocusPolicy(Qt::TabFocus);
}

void CircularLed::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    update();
    QAccessible::State lit;
    lit.checked = true;
    QAccessibleStateChangeEvent event(this, lit);
    QAccessible::updateAccessibility(&event);
}

void CircularLed::setOnColor(const QColor &color)
{
    m_onColor = color;
    update();
}

void CircularLed::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal side = qMin(width(), height());
    paintLed(painter, QRectF(0.5, 0.5, side - 1, side - 1), m_onColor, m_on);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CircularLed::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT clicked();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CircularLed::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
