#include "StatusPanel.h"

StatusPanel::StatusPanel(int leastWidth, QWidget *parent)
    : QLabel(parent)
    , m_leastWidth(leastWidth)
{
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setIndent(3);
    // A fitting panel keeps the width its text needs; the stretching one gives way.
    setSizePolicy(leastWidth > 0 ? QSizePolicy::Fixed : QSizePolicy::Ignored,
                  QSizePolicy::Preferred);
}

QSize StatusPanel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    if (m_leastWidth > 0)
        hint.setWidth(qMax(hint.width(), m_leastWidth));
    return hint;
}

QSize StatusPanel::minimumSizeHint() const
{
    if (m_leastWidth > 0)
        return sizeHint();
    QSize hint = QLabel::minimumSizeHint();
    hint.setWidth(0);
    return hint;
}
