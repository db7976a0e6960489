/*
 * Paints the icon in code, once per size from the same drawing, and gathers the pixmaps in one
 * QIcon that later calls share.
 */
#include "ApplicationIcon.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

QIcon applicationIcon()
{
    // Built on the first call, which needs a QGuiApplication, as QPixmap does.
    static const QIcon icon = [] {
        QIcon result;
        for (int side : {16, 32, 48}) {
            QPixmap pixmap(side, side);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            // Coordinates below are in a 32-unit square: at side 16 the scale is 0.5, so the
            // 26-unit-wide cabinet takes 13 pixels.
            p.scale(side / 32.0, side / 32.0);
            // A drive cabinet with a motor symbol: grey box, green lamp, "M" in a circle.
            p.setPen(QPen(QColor(40, 40, 40), 1.5));
            p.setBrush(QColor(200, 205, 210));
            p.drawRoundedRect(QRectF(3, 2, 26, 28), 3, 3);
            p.setBrush(QColor(30, 30, 30));
            p.drawRect(QRectF(7, 5, 18, 7));
            p.setPen(QColor(0, 230, 0));
            QFont font;
            font.setPixelSize(6);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(7, 5, 18, 7), Qt::AlignCenter, QStringLiteral("50.0"));
            p.setPen(QPen(QColor(40, 40, 40), 1.5));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(9, 15, 13, 13));
            font.setPixelSize(9);
            p.setFont(font);
            p.setPen(QColor(20, 20, 20));
            p.drawText(QRectF(9, 15, 13, 13), Qt::AlignCenter, QStringLiteral("M"));
            // Without this the painter would still be active on the pixmap when the icon takes it.
            p.end();
            result.addPixmap(pixmap);
        }
        return result;
    }();
    return icon;
}
