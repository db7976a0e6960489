#pragma once

#include <QCheckBox>

// A check box whose caption wraps onto further lines within the box's width (the
// design gives some captions more height than width).
class WrapCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRect indicatorRect() const;
    QRect textRect() const;
};
