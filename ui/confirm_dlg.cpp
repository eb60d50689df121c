#include "ui/confirm_dlg.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <optional>

#include "form/submission_mail.h"
#include "mail/mail_request.h"
#include "mail/mail_server_setting.h"
#include "mail/sent_record.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/file_error.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "ui/busy_cursor.h"
#include "ui/desktop_prompts.h"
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

CConfirmDlg::CConfirmDlg(const SubmissionLines& submission, SubmissionMail submissionMail,
                         SettingsFile settings, QWidget* parent)
    : CTemplateDialog(kConfirmDialogId, KeyFilter::SwallowEnterAndEscape, parent),
      lines(submission),
      mail(std::move(submissionMail)),
      settingsFile(std::move(settings)) {
    sendButton = itemAs<QPushButton>(kConfirmSend);
    textEdit = itemAs<QPlainTextEdit>(kConfirmText);
    // A long text shows that there is more, and the keyboard reaches it to scroll and select.
    textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textEdit->setFocusPolicy(Qt::StrongFocus);
    textEdit->setAccessibleName(QStringLiteral("送信する内容"));
    connect(itemAs<QPushButton>(kConfirmCopy), &QPushButton::clicked, this,
            &CConfirmDlg::OnCopyToClipboard);
    connect(itemAs<QPushButton>(kConfirmSaveText), &QPushButton::clicked, this,
            &CConfirmDlg::OnSaveAsText);
    connect(sendButton, &QPushButton::clicked, this, &CConfirmDlg::OnSend);
}

void CConfirmDlg::OnInitDialog() {
    BusyCursor busy;
    SetWidgetTextCp932(textEdit, mail.body);
    const MailServerPrompt prompt = [this](std::string& entered) {
        return CurrentPrompts().PromptMailServer(settingsFile, entered);
    };
    mailServer = settingsFile.EnsureMailServer(prompt);
    if (mailServer.empty()) sendButton->setEnabled(false);
}

void CConfirmDlg::OnCopyToClipboard() {
    BusyCursor busy;
    // Nothing is said either way, as with any copy.
    CurrentPrompts().SetClipboardText(FromCp932(LfText(lines)));
}

void CConfirmDlg::OnSaveAsText() {
    std::optional<BusyCursor> busy(std::in_place);
    const std::string text = LfText(lines);

    FileDialogRequest request;
    request.filter = QString::fromUtf8("ﾃｷｽﾄﾌｧｲﾙ(*.txt)|*.txt|全てのﾌｧｲﾙ(*.*)|*.*|");
    request.defaultExtension = QStringLiteral("txt");
    request.folder = StartFolder(formPath);
    // The text is named after the form file it came from, else after the author.
    const QString base = formPath.empty() ? FileNameFrom(FromCp932(mail.author))
                                          : QFileInfo(FromNative(formPath)).completeBaseName();
    if (!base.isEmpty()) request.initialName = base + QStringLiteral(".txt");
    request.overwritePrompt = true;
    const QString path = CurrentPrompts().SaveFileName(this, request);
    if (path.isEmpty()) return;

    try {
        SaveFile(NativePath(path), TextFileBytes(text));
    } catch (const FileError& error) {
        busy.reset();
        // The path is the system's, not necessarily CP932-safe, so the text stays Unicode.
        ShowErrorBox(this, QString::fromUtf8("「%1」に保存できませんでした。").arg(path), error);
        return;
    }
    busy.reset();
    CurrentPrompts().ShowMessageBox(
        this, QString::fromUtf8("「%1」に保存が完了しました。").arg(path),
        QString::fromUtf8("保存完了"), MessageIcon::Information, MessageButtons::Ok);
}

void CConfirmDlg::OnSend() {
    std::optional<BusyCursor> busy(std::in_place);
    if (!sentFolder.empty()) {
        // The same text to the same mailbox again is most often a second press, not a wish.
        if (const std::optional<SentMail> same = FindSameDelivery(sentFolder, mail.to, mail.body)) {
            busy.reset();
            const QString when = QDateTime::fromSecsSinceEpoch(same->sentAt)
                                     .toString(QStringLiteral("yyyy/MM/dd HH:mm"));
            const MessageResult again = CurrentPrompts().ShowMessageBox(
                this,
                QStringLiteral("この内容は %1 に %2 へ送信済みです。\nもう一度送信しますか?")
                    .arg(when, FromCp932(mail.to)),
                QStringLiteral("送信の確認"), MessageIcon::Question, MessageButtons::YesNo);
            if (again != MessageResult::Yes) return;
            busy.emplace();
        }
    }
    MailRequest request = MailRequest::Carrying(mail, {});
    request.deadline = mailDeadline;
    // Security and user are read afresh, as the server was when the window opened.
    const MailSettings settings = settingsFile.Mail();
    busy.reset();
    SendSubmission(this, request, settings, mailServer, [this](const MailReceipt& receipt) {
        if (sentFolder.empty()) return QString();
        try {
            KeepSentMail(sentFolder, receipt, mail.to, mail.change, mail.author);
            return QString();
        } catch (const FileError& e) {
            return QStringLiteral("送信履歴に記録できませんでした。(%1)")
                .arg(QString::fromStdString(e.what()));
        }
    });
}

}  // namespace quendal
