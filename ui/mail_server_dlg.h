// The prompt for the outgoing mail server.
#pragma once

#include <string>

#include "mail/settings_file.h"
#include "ui/template_dialog.h"

class QLineEdit;

namespace quendal {

class CMailServerDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    explicit CMailServerDlg(SettingsFile settings, QWidget* parent = nullptr);

    QLineEdit* serverEdit = nullptr;
    std::string mailServer;           // CP932; empty until confirmed with OK
    const SettingsFile settingsFile;  // where ﾒｰﾙ設定... keeps the settings

    // Button 1037: the mail settings window; a server stored there answers this prompt.
    void OnMailSettings();

  protected:
    void OnOK() override;
};

}  // namespace quendal
