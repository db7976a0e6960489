#pragma once

#include <QColor>
#include <QLCDNumber>

// A seven-segment read-out: a number of digits, a fixed number of decimals and a
// segment colour, on a dark face.
class SevenSegmentDisplay : public QLCDNumber
{
    Q_OBJECT

public:
    static QColor defaultSegmentColor() { return QColor(0, 255, 0); }

    explicit SevenSegmentDisplay(QWidget *parent = nullptr);

    void setDecimals(int decimals);
    int decimals() const { return m_decimals; }
    void setSegmentColor(const QColor &color);
    QColor segmentColor() const { return m_segmentColor; }

    // Shows `value` with the set decimals.
    void setValue(double value);
    double value() const { return m_value; }
    // What the display shows, as text.
    QString shownText() const { return m_shown; }

private:
    int m_decimals = 0;
    double m_value = 0.0;
    QString m_shown;
    QColor m_segmentColor = defaultSegmentColor();
};
