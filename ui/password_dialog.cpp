#include "ui/password_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialog_rules.h"

namespace quendal {

PasswordDialog::PasswordDialog(const PasswordRequest& request, QWidget* parent)
    : QDialog(parent), offerSave_(request.offerSave) {
    UseDialogFrame(*this);
    setWindowTitle(tr("ﾊﾟｽﾜｰﾄﾞ入力"));
    promptLabel_ = new QLabel(
        tr("%1 のﾕｰｻﾞｰ「%2」のﾊﾟｽﾜｰﾄﾞを入力してください。").arg(request.server, request.user));
    promptLabel_->setTextFormat(Qt::PlainText);
    promptLabel_->setWordWrap(true);
    auto* passwordLabel = new QLabel(tr("ﾊﾟｽﾜｰﾄﾞ"));
    passwordEdit_ = new QLineEdit;
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setAccessibleName(passwordLabel->text());
    passwordLabel->setBuddy(passwordEdit_);
    // No keyring, no promise to keep it.
    saveCheck_ = new QCheckBox(tr("ﾊﾟｽﾜｰﾄﾞを保存する"));
    saveCheck_->setVisible(offerSave_);
    okButton_ = new QPushButton(tr("OK"));
    cancelButton_ = new QPushButton(tr("ｷｬﾝｾﾙ"));

    auto* fields = new QGridLayout;
    fields->addWidget(promptLabel_, 0, 0, 1, 2);
    fields->addWidget(passwordLabel, 1, 0);
    fields->addWidget(passwordEdit_, 1, 1);
    fields->addWidget(saveCheck_, 2, 1);
    fields->setColumnMinimumWidth(1, fontMetrics().averageCharWidth() * 30);
    fields->setRowStretch(3, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &PasswordDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &PasswordDialog::reject);
    passwordEdit_->setFocus();
    ShowFocusFrameAlways(*this);
}

void PasswordDialog::accept() {
    answer_ = {passwordEdit_->text(), offerSave_ && saveCheck_->isChecked()};
    QDialog::accept();
}

}  // namespace quendal
