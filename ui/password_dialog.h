// The password prompt, asked at Send and at the connection test when a user is set and no
// password is stored.
#pragma once

#include <QDialog>

#include "ui/desktop_prompts.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quendal {

class PasswordDialog : public QDialog {
    Q_OBJECT

  public:
    // `request.offerSave`: the keyring answered, so the password may be kept there.
    explicit PasswordDialog(const PasswordRequest& request, QWidget* parent = nullptr);

    // What OK took; empty before.
    PasswordAnswer answer() const { return answer_; }

    QLabel* promptLabel() const { return promptLabel_; }
    QLineEdit* passwordEdit() const { return passwordEdit_; }
    QCheckBox* saveCheck() const { return saveCheck_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    void accept() override;

  private:
    QLabel* promptLabel_;
    QLineEdit* passwordEdit_;
    QCheckBox* saveCheck_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    bool offerSave_;
    PasswordAnswer answer_;
};

}  // namespace quendal
