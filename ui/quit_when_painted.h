// For start-up measurements (bench/startup_vs_bare_qt.sh): ends a dialog's run once its first
// frame has been painted. Header-only, so that the bare Qt baseline links nothing of ours and
// both sides stop at the same moment.
#pragma once

#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace quendal {

class QuitWhenPainted : public QObject {
  public:
    explicit QuitWhenPainted(QDialog& dialog) : dialog_(dialog) { dialog.installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, &dialog_, [this] { dialog_.done(QDialog::Rejected); });
        }
        return false;
    }

  private:
    QDialog& dialog_;
    bool done_ = false;
};

}  // namespace quendal
