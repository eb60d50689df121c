// The password prompt, asked at Send and at the connection test when a user is
// set and no password is stored.
#pragma once

#include <QString>

#include "ui/template_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace quendal {

class CPasswordDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    // `offerSave`: the keyring answered, so the password may be kept there.
    CPasswordDlg(const QString& server, const QString& user, bool offerSave,
                 QWidget* parent = nullptr);

    QLabel* promptLabel = nullptr;      // kPasswordPromptText
    QLineEdit* passwordEdit = nullptr;  // kPasswordEdit
    QCheckBox* saveCheck = nullptr;     // kPasswordSave

    // Set by OK.
    QString password;
    bool save = false;

  protected:
    void OnOK() override;

  private:
    bool offerSave_ = false;
};

}  // namespace quendal
