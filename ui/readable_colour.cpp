/*
 * Computes the contrast between two colours from their luminance, and shifts a colour towards the
 * text colour until it stands out enough.
 */
#include "ui/readable_colour.h"

#include <algorithm>
#include <cmath>

namespace quendal {
namespace {

double Luminance(const QColor& colour) {
    // Undoes the sRGB curve, linear near black and a power above: 0.5 becomes about 0.214.
    auto channel = [](float c) {
        return c <= 0.03928f ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

QColor Mix(const QColor& from, const QColor& to, float t) {
    const QColor a = from.toRgb(), b = to.toRgb();
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour goes on top, so the argument order does not matter; 0.05 keeps the
    // divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background, const QColor& text,
                  double minimum) {
    // Moves in steps of 5%, from `wanted` at 0 to `text` at 20.
    for (int step = 0; step <= 20; ++step) {
        const QColor candidate = Mix(wanted, text, static_cast<float>(step) / 20);
        if (ContrastRatio(candidate, background) >= minimum) return candidate;
    }
    return text;
}

}  // namespace quendal
