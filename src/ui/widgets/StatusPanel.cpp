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

QString StatusPanel::elidedMiddle(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    if (limit <= 1)
        return limit == 1 ? QString(QChar(0x2026)) : QString();
    qsizetype head = (limit - 1) / 2;
    qsizetype tailStart = text.size() - (limit - 1 - head);
    // A cut between the two halves of a surrogate pair would leave half a character:
    // give the half up, which only shortens the result.
    if (text.at(head).isLowSurrogate())
        --head;
    if (text.at(tailStart).isLowSurrogate())
        ++tailStart;
    return text.left(head) + QChar(0x2026) + text.mid(tailStart);
}

void StatusPanel::showText(const QString &text)
{
    QString shown = elidedMiddle(text, kShownLength);
    // A line break or another control character would make the status bar grow.
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    setText(shown);
    const QString full = text.size() > kShownLength ? elidedMiddle(text, kTipLength) : QString();
    setToolTip(full.isEmpty() ? QString() : Qt::convertFromPlainText(full, Qt::WhiteSpaceNormal));
    setAccessibleDescription(full);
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
