#include "ui/sent_history_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/file_error.h"
#include "ui/desktop_prompts.h"
#include "ui/error_box.h"
#include "ui/native_path.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

QString When(std::time_t at) {
    return QDateTime::fromSecsSinceEpoch(at).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

}  // namespace

SentHistoryDialog::SentHistoryDialog(const std::string& folder, QWidget* parent)
    : QDialog(parent), mails_(ListSentMails(folder)) {
    setWindowTitle(tr("送信履歴"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setAccessibleName(tr("送信履歴"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({tr("送信日時"), tr("種類"), tr("名前"), tr("ﾒｰﾙｻｰﾊﾞｰ")});
    for (const SentMail& mail : mails_) {
        auto* row = new QTreeWidgetItem(list_);
        row->setText(0, When(mail.sentAt));
        row->setText(1, mail.changeForm ? tr("変更") : tr("新規"));
        row->setText(2, FromCp932(mail.name));
        row->setText(3, QString::fromStdString(mail.server));
        row->setToolTip(3, QString::fromStdString(mail.reply));
    }
    for (int column = 0; column < 4; ++column) list_->resizeColumnToContents(column);
    layout->addWidget(list_);
    emptyLabel_ = new QLabel(tr("送信したﾒｰﾙはまだありません。"), this);
    emptyLabel_->setVisible(mails_.empty());
    layout->addWidget(emptyLabel_);

    auto* buttons = new QDialogButtonBox(this);
    showButton_ = buttons->addButton(tr("表示(&V)"), QDialogButtonBox::ActionRole);
    saveButton_ = buttons->addButton(tr("保存(&S)..."), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(tr("閉じる"), QDialogButtonBox::RejectRole);
    showButton_->setDefault(true);
    layout->addWidget(buttons);
    connect(showButton_, &QPushButton::clicked, this, &SentHistoryDialog::showMail);
    connect(saveButton_, &QPushButton::clicked, this, &SentHistoryDialog::saveMail);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemActivated, this, &SentHistoryDialog::showMail);
    if (!mails_.empty()) list_->setCurrentItem(list_->topLevelItem(0));
    showButton_->setEnabled(!mails_.empty());
    saveButton_->setEnabled(!mails_.empty());
    resize(640, 360);
}

const SentMail* SentHistoryDialog::current() const {
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    return row >= 0 && row < static_cast<int>(mails_.size()) ? &mails_[row] : nullptr;
}

void SentHistoryDialog::showMail() {
    const SentMail* mail = current();
    if (!mail) return;
    std::string bytes;
    try {
        bytes = SentMailData(*mail);
    } catch (const FileError& e) {
        ShowErrorBox(this, tr("送信したﾒｰﾙを読めませんでした。"), e);
        return;
    }
    QDialog view(this);
    view.setWindowTitle(tr("送信したﾒｰﾙ - %1").arg(When(mail->sentAt)));
    auto* layout = new QVBoxLayout(&view);
    auto* facts = new QLabel(
        tr("送信日時: %1\nﾒｰﾙｻｰﾊﾞｰ: %2\n宛先: %3\nｻｰﾊﾞｰの応答: %4")
            .arg(When(mail->sentAt), QString::fromStdString(mail->server),
                 QString::fromStdString(mail->recipient), QString::fromStdString(mail->reply)),
        &view);
    facts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(facts);
    auto* text = new QPlainTextEdit(&view);
    text->setAccessibleName(tr("送信したﾒｰﾙ"));
    text->setReadOnly(true);
    text->setPlainText(FromCp932(bytes));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &view);
    connect(buttons, &QDialogButtonBox::rejected, &view, &QDialog::reject);
    layout->addWidget(buttons);
    view.resize(640, 480);
    RunDialog(view);
}

void SentHistoryDialog::saveMail() {
    const SentMail* mail = current();
    if (!mail) return;
    FileDialogRequest request;
    request.filter = tr("ﾒｰﾙ (*.eml);;全てのﾌｧｲﾙ (*)");
    request.defaultExtension = QStringLiteral("eml");
    request.folder = StartFolder({});
    request.initialName = QFileInfo(FromNative(mail->mailPath)).fileName();
    request.overwritePrompt = true;
    const QString path = CurrentPrompts().SaveFileName(this, request);
    if (path.isEmpty()) return;
    try {
        SaveFile(NativePath(path), SentMailData(*mail));
    } catch (const FileError& e) {
        ShowErrorBox(this, tr("「%1」に保存できませんでした。").arg(ShownPath(path)), e);
    }
}

}  // namespace quendal
