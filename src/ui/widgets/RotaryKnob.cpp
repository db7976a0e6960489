/*
 * Turns mouse, key and wheel input into one clamped value and draws the knob from it. User input
 * goes through userSet(), which calls setValue(), so valueChanged is emitted before userChanged; a
 * direct setValue() stops at the first signal. Painting and hit-testing share dialRect() and the
 * same 270-degree scale, so the pointer turns to where the mouse is; a change to the geometry or
 * to the scale has to keep both sides in step.
 */
#include "RotaryKnob.h"

#include "InstrumentAccessibility.h"

#include <QKeyEvent>
#include <QPainter>
#include <QtMath>

namespace {
// The scale runs clockwise over 270 degrees, from bottom left to bottom right.
constexpr double kStartAngle = 225.0; // degrees, counter-clockwise from 3 o'clock
constexpr double kSweep = 270.0;
constexpr int kLabelSteps = 5;
// Between the dial's edge and its tick labels, in pixels.
constexpr double kLabelGap = 5.0;

// Linear from value to angle: 0 gives 225, 50 gives 90 (straight up) and 100 gives -45 degrees.
// valueAt() is the inverse.
double angleOf(double value)
{
    return kStartAngle -
           kSweep * (value - RotaryKnob::kMinimum) / (RotaryKnob::kMaximum - RotaryKnob::kMinimum);
}

// The sine is negated because widget y grows downwards while the angles run counter-clockwise.
QPointF polar(const QPointF &centre, double radius, double degrees)
{
    const double radians = qDegreesToRadians(degrees);
    return centre + QPointF(radius * qCos(radians), -radius * qSin(radians));
}
} // namespace

RotaryKnob::RotaryKnob(QWidget *parent)
    : QWidget(parent)
{
    // Before anything asks for this knob's accessible interface, which is then kept.
    installInstrumentAccessibility();
    setFocusPolicy(Qt::StrongFocus);
}

void RotaryKnob::setValue(double value)
{
    value = qBound(kMinimum, value, kMaximum);
    if (value == m_value)
        return;
    // Stored before the signal goes out, so a slot that reads value() sees the new number, and one
    // that sets the same value again returns above instead of looping.
    m_value = value;
    update();
    Q_EMIT valueChanged(m_value);
}

// Compares before and after because setValue() may clamp the request away: at 100 an arrow key
// asks for 100.5, the value stays 100 and neither signal is sent.
bool RotaryKnob::userSet(double value)
{
    const double before = m_value;
    setValue(value);
    if (m_value == before)
        return false;
    Q_EMIT userChanged(m_value);
    return true;
}

QFont RotaryKnob::labelFont() const
{
    QFont small = font();
    // A font sized in pixels reports a point size of -1; the floor of 6 covers that as well as
    // small fonts. A 9-point font gives 7.5.
    small.setPointSizeF(qMax(6.0, font().pointSizeF() - 1.5));
    return small;
}

QRectF RotaryKnob::dialRect() const
{
    // Room for the tick labels around the dial and the read-out below it.
    const QFontMetricsF labels(labelFont());
    const QFontMetricsF text(font());
    const double labelWidth = labels.horizontalAdvance(QStringLiteral("100.0"));
    const double gap = kLabelGap + 1;
    // The largest square that leaves a label's width on both sides and, in height, a label row
    // above and below plus the read-out. The floor of 10 keeps the size positive in a tiny widget.
    const double side = qMax(10.0, qMin(width() - 2 * (labelWidth + gap),
                                        height() - text.height() - 2 * (labels.height() + gap)));
    return QRectF((width() - side) / 2, labels.height() + gap, side, side);
}

double RotaryKnob::valueAt(const QPointF &point) const
{
    const QPointF d = point - dialRect().center();
    // The result lies between -180 and 180. A point straight right of the centre is at 0 degrees,
    // so 225 along the scale; 225 / 270 of the range is 83.33, rounded to 83.5 below.
    double degrees = qRadiansToDegrees(qAtan2(-d.y(), d.x()));
    // Measure clockwise from the start of the scale.
    double along = kStartAngle - degrees;
    while (along < 0)
        along += 360.0;
    while (along >= 360.0)
        along -= 360.0;
    // The gap is 90 degrees wide, so its middle lies at 315: 305 along becomes 270 (value 100),
    // 325 becomes 0.
    if (along > kSweep) // the gap at the bottom: snap to the nearer end
        along = along > kSweep + (360.0 - kSweep) / 2 ? 0.0 : kSweep;
    const double raw = kMinimum + (kMaximum - kMinimum) * along / kSweep;
    return qRound(raw * 2.0) / 2.0; // the arrow-key resolution
}

void RotaryKnob::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dial = dialRect();
    const QPointF centre = dial.center();
    const double radius = dial.width() / 2;
    const QPalette pal = palette();
    const QColor ink =
        pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);

    // Scale: ticks every 10, longer ones with labels every 20.
    painter.setPen(QPen(ink, 1));
    for (int i = 0; i <= 10; ++i) {
        const double a = angleOf(kMinimum + i * (kMaximum - kMinimum) / 10);
        const double inner = radius + ((i % 2) ? 1.5 : 0.5);
        painter.drawLine(polar(centre, inner, a), polar(centre, radius + 4, a));
    }
    painter.setFont(labelFont());
    const QFontMetricsF metrics(labelFont());
    for (int i = 0; i <= kLabelSteps; ++i) {
        const double v = kMinimum + i * (kMaximum - kMinimum) / kLabelSteps;
        const QString label = QString::number(v, 'f', 1);
        const double a = angleOf(v);
        // The label's nearest edge sits just outside the ticks, whatever the direction.
        const double w = metrics.horizontalAdvance(label);
        const double h = metrics.height();
        const double radians = qDegreesToRadians(a);
        // Half the label box's extent along this direction: a box of 20 by 10 at 225 degrees gives
        // 0.71 * 10 + 0.71 * 5, about 10.6 pixels.
        const double reach = qAbs(qCos(radians)) * w / 2 + qAbs(qSin(radians)) * h / 2;
        QRectF box(0, 0, w, h);
        box.moveCenter(polar(centre, radius + kLabelGap + reach, a));
        painter.drawText(box, Qt::AlignCenter, label);
    }

    // Body with a bevel, then the pointer.
    QLinearGradient bevel(dial.topLeft(), dial.bottomRight());
    bevel.setColorAt(0, pal.color(QPalette::Light));
    bevel.setColorAt(1, pal.color(QPalette::Dark));
    painter.setPen(QPen(pal.color(QPalette::Shadow), 1));
    painter.setBrush(bevel);
    painter.drawEllipse(dial.adjusted(1, 1, -1, -1));
    const QRectF cap = dial.adjusted(radius * 0.22, radius * 0.22, -radius * 0.22, -radius * 0.22);
    painter.setBrush(pal.color(QPalette::Button));
    painter.drawEllipse(cap);
    const double a = angleOf(m_value);
    painter.setPen(QPen(isEnabled() ? QColor(200, 0, 0) : ink, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(polar(centre, radius * 0.2, a), polar(centre, radius * 0.72, a));

    // Read-out below the dial.
    painter.setFont(font());
    painter.setPen(ink);
    const QRectF readout(0, dial.bottom() - 2, width(), height() - dial.bottom() + 2);
    painter.drawText(readout, Qt::AlignHCenter | Qt::AlignBottom,
                     QString::number(m_value, 'f', 1) + QStringLiteral(" ") + unit());
    if (hasFocus()) {
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        // Without this the focus ring would be filled with the cap's brush and cover the knob.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(dial.adjusted(-1, -1, 1, 1));
    }
}

void RotaryKnob::keyPressEvent(QKeyEvent *event)
{
    double step = 0.0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        step = kArrowStep;
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        step = -kArrowStep;
        break;
    case Qt::Key_PageUp:
        step = kPageStep;
        break;
    case Qt::Key_PageDown:
        step = -kPageStep;
        break;
    default:
        break;
    }
    // Accepted even when the value is already at its end, so the key does not reach the parent
    // widget.
    if (step != 0.0) {
        userSet(m_value + step);
        event->accept();
        return;
    }
    int code = 0;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        code = 13;
    else if (!event->text().isEmpty())
        code = event->text().at(0).unicode();
    if (code != 0) {
        Q_EMIT keyPressed(code);
        event->accept();
        return;
    }
    // Keys without text, such as Shift, go to the base class, which ignores the event so that the
    // parent gets it.
    QWidget::keyPressEvent(event);
}

void RotaryKnob::wheelEvent(QWheelEvent *event)
{
    // 120 units are one notch; high-resolution wheels send parts of it.
    m_wheelRemainder += event->angleDelta().y() / 120.0;
    // The cast truncates toward zero, so both directions work alike: 180 units give one notch and
    // keep 0.5, and a following -60 cancels that half.
    const int notches = int(m_wheelRemainder);
    m_wheelRemainder -= notches;
    event->accept();
    if (notches == 0)
        return;
    if (userSet(m_value + notches * kWheelStep))
        Q_EMIT changeFinished();
}

void RotaryKnob::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    userSet(valueAt(event->position()));
}

void RotaryKnob::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        userSet(valueAt(event->position()));
}

void RotaryKnob::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    // Sent after each left-button drag, even one that left the value as it was.
    Q_EMIT changeFinished();
}
