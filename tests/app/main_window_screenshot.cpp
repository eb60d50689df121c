// Renders the form window with a filled form to a PNG: main_window_screenshot FORM.zrg OUT.png.
// Run it from a folder that holds form_au.def, as the program itself runs.
#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "ui/desktop_prompts.h"
#include "ui/form_window.h"

namespace {

// The real prompts, except that the open dialog picks the given file.
class PickFile : public quendal::DesktopDialogs {
  public:
    explicit PickFile(QString path) : path_(std::move(path)) {}
    QString OpenFileName(QWidget*, const quendal::FileDialogRequest&) override { return path_; }

  private:
    QString path_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: main_window_screenshot FORM.zrg OUT.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    PickFile pick(QString::fromLocal8Bit(argv[1]));
    quendal::ScopedPrompts scope(pick);
    quendal::FormWindow window;
    window.show();
    window.openForm();
    if (window.document().state() != quendal::DocState::Opened) {
        std::fprintf(stderr, "main_window_screenshot: %s was not opened\n", argv[1]);
        return 1;
    }
    QApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
