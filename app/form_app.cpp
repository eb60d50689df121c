#include "app/form_app.h"

#include <QApplication>
#include <cstdlib>
#include <optional>

#include "platform/exe_path.h"
#include "ui/form_dlg.h"
#include "ui/quit_when_painted.h"

namespace quendal {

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
    // QUENDAL_QUIT_WHEN_SHOWN: start-up measurements end the run after the first frame.
    std::optional<QuitWhenPainted> quit;
    if (std::getenv("QUENDAL_QUIT_WHEN_SHOWN")) quit.emplace(dlg);
    dlg.exec();
    return 0;
}

}  // namespace quendal
