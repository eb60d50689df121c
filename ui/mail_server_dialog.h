// The prompt for the outgoing mail server.
#pragma once

#include <QDialog>
#include <string>

#include "mail/settings_file.h"

class QLineEdit;
class QPushButton;

namespace quendal {

class MailServerDialog : public QDialog {
    Q_OBJECT

  public:
    explicit MailServerDialog(SettingsFile settings, QWidget* parent = nullptr);

    // CP932; empty until confirmed with OK, or by a server stored in the mail settings.
    const std::string& mailServer() const { return mailServer_; }

    QLineEdit* serverEdit() const { return serverEdit_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* settingsButton() const { return settingsButton_; }

    void accept() override;

  private:
    // ﾒｰﾙ設定...: the mail settings window; a server stored there answers this prompt.
    void openMailSettings();

    QLineEdit* serverEdit_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QPushButton* settingsButton_;
    const SettingsFile settingsFile_;  // where ﾒｰﾙ設定... keeps the settings
    std::string mailServer_;
};

}  // namespace quendal
