#include "ui/confirm_dlg.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <optional>

#include "form/submission_mail.h"
#include "mail/mail_request.h"
#include "mail/mail_server_setting.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/file_error.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "ui/busy_cursor.h"
#include "ui/desktop_prompts.h"
#include "ui/error_box.h"
#include "ui/mail_send.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {}  // namespace

CConfirmDlg::CConfirmDlg(const SubmissionLines& submission, SettingsFile settings, QWidget* parent)
    : CTemplateDialog(kConfirmDialogId, KeyFilter::SwallowEnterAndEscape, parent),
      lines(submission),
      settingsFile(std::move(settings)) {
    sendButton = itemAs<QPushButton>(kConfirmSend);
    textEdit = itemAs<QPlainTextEdit>(kConfirmText);
    // A long text shows that there is more, and the keyboard reaches it to scroll and select.
    textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textEdit->setFocusPolicy(Qt::StrongFocus);
    connect(itemAs<QPushButton>(kConfirmCopy), &QPushButton::clicked, this,
            &CConfirmDlg::OnCopyToClipboard);
    connect(itemAs<QPushButton>(kConfirmSaveText), &QPushButton::clicked, this,
            &CConfirmDlg::OnSaveAsText);
    connect(sendButton, &QPushButton::clicked, this, &CConfirmDlg::OnSend);
}

void CConfirmDlg::OnInitDialog() {
    BusyCursor busy;
    SetWidgetTextCp932(textEdit, JoinLines(lines, "\r\n"));
    const MailServerPrompt prompt = [this](std::string& entered) {
        return CurrentPrompts().PromptMailServer(settingsFile, entered);
    };
    mailServer = settingsFile.EnsureMailServer(prompt);
    if (mailServer.empty()) sendButton->setEnabled(false);
}

void CConfirmDlg::OnCopyToClipboard() {
    BusyCursor busy;
    // Nothing is said either way, as with any copy.
    CurrentPrompts().SetClipboardText(FromCp932(JoinLines(lines, "\n")));
}

void CConfirmDlg::OnSaveAsText() {
    std::optional<BusyCursor> busy(std::in_place);
    const std::string text = JoinLines(lines, "\n");

    FileDialogRequest request;
    request.filter = QString::fromUtf8("ﾃｷｽﾄﾌｧｲﾙ(*.txt)|*.txt|全てのﾌｧｲﾙ(*.*)|*.*|");
    request.defaultExtension = QStringLiteral("txt");
    request.overwritePrompt = true;
    const QString path = CurrentPrompts().SaveFileName(this, request);
    if (path.isEmpty()) return;

    try {
        SaveFile(QFile::encodeName(path).toStdString(), TextFileBytes(text));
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
    MailRequest request = MailRequest::Carrying(
        MakeSubmissionMail(senderAddress, kind, JoinLines(lines, "\r\n")), {});
    request.deadline = mailDeadline;
    // Security and user are read afresh, as the server was when the window opened.
    const MailSettings settings = settingsFile.Mail();
    busy.reset();
    SendSubmission(this, request, settings, mailServer);
}

}  // namespace quendal
