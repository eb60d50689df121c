// A later start's startup id on X11 (DESKTOP_STARTUP_ID), applied by the running window: the
// window manager lets a window come to the front when the request carries the time of the
// launch the person made, and ends the launch's busy feedback once told "remove".
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <cstdint>

class QWidget;

namespace quendal {

// The launch's X server time, from the id's "_TIME<digits>" ending; 0 when it has none.
uint32_t StartupIdTime(const QByteArray& id);

// The startup-notification message that ends the launch `id`, NUL-terminated, cut into the
// 20-byte pieces its client messages carry; empty for an id with control bytes.
QByteArrayList StartupRemovePieces(const QByteArray& id);

// Ends the launch `id`'s feedback and, when the id holds the launch's time, asks the window
// manager to activate `window` with that time. False when nothing was asked of the window
// manager (no X11 display, no time): the caller then activates the window the usual way.
bool ActivateForStartup(QWidget& window, const QByteArray& id);

}  // namespace quendal
