#pragma once

#include <QColor>
#include <QWidget>

// A round indicator lamp, 17 x 17 pixels with a raised bevel: lit in its on-colour,
// dark otherwise. Clicking it, or Space or Enter while it has the focus, reports a
// click (the status LEDs open their bit list).
class CircularLed : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn)
    Q_PROPERTY(QColor onColor READ onColor WRITE setOnColor)

public:
    // The lamp colour when nothing else is asked for.
    static QColor defaultOnColor() { return QColor(0, 230, 0); }
    static constexpr int kDiameter = 17;

    explicit CircularLed(QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    QColor onColor() const { return m_onColor; }
    void setOnColor(const QColor &color);

    QSize sizeHint() const override { return QSize(kDiameter, kDiameter); }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Space and Enter click it, as a button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_on = false;
    QColor m_onColor = defaultOnColor();
};

// Paints a lamp into `rect` (shared with the switch, which carries one).
class QPainter;
void paintLed(QPainter &painter, const QRectF &rect, const QColor &onColor, bool on);
