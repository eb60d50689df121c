// The mail settings window: server, port, how the connection is protected, the sign-in name and
// kind (a password, or OAuth 2.0 with the registered application's client id), and a connection
// test. The password is asked when it is needed, never here; OAuth signs in in the browser.
#pragma once

#include <optional>
#include <string>

#include "mail/mail_server_setting.h"
#include "mail/settings_file.h"
#include "ui/template_dialog.h"

class QComboBox;
class QLineEdit;

namespace quendal {

class CMailSettingsDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    explicit CMailSettingsDlg(SettingsFile file, QWidget* parent = nullptr);

    QLineEdit* serverEdit = nullptr;    // kMailSettingsServer
    QLineEdit* portEdit = nullptr;      // kMailSettingsPort
    QComboBox* securityList = nullptr;  // kMailSettingsSecurity, entries in MailSecurity's order
    QLineEdit* userEdit = nullptr;      // kMailSettingsUser
    QLineEdit* caFileEdit = nullptr;    // kMailSettingsCaFile
    QComboBox* signInList = nullptr;    // kMailSettingsSignIn: password, Google, Microsoft, other
    QLineEdit* clientIdEdit = nullptr;  // kMailSettingsClientId
    QLineEdit* clientSecretEdit = nullptr;  // kMailSettingsClientSecret
    QLineEdit* authUrlEdit = nullptr;       // kMailSettingsAuthUrl: editable for other only
    QLineEdit* tokenUrlEdit = nullptr;      // kMailSettingsTokenUrl
    QLineEdit* scopeEdit = nullptr;         // kMailSettingsScope

    const SettingsFile settingsFile;    // where the settings are read and stored
    std::optional<std::string> server;  // set before showing: the server field starts with it
    MailSettings settings;              // as read; after OK, as stored
    bool stored = false;                // OK wrote the file

    // A choice in the list: the port follows unless it was set to an unusual one.
    void OnSecurityChosen();
    // The OAuth fields follow the sign-in kind: a preset's addresses shown and fixed.
    void OnSignInChosen();
    void OnConnectionTest();
    void OnBrowseCaFile();

    // The fields as settings, or nothing after telling the person what is wrong.
    std::optional<MailSettings> FieldsToSettings();

  protected:
    void OnInitDialog() override;
    void OnOK() override;

  private:
    bool presetShown_ = false;  // the address fields hold a preset's
    void Complain(QWidget* field, const QString& text);
};

}  // namespace quendal
