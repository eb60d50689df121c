// The confirmation window: the submission text, shown, copied, saved or mailed.
#pragma once

#include <chrono>
#include <string>

#include "form/form_record.h"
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
    // The lines are borrowed: they must outlive the window and stay unchanged.
    CConfirmDlg(const SubmissionLines& lines, SettingsFile settings, QWidget* parent = nullptr);

    QPushButton* sendButton = nullptr;
    QPlainTextEdit* textEdit = nullptr;
    const SubmissionLines& lines;
    std::string senderAddress;  // CP932, may be empty
    std::string authorName;     // CP932, the form's name, for the sent record
    std::string formPath;       // the form file's, native; empty for a form never saved
    std::string mailServer;     // set when the window initialises
    FormKind kind = FormKind::New;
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
