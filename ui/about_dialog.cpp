#include "ui/about_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "platform/memory_status.h"
#include "quendal_version.h"
#include "ui/app_resources.h"
#include "ui/clickable_label.h"
#include "ui/desktop_prompts.h"
#include "ui/dialog_rules.h"
#include "ui/readable_colour.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

QLabel* PlainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    UseDialogFrame(*this);
    setWindowTitle(tr("ﾊﾞｰｼﾞｮﾝ情報"));
    auto* icon = new QLabel;
    icon->setPixmap(AppIcon().pixmap(32, 32));
    versionLabel_ = PlainLabel(VersionLine());
    rightsLabel_ = PlainLabel(tr("Copyright (C) 2026 quendal developers"));
    okButton_ = new QPushButton(tr("OK"));
    auto* memoryCaption = PlainLabel(tr("利用可能なメモリ"));
    memoryLabel_ = PlainLabel(MemoryLine(TotalPhysicalMemory()));
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    homePageLink_ = new ClickableLabel(tr("https://quendal.example.net/"));
    mailLink_ = new ClickableLabel(tr("mailto:dev@example.jp"));
    QFont linkFont = font();
    linkFont.setUnderline(true);
    for (ClickableLabel* link : {homePageLink_, mailLink_}) {
        link->setTextFormat(Qt::PlainText);
        link->setFont(linkFont);
        QPalette palette = link->palette();
        // The theme's own link colour (a fixed blue vanishes on a dark background), brought
        // nearer the text colour where the theme's falls short of a readable contrast.
        palette.setColor(QPalette::WindowText,
                         ReadableOn(palette.color(QPalette::Link), palette.color(QPalette::Window),
                                    palette.color(QPalette::WindowText)));
        link->setPalette(palette);
        link->setCursor(HandCursor());
        connect(link, &ClickableLabel::clicked, this, [this, link] { openLink(link); });
    }

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(versionLabel_, 0, 1, 1, 2);
    layout->addWidget(rightsLabel_, 1, 1, 1, 2);
    layout->addWidget(memoryCaption, 2, 1);
    layout->addWidget(memoryLabel_, 2, 2);
    layout->addWidget(rule, 3, 1, 1, 2);
    layout->addWidget(PlainLabel(tr("ﾎｰﾑﾍﾟｰｼﾞ")), 4, 1);
    layout->addWidget(homePageLink_, 4, 2);
    layout->addWidget(PlainLabel(tr("ﾒｰﾙ")), 5, 1);
    layout->addWidget(mailLink_, 5, 2);
    layout->addWidget(okButton_, 0, 3, Qt::AlignTop);
    layout->setColumnStretch(2, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    okButton_->setDefault(true);

    connect(okButton_, &QPushButton::clicked, this, &AboutDialog::accept);
    okButton_->setFocus();
    KeepOpenOnEnterAndEscape(*this);
    ShowFocusFrameAlways(*this);
}

QString AboutDialog::VersionLine() {
    return tr("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ Version %1").arg(QStringLiteral(QUENDAL_VERSION));
}

QString AboutDialog::MemoryLine(uint64_t totalBytes) { return tr("%1 KB").arg(totalBytes >> 10); }

void AboutDialog::openLink(const QLabel* link) {
    // The link's current text is what opens.
    CurrentPrompts().OpenUrl(WidgetText(link));
}

}  // namespace quendal
