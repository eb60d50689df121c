// The prompt for the outgoing mail server (dialog 131).
#pragma once

#include <string>

#include "ui/template_dialog.h"

class QLineEdit;

namespace quendal {

class CMailServerDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    explicit CMailServerDlg(QWidget* parent = nullptr);

    QLineEdit* serverEdit = nullptr;
    std::string mailServer;  // CP932; empty until confirmed with OK

  protected:
    void OnOK() override;
};

}  // namespace quendal
