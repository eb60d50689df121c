#include "ui/confirm_dlg.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "mail/mail_request.h"
#include "mail/mail_server_setting.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/file_error.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "ui/busy_cursor.h"
#include "ui/seams.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

// Shown while the mail goes out, so the windows keep painting; it cannot be closed by the
// person, only by the end of the work.
class SendProgressDialog : public QDialog {
  public:
    explicit SendProgressDialog(QWidget* parent) : QDialog(parent) {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setWindowTitle(QString::fromUtf8("Zovaroへ送信"));
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(QString::fromUtf8("送信中…"), this);
        label->setAlignment(Qt::AlignCenter);
        label->setObjectName(QStringLiteral("sendProgressText"));
        layout->addWidget(label);
        setMinimumWidth(200);
        setModal(true);
    }

    void finish() {
        finished_ = true;
        QDialog::accept();
    }
    void reject() override {
        if (finished_) QDialog::reject();
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
    void closeEvent(QCloseEvent* event) override {
        if (!finished_) event->ignore();
    }

  private:
    bool finished_ = false;
};

}  // namespace

CConfirmDlg::CConfirmDlg(const SubmissionLines& submission, QWidget* parent)
    : CTemplateDialog(kConfirmDialogId, KeyFilter::SwallowEnterAndEscape, parent),
      lines(submission) {
    sendButton = itemAs<QPushButton>(kConfirmSend);
    textEdit = itemAs<QPlainTextEdit>(kConfirmText);
    connect(this, &CTemplateDialog::notified, this, [this](int id, ItemNotification code) {
        if (code != ItemNotification::Clicked) return;
        if (id == kConfirmCopy) OnCopyToClipboard();
        if (id == kConfirmSaveText) OnSaveAsText();
        if (id == kConfirmSend) OnSend();
    });
}

void CConfirmDlg::OnInitDialog() {
    BusyCursor busy;
    SetWidgetTextCp932(textEdit, JoinLines(lines, "\r\n"));
    const MailServerPrompt prompt = [](std::string& entered) {
        return CurrentSeams().PromptMailServer(entered);
    };
    mailServer = EnsureMailServer(iniPath.empty() ? IniFilePath() : iniPath, prompt);
    if (mailServer.empty()) sendButton->setEnabled(false);
}

void CConfirmDlg::OnCopyToClipboard() {
    BusyCursor busy;
    // Nothing is said either way, as with any copy.
    CurrentSeams().SetClipboardText(FromCp932(JoinLines(lines, "\n")));
}

void CConfirmDlg::OnSaveAsText() {
    std::optional<BusyCursor> busy(std::in_place);
    const std::string text = JoinLines(lines, "\n");

    FileDialogRequest request;
    request.filter = QString::fromUtf8("ﾃｷｽﾄﾌｧｲﾙ(*.txt)|*.txt|全てのﾌｧｲﾙ(*.*)|*.*|");
    request.defaultExtension = QStringLiteral("txt");
    request.overwritePrompt = true;
    const QString path = CurrentSeams().SaveFileName(this, request);
    if (path.isEmpty()) return;

    try {
        SaveFile(QFile::encodeName(path).toStdString(), TextFileBytes(text));
    } catch (const FileError& error) {
        busy.reset();
        // The path is the system's, not necessarily CP932-safe, so the text stays Unicode.
        CurrentSeams().ShowMessageBox(
            this,
            QString::fromUtf8("「%1」に保存できませんでした。\n%2")
                .arg(path, QString::fromLocal8Bit(error.reason().c_str())),
            FromCp932(ErrorCaption()), MessageIcon::Warning, MessageButtons::Ok);
        return;
    }
    busy.reset();
    CurrentSeams().ShowMessageBox(this, QString::fromUtf8("「%1」に保存が完了しました。").arg(path),
                                  QString::fromUtf8("保存完了"), MessageIcon::Information,
                                  MessageButtons::Ok);
}

void CConfirmDlg::OnSend() {
    std::optional<BusyCursor> busy(std::in_place);
    const MailRequest request =
        MailRequest::ForSubmission(senderAddress, kind, JoinLines(lines, "\r\n"), mailServer);

    std::optional<std::string> failure;
    SendProgressDialog progress(this);
    QThread* worker = QThread::create([&request, &failure] {
        try {
            request.Send();
        } catch (const MailException& error) {
            failure = error.message;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    });
    connect(worker, &QThread::finished, &progress, &SendProgressDialog::finish);
    worker->start();
    progress.exec();
    worker->wait();
    delete worker;
    busy.reset();

    if (failure) {
        ShowMessage(this, Cp932FromUtf8("送信に失敗しました。\n") + *failure, ErrorCaption(),
                    MessageIcon::Warning);
    } else {
        ShowMessage(this, Cp932FromUtf8("送信が完了しました。"), Cp932FromUtf8("送信完了"),
                    MessageIcon::Information);
    }
}

}  // namespace quendal
