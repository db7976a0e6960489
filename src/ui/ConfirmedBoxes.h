#pragma once

#include <QHash>

class QLineEdit;

// Whether a value box shows a value confirmed as the drive's, kept as data; the box
// shows it, in red while it is not. A box never set counts as not confirmed, as the
// design shows it at load.
class ConfirmedBoxes
{
public:
    void set(QLineEdit *box, bool confirmed);
    bool isConfirmed(const QLineEdit *box) const { return m_confirmed.value(box, false); }

private:
    QHash<const QLineEdit *, bool> m_confirmed;
};
