// The confirmation window: the submission text, shown, copied, saved or mailed.
#pragma once

#include <chrono>
#include <string>

#include "form/form_record.h"
#include "form/submission_mail.h"
#include "form/submission_text.h"
#include "mail/mail_request.h"
#include "mail/settings_file.h"
#include "ui/template_dialog.h"

class QPlainTextEdit;
class QPushButton;

namespace quendal {

class CConfirmDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    // `mail` is the submission as it goes (form/submission_mail.h), shown as it is; the lines
    // it was made of give the clipboard's and the text file's text. They are borrowed: they
    // must outlive the window and stay unchanged.
    CConfirmDlg(const SubmissionLines& lines, SubmissionMail mail, SettingsFile settings,
                QWidget* parent = nullptr);

    QPushButton* sendButton = nullptr;
    QPlainTextEdit* textEdit = nullptr;
    const SubmissionLines& lines;
    const SubmissionMail mail;
    std::string formPath;             // the form file's, native; empty for a form never saved
    std::string mailServer;           // set when the window initialises
    const SettingsFile settingsFile;  // where the mail server is kept
    // Where each delivery is kept and looked for before a Send; the form window gives the
    // user's (SentFolder); empty: nothing is kept or looked for.
    std::string sentFolder;
    // The whole delivery, connect through QUIT, ends within this.
    std::chrono::milliseconds mailDeadline = kDefaultMailDeadline;

    void OnCopyToClipboard();
    void OnSaveAsText();
    void OnSend();

  protected:
    void OnInitDialog() override;
};

}  // namespace quendal
