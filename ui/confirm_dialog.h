// The confirmation window: the submission text, shown, copied, saved or mailed.
#pragma once

#include <chrono>
#include <string>

#include "form/form_record.h"
#include "form/submission_mail.h"
#include "form/submission_text.h"
#include "mail/mail_request.h"
#include "mail/settings_file.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace quendal {

// Where the confirmation window's text and mail go besides the mail itself.
struct ConfirmOptions {
    std::string formPath{};  // the form file's, native; empty for a form never saved
    // Where each delivery is kept and looked for before a Send; the form window gives the
    // user's (SentFolder); empty: nothing is kept or looked for.
    std::string sentFolder{};
    // The whole delivery, connect through QUIT, ends within this.
    std::chrono::milliseconds mailDeadline = kDefaultMailDeadline;
};

class ConfirmDialog : public QDialog {
    Q_OBJECT

  public:
    // `mail` is the submission as it goes (form/submission_mail.h), shown as it is; the lines
    // it was made of give the clipboard's and the text file's text. They are borrowed: they
    // must outlive the window and stay unchanged.
    ConfirmDialog(const SubmissionLines& lines, SubmissionMail mail, SettingsFile settings,
                  ConfirmOptions options = {}, QWidget* parent = nullptr);

    const SubmissionMail& mail() const { return mail_; }
    const ConfirmOptions& options() const { return options_; }

    QPlainTextEdit* textEdit() const { return textEdit_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* sendButton() const { return sendButton_; }
    QPushButton* closeButton() const { return closeButton_; }

    QSize sizeHint() const override;
    void setVisible(bool visible) override;

  public slots:
    void copyToClipboard();
    void saveAsText();
    void send();

  private:
    void showSubmission();

    QPlainTextEdit* textEdit_;
    QPushButton* copyButton_;
    QPushButton* saveButton_;
    QPushButton* sendButton_;
    QPushButton* closeButton_;
    const SubmissionLines& lines_;
    const SubmissionMail mail_;
    const SettingsFile settingsFile_;  // where the mail server is kept
    const ConfirmOptions options_;
    int preferredTextHeight_ = 0;
    bool shownOnce_ = false;
};

}  // namespace quendal
