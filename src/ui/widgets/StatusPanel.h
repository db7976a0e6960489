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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_leastWidth;
};
