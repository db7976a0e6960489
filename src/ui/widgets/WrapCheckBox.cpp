/*
 * Paints the check box in two parts: the style draws the indicator alone, and the caption is then
 * drawn with word wrap in the space to its right. Both rectangles are worked out from the current
 * style, font and size at each use, so nothing has to be refreshed when these change.
 */
#include "WrapCheckBox.h"

#include <QPainter>
#include <QStyleOptionButton>

QRect WrapCheckBox::indicatorRect() const
{
    const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    const int h = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    // Level with the first text line.
    const int top = qMax(0, (fontMetrics().height() - h) / 2) + 1;
    return QRect(1, top, w, h);
}

QRect WrapCheckBox::textRect() const
{
    // A 13-pixel indicator ends at 13, so the text starts at 18.
    const int left = indicatorRect().right() + 5;
    return QRect(left, 1, qMax(0, width() - left), height() - 1);
}

QSize WrapCheckBox::sizeHint() const
{
    return QCheckBox::sizeHint();
}

void WrapCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = indicatorRect();
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRect text = textRect();
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic,
                     this->text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect =
            painter
                .boundingRect(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, this->text())
                .adjusted(-1, 0, 1, 0);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

bool WrapCheckBox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}
