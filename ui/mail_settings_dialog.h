// The mail settings window: server, port, how the connection is protected, the sign-in name and
// kind (a password, or OAuth 2.0 with the registered application's client id), and a connection
// test. The password is asked when it is needed, never here; OAuth signs in in the browser.
#pragma once

#include <optional>
#include <string>

#include <QDialog>
#include "mail/mail_server_setting.h"
#include "mail/settings_file.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace quendal {

class MailSettingsDialog : public QDialog {
    Q_OBJECT

  public:
    explicit MailSettingsDialog(SettingsFile file, QWidget* parent = nullptr);

    // Before showing: the server field starts with this in place of the stored one.
    void startWithServer(const std::string& server) { server_ = server; }
    // As read; after OK, as stored.
    const MailSettings& settings() const { return settings_; }
    // OK wrote the file.
    bool stored() const { return stored_; }

    QLineEdit* serverEdit() const { return serverEdit_; }
    QLineEdit* portEdit() const { return portEdit_; }
    QComboBox* securityList() const { return securityList_; }  // in MailSecurity's order
    QLineEdit* userEdit() const { return userEdit_; }
    QLineEdit* caFileEdit() const { return caFileEdit_; }
    QPushButton* caBrowseButton() const { return caBrowseButton_; }
    QComboBox* signInList() const { return signInList_; }  // password, Google, Microsoft, other
    QLineEdit* clientIdEdit() const { return clientIdEdit_; }
    QLineEdit* clientSecretEdit() const { return clientSecretEdit_; }
    QLineEdit* authUrlEdit() const { return authUrlEdit_; }  // editable for other only
    QLineEdit* tokenUrlEdit() const { return tokenUrlEdit_; }
    QLineEdit* scopeEdit() const { return scopeEdit_; }
    QLineEdit* redirectPortEdit() const { return redirectPortEdit_; }  // empty: any free port
    QPushButton* testButton() const { return testButton_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    void accept() override;
    void setVisible(bool visible) override;

  private:
    void showSettings();
    // A choice in the list: the port follows unless it was set to an unusual one.
    void securityChosen();
    // The OAuth fields follow the sign-in kind: a preset's addresses shown and fixed.
    void signInChosen();
    void testConnection();
    void browseCaFile();
    // The fields as settings, or nothing after telling the person what is wrong.
    std::optional<MailSettings> fieldsToSettings();
    void complain(QWidget* field, const QString& text);

    QLineEdit* serverEdit_;
    QLineEdit* portEdit_;
    QComboBox* securityList_;
    QLineEdit* userEdit_;
    QLineEdit* caFileEdit_;
    QPushButton* caBrowseButton_;
    QComboBox* signInList_;
    QLineEdit* clientIdEdit_;
    QLineEdit* clientSecretEdit_;
    QLineEdit* authUrlEdit_;
    QLineEdit* tokenUrlEdit_;
    QLineEdit* scopeEdit_;
    QLineEdit* redirectPortEdit_;
    QPushButton* testButton_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;

    const SettingsFile settingsFile_;  // where the settings are read and stored
    std::optional<std::string> server_;
    MailSettings settings_;
    bool stored_ = false;
    bool shownOnce_ = false;
    bool presetShown_ = false;  // the address fields hold a preset's
};

}  // namespace quendal
