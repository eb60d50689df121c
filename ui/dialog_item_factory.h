// The widget a template's item stands for.
#pragma once

#include <QRect>

#include "res/dialog_template.h"

class QWidget;

namespace quendal {

// A child of `client`, placed at `rect` (the item's dialog units in pixels) and with the focus
// policy its tab stop gives; the caller wires it.
QWidget* MakeDialogItem(const DialogItem& spec, QWidget* client, const QRect& rect);

}  // namespace quendal
