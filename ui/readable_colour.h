// Colours that stay readable on whatever background the desktop's theme gives.
#pragma once

#include <QColor>

namespace quendal {

// WCAG's contrast ratio, 1 (none) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// `wanted` itself when it reaches `minimum` against `background`, else the nearest colour on
// the way from it to `text` (the theme's own text colour) that does.
QColor ReadableOn(const QColor& wanted, const QColor& background, const QColor& text,
                  double minimum = 4.5);

}  // namespace quendal
