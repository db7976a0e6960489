/*
 * Stores a box's state and recolours its text; the confirmed colour is the application palette's
 * WindowText.
 */
#include "ConfirmedBoxes.h"

#include <QApplication>
#include <QLineEdit>

void ConfirmedBoxes::set(QLineEdit *box, bool confirmed)
{
    m_confirmed.insert(box, confirmed);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text,
                 confirmed ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::red));
    box->setPalette(pal);
}
