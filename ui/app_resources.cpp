#include "ui/app_resources.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quendal {
namespace {

// A sheet of the form with its lines and an envelope in front: fill in, then send.
QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.scale(size / 32.0, size / 32.0);
    p.setRenderHint(QPainter::Antialiasing, size >= 32);

    QPainterPath sheet;
    sheet.moveTo(5, 1);
    sheet.lineTo(20, 1);
    sheet.lineTo(26, 7);
    sheet.lineTo(26, 28);
    sheet.lineTo(5, 28);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.setBrush(QColor(200, 200, 200));
    p.drawPolygon(QPolygonF({QPointF(20, 1), QPointF(20, 7), QPointF(26, 7)}));

    p.setPen(QPen(QColor(0, 70, 200), 1.6));
    for (int y : {10, 14, 18}) p.drawLine(QPointF(8, y), QPointF(23, y));

    const QRectF envelope(12, 19, 18, 12);
    p.setPen(QPen(QColor(120, 20, 20), 1.2));
    p.setBrush(QColor(250, 220, 120));
    p.drawRect(envelope);
    p.drawPolyline(QPolygonF({envelope.topLeft(), QPointF(21, 26), envelope.topRight()}));
    return pixmap;
}

QPixmap DrawHand() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);

    QPainterPath hand;
    hand.addRoundedRect(QRectF(10, 1, 5, 16), 2.5, 2.5);  // index finger, tip at (12, 1)
    hand.addRoundedRect(QRectF(14, 9, 4, 8), 2, 2);       // the curled fingers
    hand.addRoundedRect(QRectF(17, 10, 4, 8), 2, 2);
    hand.addRoundedRect(QRectF(20, 11, 4, 8), 2, 2);
    hand.addRoundedRect(QRectF(4, 14, 8, 5), 2.5, 2.5);  // thumb
    hand.addRoundedRect(QRectF(7, 14, 17, 14), 4, 4);    // palm
    hand = hand.simplified();

    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    return pixmap;
}

}  // namespace

// Drawn afresh on each call: a cached pixmap would outlive the application object.
QIcon AppIcon() {
    QIcon icon;
    icon.addPixmap(DrawIcon(32));
    icon.addPixmap(DrawIcon(16));
    return icon;
}

QCursor HandCursor() { return QCursor(DrawHand(), kHandCursorHotSpot.x(), kHandCursorHotSpot.y()); }

}  // namespace quendal
