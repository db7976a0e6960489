/*
 * Paints a fixed set of small icons in code and hands them out by key. The first miniImage() call
 * makes images() build the whole table, and later calls only look up in it. The icons start as
 * pixmaps, so the application object must exist before that first call. miniImageKeys() spells the
 * keys a second time, so a new picture has to be entered in both places.
 */
#include "MiniImages.h"

#include "CircularLed.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
constexpr int kSize = 16;

QPixmap blank()
{
    QPixmap pixmap(kSize, kSize);
    // A new QPixmap has undefined content; without this fill, stray pixels could show around the
    // shapes.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon requestArrow()
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(2, 6);
    arrow.lineTo(8, 6);
    arrow.lineTo(8, 2.5);
    arrow.lineTo(14.5, 8);
    arrow.lineTo(8, 13.5);
    arrow.lineTo(8, 10);
    arrow.lineTo(2, 10);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(20, 50, 120), 1));
    p.setBrush(QColor(60, 120, 220));
    p.drawPath(arrow);
    return QIcon(pixmap);
}

QIcon verdict(bool ok)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = ok ? QColor(30, 160, 60) : QColor(210, 30, 30);
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    // The circle leaves 1.5 pixels on each side (1.5 + 13 + 1.5 = 16), which gives its outline
    // room inside the pixmap.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (ok) {
        p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}));
    } else {
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    }
    return QIcon(pixmap);
}

QIcon lamp(bool on)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    paintLed(p, QRectF(1.5, 1.5, 13, 13), CircularLed::defaultOnColor(), on);
    return QIcon(pixmap);
}

QIcon pointer()
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 110, 110));
    p.drawPolygon(QPolygonF({QPointF(11, 3), QPointF(4, 8), QPointF(11, 13)}));
    return QIcon(pixmap);
}

const QHash<QString, QIcon> &images()
{
    // Being local to the function, the table is built on first use and not while the program
    // loads, when pixmaps cannot be made yet.
    static const QHash<QString, QIcon> all = {
        {QStringLiteral("REQ"), requestArrow()},      {QStringLiteral("RESP_OK"), verdict(true)},
        {QStringLiteral("RESP_ERR"), verdict(false)}, {QStringLiteral("LED_OFF"), lamp(false)},
        {QStringLiteral("LED_ON"), lamp(true)},       {QStringLiteral("lt"), pointer()},
    };
    return all;
}
} // namespace

QStringList miniImageKeys()
{
    return {QStringLiteral("REQ"),     QStringLiteral("RESP_OK"), QStringLiteral("RESP_ERR"),
            QStringLiteral("LED_OFF"), QStringLiteral("LED_ON"),  QStringLiteral("lt")};
}

QIcon miniImage(const QString &key)
{
    return images().value(key);
}
