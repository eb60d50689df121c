// The baseline for bench/startup_vs_bare_qt.sh: a plain Qt main window with the form window's
// kinds of widgets (radios, edits, 非公開 boxes, the prefecture list, the comment, labels, the
// notes) in plain layouts under a menu bar of the same entries, shown, then ended once its first
// frame is painted, as quendal is with QUENDAL_QUIT_WHEN_SHOWN. Nothing else: no template file,
// no text conversion, no prompts.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/quit_when_painted.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"));

    const int entries[] = {6, 3, 2};  // the file, tools and help menus
    for (int count : entries) {
        QMenu* menu = window.menuBar()->addMenu(QStringLiteral("menu"));
        for (int i = 0; i < count; ++i) menu->addAction(QStringLiteral("entry"));
    }

    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->addWidget(new QRadioButton(QStringLiteral("新規")), 0, 0);
    grid->addWidget(new QRadioButton(QStringLiteral("変更")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("01.02.27版")), 0, 2);
    int row = 1;
    for (int i = 0; i < 9; ++i, ++row) {  // the left column: a label, an edit, its box
        grid->addWidget(new QLabel(QStringLiteral("*名前")), row, 0);
        grid->addWidget(new QLineEdit, row, 1);
        grid->addWidget(new QCheckBox(QStringLiteral("非公開")), row, 2);
    }
    auto* prefectures = new QComboBox;
    for (int i = 0; i < 48; ++i) prefectures->addItem(QString::number(i));
    grid->addWidget(prefectures, row++, 1);
    for (int i = 0; i < 5; ++i, ++row) {  // the address
        grid->addWidget(new QLabel(QStringLiteral("*市区町村")), row, 0);
        grid->addWidget(new QLineEdit, row, 1);
    }
    auto* notes = new QGroupBox(QStringLiteral("注意"));
    auto* lines = new QVBoxLayout(notes);
    for (int i = 0; i < 4; ++i)
        lines->addWidget(new QLabel(QStringLiteral("１．*印がついている項目")));
    grid->addWidget(notes, row++, 0, 1, 3);
    grid->addWidget(new QPlainTextEdit, row, 0, 1, 3);
    window.setCentralWidget(body);

    quendal::QuitWhenPainted quit(window);
    window.show();
    return app.exec();
}
