/*
 * Turns mouse presses and releases on a label into click signals.
 */
#include "ui/static_label.h"

#include <QMouseEvent>

namespace quendal {

void CStaticLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void CStaticLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the label and released outside is no click.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) emit clicked();
}

void CStaticLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The release that follows then emits no second clicked().
    pressed_ = false;
    event->accept();
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

}  // namespace quendal
