// The application icon and the links' hand cursor, compiled in so that no image file has to
// travel with the program.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPoint>

namespace quendal {

inline constexpr QPoint kHandCursorHotSpot{12, 1};  // the fingertip

// The application icon (packaging/quendal.svg, rendered from 16 to 256 pixels).
QIcon AppIcon();

// A 32×32 hand with a pointing index finger.
QCursor HandCursor();

}  // namespace quendal
