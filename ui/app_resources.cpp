#include "ui/app_resources.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <tuple>
#include <utility>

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

// Pixel by pixel, so that the outline is closed and one pixel wide at every size of a cursor
// image: the hand's shape is a union of rectangles, its outline the shape's pixels that touch
// the outside, the rest white.
QPixmap DrawHand() {
    constexpr int kSize = 32;
    bool inside[kSize][kSize] = {};
    auto fill = [&](int left, int top, int right, int bottom) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) inside[y][x] = true;
    };
    fill(10, 1, 14, 18);  // the index finger, its tip at (12, 1)
    fill(14, 8, 18, 18);  // the curled fingers
    fill(18, 9, 22, 18);
    fill(22, 11, 25, 18);
    fill(3, 14, 9, 19);   // thumb
    fill(6, 16, 25, 28);  // palm
    for (auto [x, y] :
         {std::pair{10, 1}, {14, 1}, {18, 8}, {22, 9}, {25, 11}, {3, 14}, {6, 28}, {25, 28}})
        inside[y][x] = false;  // rounded corners
    auto outside = [&](int x, int y) {
        return x < 0 || y < 0 || x >= kSize || y >= kSize || !inside[y][x];
    };

    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (!inside[y][x]) continue;
            const bool edge =
                outside(x - 1, y) || outside(x + 1, y) || outside(x, y - 1) || outside(x, y + 1);
            image.setPixelColor(x, y, edge ? Qt::black : Qt::white);
        }
    }
    // Where the curled fingers lie on each other.
    for (auto [x, top, bottom] : {std::tuple{14, 9, 15}, {18, 10, 15}, {22, 12, 15}})
        for (int y = top; y <= bottom; ++y) image.setPixelColor(x, y, Qt::black);
    return QPixmap::fromImage(image);
}

}  // namespace

// Read afresh on each call: a cached icon would outlive the application object. The drawn
// one stands in where the compiled-in images are missing.
QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 128, 256}) {
        const QPixmap image(QStringLiteral(":/icons/quendal-%1.png").arg(size));
        if (!image.isNull()) icon.addPixmap(image);
    }
    if (icon.isNull()) {
        icon.addPixmap(DrawIcon(32));
        icon.addPixmap(DrawIcon(16));
    }
    return icon;
}

QCursor HandCursor() { return QCursor(DrawHand(), kHandCursorHotSpot.x(), kHandCursorHotSpot.y()); }

}  // namespace quendal
