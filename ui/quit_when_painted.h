// For start-up measurements (bench/startup_vs_bare_qt.sh): ends the run once a window's first
// frame has been painted. Header-only, so that the bare Qt baseline links nothing of ours and
// both sides stop at the same moment.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace quendal {

class QuitWhenPainted : public QObject {
  public:
    explicit QuitWhenPainted(QWidget& window) : window_(window) { window.installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, &window_, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

  private:
    QWidget& window_;
    bool done_ = false;
};

}  // namespace quendal
