// Dialog units: the templates place their items in quarters of a character's average width and
// eighths of its height, in the dialog's font.
#pragma once

#include <QFont>
#include <QRect>
#include <QStringList>

namespace quendal {

// Pixels per 4 horizontal and per 8 vertical dialog units.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
    bool operator==(const DialogBaseUnits&) const = default;
};

// "MS PGothic", then the families that hold the same glyphs on a machine without it.
QStringList DialogFontFamilies();
QFont DialogFont(int pointSize);

// The classic measure: half the rounded average width of A..Za..z, and the line height.
DialogBaseUnits BaseUnitsFor(const QFont& font);

// Each edge is mapped on its own, with rounding, so neighbouring items meet as in the template.
QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base);

}  // namespace quendal
