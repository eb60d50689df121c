// The baseline for bench/startup_vs_bare_qt.sh: plain Qt widgets for the 50 items of the form
// window (same kinds, texts, font and places) under the same menu bar, shown, then ended once its
// first frame is painted, as quendal is with QUENDAL_QUIT_WHEN_SHOWN. Nothing else: no template
// file, no text conversion, no prompts.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "res/dialog_template.h"
#include "res/menu_template.h"
#include "ui/quit_when_painted.h"

namespace {

using quendal::DialogItem;
using quendal::ItemKind;

QRect Pixels(const DialogItem& item, int baseX, int baseY) {
    return QRect(item.x * baseX / 4, item.y * baseY / 8, item.w * baseX / 4, item.h * baseY / 8);
}

QWidget* Make(const DialogItem& item, QWidget* parent) {
    const QString text = QString::fromUtf8(item.text);
    switch (item.kind) {
        case ItemKind::PushButton:
        case ItemKind::DefaultPushButton:
            return new QPushButton(text, parent);
        case ItemKind::RadioButton:
            return new QRadioButton(text, parent);
        case ItemKind::CheckBox:
            return new QCheckBox(text, parent);
        case ItemKind::GroupBox:
            return new QGroupBox(text, parent);
        case ItemKind::Edit:
            if (item.style & quendal::ItemStyle::kMultiLine) return new QPlainTextEdit(parent);
            return new QLineEdit(parent);
        case ItemKind::StaticText:
        case ItemKind::StaticIcon:
            return new QLabel(text, parent);
        case ItemKind::Frame: {
            auto* frame = new QFrame(parent);
            frame->setFrameShape(item.h == 1 ? QFrame::HLine : QFrame::VLine);
            return frame;
        }
        case ItemKind::DropDownList: {
            auto* combo = new QComboBox(parent);
            for (int i = 0; i < 48; ++i) combo->addItem(QString::number(i));  // the prefectures
            return combo;
        }
    }
    return new QWidget(parent);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const quendal::DialogTemplate& form = quendal::FormDialogTemplate();

    QDialog dialog;
    // The form's own window kind: an application window (a taskbar button) with a caption, a
    // system menu and a close button. On Windows Qt asks Direct3D about the GPU for the first
    // such window, which a dialog is spared; under Wine that costs about half a second.
    dialog.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QString::fromUtf8(form.caption));
    QFont font;
    font.setFamilies({QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("Noto Sans CJK JP")});
    font.setPointSize(form.pointSize);
    dialog.setFont(font);
    const QFontMetrics metrics(font);
    const int baseX = (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                "abcdefghijklmnopqrstuvwxyz")) /
                           26 +
                       1) /
                      2;
    const int baseY = metrics.height();

    auto* bar = new QMenuBar(&dialog);
    for (const quendal::MenuPopup& popup : quendal::FindMenuTemplate(form.menuId)->popups) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(popup.text));
        for (const quendal::MenuEntry& entry : popup.entries) {
            if (entry.command == 0) {
                menu->addSeparator();
            } else {
                menu->addAction(QString::fromUtf8(entry.text));
            }
        }
    }
    const int barHeight = bar->sizeHint().height();
    auto* client = new QWidget(&dialog);
    for (const DialogItem& item : form.items) {
        QWidget* widget = Make(item, client);
        widget->setGeometry(Pixels(item, baseX, baseY));
        if (item.style & quendal::ItemStyle::kHidden) widget->hide();
    }
    const int width = form.width * baseX / 4;
    const int height = form.height * baseY / 8;
    bar->setGeometry(0, 0, width, barHeight);
    client->setGeometry(0, barHeight, width, height);
    dialog.setFixedSize(width, height + barHeight);

    quendal::QuitWhenPainted quit(dialog);
    dialog.exec();
    return 0;
}
