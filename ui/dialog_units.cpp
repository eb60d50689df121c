/*
 * Measures a font and scales template rectangles by the result. The base units must come from the
 * font the dialog really uses, or text and items no longer fit each other.
 */
#include "ui/dialog_units.h"

#include <QFontMetrics>

namespace quendal {
namespace {

// Multiply and divide with rounding half away from zero.
int ScaleRounded(int value, int numerator, int denominator) {
    // Widened before multiplying, so the product cannot overflow an int.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

}  // namespace

QStringList DialogFontFamilies() {
    return {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
            QStringLiteral("Noto Sans CJK JP")};
}

QFont DialogFont(int pointSize) {
    QFont font;
    font.setFamilies(DialogFontFamilies());
    font.setPointSize(pointSize);
    return font;
}

DialogBaseUnits BaseUnitsFor(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // An alphabet 364 pixels wide gives 364 / 26 = 14, then (14 + 1) / 2 = 7.
    return {(alphabet / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base) {
    // With base.x 7, x 1 and width 2 give edges 2 and 5: 3 pixels, where scaling the width alone
    // gives 4.
    const int left = ScaleRounded(units.x(), base.x, 4);
    const int right = ScaleRounded(units.x() + units.width(), base.x, 4);
    const int top = ScaleRounded(units.y(), base.y, 8);
    const int bottom = ScaleRounded(units.y() + units.height(), base.y, 8);
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace quendal
