// The mail settings window: server, port, how the connection is protected, the
// sign-in name, and a connection test. The password is asked when it is needed, never here.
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

    const SettingsFile settingsFile;    // where the settings are read and stored
    std::optional<std::string> server;  // set before showing: the server field starts with it
    MailSettings settings;              // as read; after OK, as stored
    bool stored = false;                // OK wrote the file

    // A choice in the list: the port follows unless it was set to an unusual one.
    void OnSecurityChosen();
    void OnConnectionTest();
    void OnBrowseCaFile();

    // The fields as settings, or nothing after telling the person what is wrong.
    std::optional<MailSettings> FieldsToSettings();

  protected:
    void OnInitDialog() override;
    void OnOK() override;

  private:
    void Complain(QWidget* field, const QString& text);
};

}  // namespace quendal
