#include "ui/dialog_rules.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace quendal {
namespace {

// What a window manager's frame may take, its title bar above all.
constexpr QSize kFrameAllowance(16, 48);

class EnterEscapeFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                event->accept();
                return event->type() == QEvent::KeyPress;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

class FocusFrameKeeper : public QObject {
  public:
    explicit FocusFrameKeeper(QWidget* window) : QObject(window), window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::Show)
            window_->setAttribute(Qt::WA_KeyboardFocusChange);
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* window_;
};

void InstallOnAll(QWidget& window, QObject* filter) {
    window.installEventFilter(filter);
    for (QWidget* child : window.findChildren<QWidget*>()) child->installEventFilter(filter);
}

}  // namespace

void UseDialogFrame(QDialog& dialog) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void KeepOpenOnEnterAndEscape(QDialog& dialog) {
    InstallOnAll(dialog, new EnterEscapeFilter(&dialog));
}

void ShowFocusFrameAlways(QWidget& window) {
    window.setAttribute(Qt::WA_KeyboardFocusChange);
    InstallOnAll(window, new FocusFrameKeeper(&window));
}

void SizeWithinScreen(QWidget& window) {
    QSize size = window.sizeHint().expandedTo(window.minimumSizeHint());
    const auto* scroll = window.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    if (scroll && scroll->widget()) size = scroll->widget()->sizeHint();
    const QScreen* screen = window.screen();
    if (!screen) return window.resize(size);
    const QSize room = screen->availableGeometry().size() - kFrameAllowance;
    if (scroll) {
        // A scroll bar along one side takes its room from the other.
        const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
        const QSize need = size;
        if (need.height() > room.height()) size.rwidth() += bar;
        if (need.width() > room.width()) size.rheight() += bar;
    }
    window.resize(size.boundedTo(room));
}

void ScrollOnSmallScreens(QDialog& dialog, QWidget* body) {
    auto* scroll = new QScrollArea(&dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    // The controls keep their Tab order; the area itself is no stop on it.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

}  // namespace quendal
