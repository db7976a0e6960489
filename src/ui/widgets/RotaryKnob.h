#pragma once

#include <QWidget>

// A rotary knob for a percentage: position 0 to 100, shown with the unit "%", a scale
// with tick labels of one decimal. The arrow keys step 0.5, the page keys and each
// wheel notch step 1.0; dragging turns it. Notifications keep the user's part apart
// from the program's:
//   userChanged      the user moved it (drag, key, wheel); never for setValue()
//   changeFinished   the user ended a change: mouse released after a drag, or a
//                    wheel notch (a notch is a whole change); keys end nothing
//   keyPressed       a key with a character was pressed, with its code (Enter is 13)
class RotaryKnob : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

public:
    static constexpr double kMinimum = 0.0;
    static constexpr double kMaximum = 100.0;
    static constexpr double kArrowStep = 0.5;
    static constexpr double kPageStep = 1.0;
    static constexpr double kWheelStep = 1.0;

    explicit RotaryKnob(QWidget *parent = nullptr);

    double value() const { return m_value; }
    // Program side: clamps to the range, reports valueChanged only.
    void setValue(double value);
    QString unit() const { return QStringLiteral("%"); }

    QSize sizeHint() const override { return QSize(113, 97); }

Q_SIGNALS:
    void valueChanged(double value);
    void userChanged(double value);
    void changeFinished();
    void keyPressed(int code);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Sets the value on the user's behalf; true when it changed.
    bool userSet(double value);
    double valueAt(const QPointF &point) const;
    QRectF dialRect() const;
    QFont labelFont() const;

    double m_value = 0.0;
    bool m_dragging = false;
    double m_wheelRemainder = 0.0;
};
