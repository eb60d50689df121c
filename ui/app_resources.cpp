#include "ui/app_resources.h"

#include <QImage>
#include <QPixmap>
#include <tuple>
#include <utility>

namespace quendal {
namespace {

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

// Read afresh on each call: a cached icon would outlive the application object.
QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 128, 256})
        icon.addPixmap(QPixmap(QStringLiteral(":/icons/quendal-%1.png").arg(size)));
    return icon;
}

QCursor HandCursor() { return QCursor(DrawHand(), kHandCursorHotSpot.x(), kHandCursorHotSpot.y()); }

}  // namespace quendal
