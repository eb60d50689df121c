/*
 * Asks for one user's password on one server; OK copies the answer into `password` and `save`,
 * which hold their defaults until then.
 */
#include "ui/password_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "res/resource_ids.h"

namespace quendal {

CPasswordDlg::CPasswordDlg(const QString& server, const QString& user, bool offerSave,
                           QWidget* parent)
    : CTemplateDialog(kPasswordDialogId, KeyFilter::None, parent) {
    promptLabel = itemAs<QLabel>(kPasswordPromptText);
    passwordEdit = itemAs<QLineEdit>(kPasswordEdit);
    saveCheck = itemAs<QCheckBox>(kPasswordSave);
    // The two-argument arg fills both places in one pass, so a %2 inside the server's text is not
    // taken for the user.
    promptLabel->setText(
        QStringLiteral("%1 のﾕｰｻﾞｰ「%2」のﾊﾟｽﾜｰﾄﾞを入力してください。").arg(server, user));
    // No keyring, no promise to keep it.
    offerSave_ = offerSave;
    saveCheck->setVisible(offerSave);
    saveCheck->setChecked(false);
}

void CPasswordDlg::OnOK() {
    password = passwordEdit->text();
    save = offerSave_ && saveCheck->isChecked();
    CTemplateDialog::OnOK();
}

}  // namespace quendal
