#include "app/form_app.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdlib>
#include <optional>

#include "platform/exe_path.h"
#include "ui/form_dlg.h"

namespace quendal {
namespace {

// For start-up measurements only (bench/startup_vs_bare_qt.sh, QUENDAL_QUIT_WHEN_SHOWN): ends
// the window's run once its first frame has been painted.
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

}  // namespace

bool CFormApp::InitInstance() {
    exeBaseName = ExecutableBaseName();
    instanceMutex = InstanceLock::Acquire(exeBaseName);
    // A marker that cannot be set up stops nobody: the program runs as if alone.
    return instanceMutex.state() != InstanceLock::State::HeldElsewhere;
}

int CFormApp::Run(int& argc, char** argv) {
    // Checked before the toolkit starts, so that a second start ends before any window exists.
    if (!InitInstance()) return 0;
    QApplication qt(argc, argv);
    if (!exeBaseName.empty()) QApplication::setApplicationName(QString::fromLocal8Bit(exeBaseName));
    CFormDlg dlg;
    std::optional<QuitWhenPainted> quit;
    if (std::getenv("QUENDAL_QUIT_WHEN_SHOWN")) quit.emplace(dlg);
    dlg.exec();
    return 0;
}

}  // namespace quendal
