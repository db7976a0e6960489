#pragma once

#include <QAbstractButton>
#include <QColor>

// A push switch with a lamp in it: each press by the user flips it on or off, and the
// lamp shows the state in the lit colour. The caption is the button text. Setting the
// state from the program reports no operation.
class LedSwitch : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QColor litColor READ litColor WRITE setLitColor)

public:
    explicit LedSwitch(QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    // Program side: no `operated` notification.
    void setOn(bool on);
    QColor litColor() const { return m_litColor; }
    void setLitColor(const QColor &color);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user operated the switch; `wasOn` is the state from before the operation.
    void operated(bool wasOn);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_litColor;
};
