// A template window on a screen too small for it: the client area scrolls below the menu bar,
// and the window is placed so that its frame stays on the screen.
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "ui/template_dialog.h"

namespace quendal {
namespace {

// What a window manager's frame may take, its title bar above all, until it says what it takes.
constexpr QSize kFrameAllowance(16, 48);

}  // namespace

// A window larger than its screen shows the client area in a scroll area that fits, below the
// menu bar, which stays in view.
void CTemplateDialog::fitToScreen() {
    QScreen* where = screen();
    if (!where || fitting_) return;
    fitting_ = true;
    const int top = menuBar_ ? menuBar_->height() : 0;
    // Once the window is shown, the window manager has said what its frame takes.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize();
    frameKnown_ = frame.width() > 0 || frame.height() > 0;
    const QSize extra = frameKnown_ ? frame : kFrameAllowance;
    const QRect available = where->availableGeometry();
    const QSize room = available.size() - extra - QSize(0, top);
    const QSize need = client_->size();

    QSize shown = need;
    if (need.width() > room.width() || need.height() > room.height()) {
        // A scroll bar along one side takes its room from the other.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        shown = need.boundedTo(room);
        if (need.height() > room.height())
            shown.setWidth(std::min(need.width() + bar, room.width()));
        if (need.width() > room.width())
            shown.setHeight(std::min(need.height() + bar, room.height()));
        shown = shown.expandedTo(QSize(1, 1));
        if (!scroll_) {
            scroll_ = new QScrollArea(this);
            scroll_->setObjectName(QStringLiteral("screenFit"));
            scroll_->setFrameShape(QFrame::NoFrame);
            // The items keep their tab order; the area itself is no stop on it.
            scroll_->setFocusPolicy(Qt::NoFocus);
            scroll_->setWidgetResizable(false);
            scroll_->setWidget(client_);
            scroll_->show();
        }
    }
    if (scroll_ && shown == need) {
        // The frame proved smaller than allowed for: the form shows whole, as laid out.
        QWidget* focused = focusWidget();
        client_ = scroll_->takeWidget();
        client_->setParent(this);
        client_->move(0, top);
        client_->show();
        delete scroll_;
        scroll_ = nullptr;
        if (focused && client_->isAncestorOf(focused)) focused->setFocus(Qt::OtherFocusReason);
    }
    if (scroll_) scroll_->setGeometry(0, top, shown.width(), shown.height());
    if (menuBar_) menuBar_->setGeometry(0, 0, shown.width(), top);
    setFixedSize(shown.width(), shown.height() + top);

    // Qt centres a dialog as it is shown, reckoning with a frame it does not know yet, and puts
    // one as tall as the screen with its title bar above the top. Placed here instead, before
    // it exists, the window's frame goes where it is put.
    if (!isVisible() && !testAttribute(Qt::WA_Moved) &&
        height() + 2 * kFrameAllowance.height() > available.height()) {
        const QSize outer = size() + kFrameAllowance;
        move(available.x() + std::max(0, (available.width() - outer.width()) / 2),
             available.y() + std::max(0, (available.height() - outer.height()) / 2));
    }
    // A window the manager placed partly off the screen comes back onto it, once.
    if (frameKnown_) {
        const QRect outer = frameGeometry();
        const int x = std::clamp(outer.x(), available.left(),
                                 std::max(available.left(), available.right() + 1 - outer.width()));
        const int y =
            std::clamp(outer.y(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - outer.height()));
        if (x != outer.x() || y != outer.y()) move(x, y);
    }
    fitting_ = false;
}

// A window manager frames a new window a moment after it is shown; no event tells when Qt has
// heard what the frame takes.
void CTemplateDialog::awaitFrame(int triesLeft) {
    if (!isVisible() || frameKnown_) return;
    if (frameGeometry().size() != size()) {
        fitToScreen();
        return;
    }
    if (triesLeft > 0)
        QTimer::singleShot(100, this, [this, triesLeft] { awaitFrame(triesLeft - 1); });
}

}  // namespace quendal
