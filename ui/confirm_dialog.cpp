#include "ui/confirm_dialog.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <optional>

#include "form/submission_mail.h"
#include "mail/mail_request.h"
#include "mail/mail_server_setting.h"
#include "mail/sent_record.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/file_error.h"
#include "ui/busy_cursor.h"
#include "ui/desktop_prompts.h"
#include "ui/dialog_rules.h"
#include "ui/error_box.h"
#include "ui/mail_send.h"
#include "ui/native_path.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

// The lines joined by LF, a line's own CR LF (the comment's) made LF too: the clipboard's text,
// and the text file's before each LF becomes CR LF.
std::string LfText(const SubmissionLines& lines) {
    const std::string joined = JoinLines(lines, "\n");
    std::string text;
    text.reserve(joined.size());
    for (size_t i = 0; i < joined.size(); ++i) {
        // No CP932 trail byte is a CR or an LF.
        if (joined[i] == '\r' && i + 1 < joined.size() && joined[i + 1] == '\n') continue;
        text += joined[i];
    }
    return text;
}

}  // namespace

ConfirmDialog::ConfirmDialog(const SubmissionLines& lines, SubmissionMail mail,
                             SettingsFile settings, ConfirmOptions options, QWidget* parent)
    : QDialog(parent),
      lines_(lines),
      mail_(std::move(mail)),
      settingsFile_(std::move(settings)),
      options_(std::move(options)) {
    UseDialogFrame(*this);
    setWindowTitle(tr("申請ﾌｫｰﾑ確認"));
    textEdit_ = new QPlainTextEdit;
    textEdit_->setReadOnly(true);
    textEdit_->setTabChangesFocus(true);
    textEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long text shows that there is more, and the keyboard reaches it to scroll and select.
    textEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textEdit_->setAccessibleName(tr("送信する内容"));
    // The template's widest lines, and as many lines as a screen of 768 rows shows.
    const QFontMetrics metrics(textEdit_->font());
    textEdit_->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * 76);
    textEdit_->setMinimumHeight(metrics.lineSpacing() * 12);
    preferredTextHeight_ = metrics.lineSpacing() * 40;
    copyButton_ = new QPushButton(tr("ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ"));
    saveButton_ = new QPushButton(tr("ﾃｷｽﾄで保存"));
    sendButton_ = new QPushButton(tr("Zovaroへ送信"));
    closeButton_ = new QPushButton(tr("閉じる"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {copyButton_, saveButton_, sendButton_, closeButton_})
        buttons->addWidget(button, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textEdit_, 1);
    layout->addLayout(buttons);

    closeButton_->setDefault(true);
    connect(copyButton_, &QPushButton::clicked, this, &ConfirmDialog::copyToClipboard);
    connect(saveButton_, &QPushButton::clicked, this, &ConfirmDialog::saveAsText);
    connect(sendButton_, &QPushButton::clicked, this, &ConfirmDialog::send);
    connect(closeButton_, &QPushButton::clicked, this, &ConfirmDialog::accept);
    copyButton_->setFocus();
    KeepOpenOnEnterAndEscape(*this);
    ShowFocusFrameAlways(*this);
}

QSize ConfirmDialog::sizeHint() const {
    QSize size = QDialog::sizeHint();
    size.rheight() += std::max(0, preferredTextHeight_ - textEdit_->minimumHeight());
    return size;
}

void ConfirmDialog::setVisible(bool visible) {
    if (visible && !shownOnce_) {
        shownOnce_ = true;
        SizeWithinScreen(*this);
        showSubmission();
    }
    QDialog::setVisible(visible);
}

void ConfirmDialog::showSubmission() {
    BusyCursor busy;
    SetWidgetTextCp932(textEdit_, mail_.body);
}

void ConfirmDialog::copyToClipboard() {
    BusyCursor busy;
    // Nothing is said either way, as with any copy.
    CurrentPrompts().SetClipboardText(FromCp932(LfText(lines_)));
}

void ConfirmDialog::saveAsText() {
    std::optional<BusyCursor> busy(std::in_place);
    const std::string text = LfText(lines_);

    FileDialogRequest request;
    request.filter = tr("ﾃｷｽﾄﾌｧｲﾙ (*.txt);;全てのﾌｧｲﾙ (*)");
    request.defaultExtension = QStringLiteral("txt");
    request.folder = StartFolder(options_.formPath);
    // The text is named after the form file it came from, else after the author.
    const QString base = options_.formPath.empty()
                             ? FileNameFrom(FromCp932(mail_.author))
                             : QFileInfo(FromNative(options_.formPath)).completeBaseName();
    if (!base.isEmpty()) request.initialName = base + QStringLiteral(".txt");
    request.overwritePrompt = true;
    const QString path = CurrentPrompts().SaveFileName(this, request);
    if (path.isEmpty()) return;

    try {
        SaveFile(NativePath(path), TextFileBytes(text));
    } catch (const FileError& error) {
        busy.reset();
        // The path is the system's, not necessarily CP932-safe, so the text stays Unicode.
        ShowErrorBox(this, tr("「%1」に保存できませんでした。").arg(ShownPath(path)), error);
        return;
    }
    busy.reset();
    CurrentPrompts().ShowMessageBox(this, tr("「%1」に保存が完了しました。").arg(ShownPath(path)),
                                    tr("保存完了"), MessageIcon::Information, MessageButtons::Ok);
}

void ConfirmDialog::send() {
    // The server is needed only now: the text is read, copied or saved without one. A prompt
    // closed without one leaves the window as it was.
    const MailServerPrompt prompt = [this](std::string& entered) {
        return CurrentPrompts().PromptMailServer(settingsFile_, entered);
    };
    const std::string server = settingsFile_.EnsureMailServer(prompt);
    if (server.empty()) return;
    std::optional<BusyCursor> busy(std::in_place);
    if (!options_.sentFolder.empty()) {
        // The same text to the same mailbox again is most often a second press, not a wish.
        if (const std::optional<SentMail> same =
                FindSameDelivery(options_.sentFolder, mail_.to, mail_.body)) {
            busy.reset();
            const QString when = QDateTime::fromSecsSinceEpoch(same->sentAt)
                                     .toString(QStringLiteral("yyyy/MM/dd HH:mm"));
            const MessageResult again = CurrentPrompts().ShowMessageBox(
                this,
                tr("この内容は %1 に %2 へ送信済みです。\nもう一度送信しますか?")
                    .arg(when, FromCp932(mail_.to)),
                tr("送信の確認"), MessageIcon::Question, MessageButtons::YesNoDefaultNo);
            if (again != MessageResult::Yes) return;
            busy.emplace();
        }
    }
    MailRequest request = MailRequest::Carrying(mail_, {});
    request.deadline = options_.mailDeadline;
    // Security and user are read afresh, as the server was.
    const MailSettings settings = settingsFile_.Mail();
    busy.reset();
    SendSubmission(this, request, settings, server, [this](const MailReceipt& receipt) {
        if (options_.sentFolder.empty()) return QString();
        try {
            KeepSentMail(options_.sentFolder, receipt, mail_.to, mail_.change, mail_.author);
            return QString();
        } catch (const FileError& e) {
            return tr("送信履歴に記録できませんでした。(%1)").arg(QString::fromStdString(e.what()));
        }
    });
}

}  // namespace quendal
