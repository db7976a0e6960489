#include "LedSwitch.h"

#include "CircularLed.h"

#include <QPainter>
#include <QStyleOptionButton>

LedSwitch::LedSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , m_litColor(CircularLed::defaultOnColor())
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // Every change but the program's (setOn() is silent) is the user's: a click, a key,
    // or assistive technology's toggle action, which changes the state without a click.
    connect(this, &QAbstractButton::toggled, this,
            [this](bool checked) { Q_EMIT operated(!checked); });
}

void LedSwitch::setOn(bool on)
{
    const QSignalBlocker block(this);
    setChecked(on);
    update();
}

void LedSwitch::setLitColor(const QColor &color)
{
    m_litColor = color;
    update();
}

QSize LedSwitch::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + CircularLed::kDiameter + 24,
                 qMax(metrics.height(), CircularLed::kDiameter) + 12);
}

void LedSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The face is a normal push button, sunken while on.
    QStyleOptionButton face;
    face.initFrom(this);
    face.state |= (isChecked() || isDown()) ? QStyle::State_Sunken : QStyle::State_Raised;
    face.features = QStyleOptionButton::None;
    style()->drawControl(QStyle::CE_PushButtonBevel, &face, &painter, this);

    const int side = CircularLed::kDiameter;
    const int shift = (isChecked() || isDown()) ? 1 : 0;
    const QRectF lamp(5 + shift, (height() - side) / 2.0 + shift, side, side);
    paintLed(painter, lamp, m_litColor, isChecked());

    const QRect textRect = rect().adjusted(int(lamp.right()) + 4, shift, -3, shift);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // A caption too long for one line wraps onto a second one.
    painter.drawText(textRect,
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic | Qt::TextWordWrap,
                     text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = textRect.adjusted(-2, 3, 0, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
