// Icon 128 and cursor 130, drawn in code so that no image file has to travel with the program.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPoint>

namespace quendal {

inline constexpr int kAppIconId = 128;
inline constexpr int kHandCursorId = 130;
inline constexpr QPoint kHandCursorHotSpot{12, 1};  // the fingertip

// The application icon (packaging/quendal.svg, rendered from 16 to 256 pixels).
QIcon AppIcon();

// A 32×32 hand with a pointing index finger.
QCursor HandCursor();

}  // namespace quendal
