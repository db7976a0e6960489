/*
 * Draws a round lamp and turns mouse and key input into clicked(). Input does not change the lamp:
 * only setOn() does, and it schedules the repaint in which paintEvent() reads the new state. The
 * drawing itself is a free function that needs just a painter, so lamps can also be painted into
 * icons and other widgets.
 */
#include "CircularLed.h"

#include "InstrumentAccessibility.h"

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
    // A factor of 420 divides the brightness by 4.2, so a green of 230 drops to about 55 and the
    // dark lamp keeps its hue.
    const QColor base = on ? onColor : onColor.darker(420);
    // The bright spot sits a fifth of the size up and to the left, to agree with the light on the
    // bevel.
    QRadialGradient glow(lamp.center() - QPointF(lamp.width() / 5, lamp.height() / 5),
                         lamp.width() * 0.7);
    glow.setColorAt(0.0, on ? base.lighter(170) : base.lighter(130));
    glow.setColorAt(1.0, base);
    painter.setBrush(glow);
    painter.setPen(QPen(QColor(40, 40, 40), 0.6));
    painter.drawEllipse(lamp);
    painter.restore();
}

CircularLed::CircularLed(QWidget *parent)
    : QWidget(parent)
{
    // Before anything asks for this lamp's accessible interface, which is then kept.
    installInstrumentAccessibility();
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
    // At a side of 17 this is a 16-pixel circle from 0.5 to 16.5, so its smoothed edge stays
    // inside the widget.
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
    // A release outside the lamp does not count, so a press can be taken back by dragging off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
