#pragma once

#include <QLabel>

// A panel of a status bar. A panel with a least width never gets narrower than that
// width nor than its text, and widens with its text; a panel without one takes only
// the room that the other panels leave (its stretch), however long its text.
class StatusPanel : public QLabel
{
    Q_OBJECT

public:
    // `leastWidth` in pixels; 0 makes the panel take what is left.
    explicit StatusPanel(int leastWidth, QWidget *parent = nullptr);

    // The most characters a panel shows, and the most its tool tip holds. A longer
    // text (an object path may be megabytes) is cut in the middle, where a path
    // carries least: laying it out whole takes seconds.
    static constexpr qsizetype kShownLength = 200;
    static constexpr qsizetype kTipLength = 2000;

    // Shows `text` on one line, cut to kShownLength; when it had to be cut, the tool
    // tip and the accessible description hold it up to kTipLength.
    void showText(const QString &text);
    // `text` cut in the middle to at most `limit` characters, the cut marked with "…".
    static QString elidedMiddle(const QString &text, qsizetype limit);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_leastWidth;
};
