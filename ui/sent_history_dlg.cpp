#include "ui/sent_history_dlg.h"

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
    // The time is shown in the computer's local time zone.
    return QDateTime::fromSecsSinceEpoch(at).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

}  // namespace

CSentHistoryDlg::CSentHistoryDlg(const std::string& folder, QWidget* parent)
    : QDialog(parent), mails_(ListSentMails(folder)) {
    setWindowTitle(QStringLiteral("送信履歴"));
    auto* layout = new QVBoxLayout(this);
    list = new QTreeWidget(this);
    list->setAccessibleName(QStringLiteral("送信履歴"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels({QStringLiteral("送信日時"), QStringLiteral("種類"),
                           QStringLiteral("名前"), QStringLiteral("ﾒｰﾙｻｰﾊﾞｰ")});
    // Rows must keep the order of mails_: sorting the list or removing a row would make Current()
    // return a different mail.
    for (const SentMail& mail : mails_) {
        auto* row = new QTreeWidgetItem(list);
        row->setText(0, When(mail.sentAt));
        row->setText(1, mail.changeForm ? QStringLiteral("変更") : QStringLiteral("新規"));
        row->setText(2, FromCp932(mail.name));
        row->setText(3, QString::fromStdString(mail.server));
        row->setToolTip(3, QString::fromStdString(mail.reply));
    }
    // Done after the rows are filled, so that the widths take their texts into account.
    for (int column = 0; column < 4; ++column) list->resizeColumnToContents(column);
    layout->addWidget(list);
    emptyLabel = new QLabel(QStringLiteral("送信したﾒｰﾙはまだありません。"), this);
    emptyLabel->setVisible(mails_.empty());
    layout->addWidget(emptyLabel);

    auto* buttons = new QDialogButtonBox(this);
    showButton = buttons->addButton(QStringLiteral("表示(&V)"), QDialogButtonBox::ActionRole);
    saveButton = buttons->addButton(QStringLiteral("保存(&S)..."), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    showButton->setDefault(true);
    layout->addWidget(buttons);
    connect(showButton, &QPushButton::clicked, this, &CSentHistoryDlg::OnShowMail);
    connect(saveButton, &QPushButton::clicked, this, &CSentHistoryDlg::OnSaveMail);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(list, &QTreeWidget::itemActivated, this, &CSentHistoryDlg::OnShowMail);
    // With a first row selected, both buttons have a mail to work on from the start. An empty
    // record has no current row, and the buttons are disabled instead.
    if (!mails_.empty()) list->setCurrentItem(list->topLevelItem(0));
    showButton->setEnabled(!mails_.empty());
    saveButton->setEnabled(!mails_.empty());
    resize(640, 360);
}

const SentMail* CSentHistoryDlg::Current() const {
    // Without a current item the index is -1 and the result is null. The pointer leads into
    // mails_, which does not change after construction, so it stays valid while a view or file
    // dialog is open.
    const int row = list->indexOfTopLevelItem(list->currentItem());
    return row >= 0 && row < static_cast<int>(mails_.size()) ? &mails_[row] : nullptr;
}

void CSentHistoryDlg::OnShowMail() {
    const SentMail* mail = Current();
    if (!mail) return;
    std::string bytes;
    try {
        bytes = SentMailData(*mail);
    } catch (const FileError& e) {
        ShowErrorBox(this, QStringLiteral("送信したﾒｰﾙを読めませんでした。"), e);
        return;
    }
    QDialog view(this);
    view.setWindowTitle(QStringLiteral("送信したﾒｰﾙ - %1").arg(When(mail->sentAt)));
    auto* layout = new QVBoxLayout(&view);
    auto* facts = new QLabel(
        QStringLiteral("送信日時: %1\nﾒｰﾙｻｰﾊﾞｰ: %2\n宛先: %3\nｻｰﾊﾞｰの応答: %4")
            .arg(When(mail->sentAt), QString::fromStdString(mail->server),
                 QString::fromStdString(mail->recipient), QString::fromStdString(mail->reply)),
        &view);
    facts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(facts);
    auto* text = new QPlainTextEdit(&view);
    text->setAccessibleName(QStringLiteral("送信したﾒｰﾙ"));
    text->setReadOnly(true);
    text->setPlainText(FromCp932(bytes));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &view);
    connect(buttons, &QDialogButtonBox::rejected, &view, &QDialog::reject);
    layout->addWidget(buttons);
    view.resize(640, 480);
    RunDialog(view);
}

void CSentHistoryDlg::OnSaveMail() {
    const SentMail* mail = Current();
    if (!mail) return;
    FileDialogRequest request;
    request.filter = QStringLiteral("ﾒｰﾙ(*.eml)|*.eml|全てのﾌｧｲﾙ(*.*)|*.*|");
    request.defaultExtension = QStringLiteral("eml");
    request.folder = StartFolder({});
    // Suggests the stored file's own name, without its folder.
    request.initialName = QFileInfo(FromNative(mail->mailPath)).fileName();
    request.overwritePrompt = true;
    const QString path = CurrentPrompts().SaveFileName(this, request);
    if (path.isEmpty()) return;
    try {
        // The mail is read before SaveFile is entered, so a failed read leaves the chosen file
        // untouched. Failures of reading and of writing both end in the message below.
        SaveFile(NativePath(path), SentMailData(*mail));
    } catch (const FileError& e) {
        ShowErrorBox(this, QStringLiteral("「%1」に保存できませんでした。").arg(path), e);
    }
}

}  // namespace quendal
