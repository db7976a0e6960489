/*
 * Formats a number as text for the LCD and keeps the unrounded value, so that setDecimals() can
 * format it again: 2.376 shown as 2 becomes 2.38 with two decimals.
 */
#include "SevenSegmentDisplay.h"

SevenSegmentDisplay::SevenSegmentDisplay(QWidget *parent)
    : QLCDNumber(parent)
{
    setSegmentStyle(QLCDNumber::Flat);
    setSmallDecimalPoint(true);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    setSegmentColor(m_segmentColor);
    setValue(0.0);
}

void SevenSegmentDisplay::setDecimals(int decimals)
{
    m_decimals = qMax(0, decimals);
    setValue(m_value);
}

void SevenSegmentDisplay::setSegmentColor(const QColor &color)
{
    m_segmentColor = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(16, 16, 16));
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Light, color.lighter(130));
    // Flat segments are painted in WindowText; Light and Dark colour the sunken frame.
    pal.setColor(QPalette::Dark, color.darker(200));
    setPalette(pal);
}

void SevenSegmentDisplay::setValue(double value)
{
    m_value = value;
    m_shown = QString::number(value, 'f', m_decimals);
    display(m_shown);
}
