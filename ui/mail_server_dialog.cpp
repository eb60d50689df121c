#include "ui/mail_server_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/desktop_prompts.h"
#include "ui/dialog_rules.h"
#include "ui/error_box.h"
#include "ui/mail_settings_dialog.h"
#include "ui/widget_text.h"

namespace quendal {

MailServerDialog::MailServerDialog(SettingsFile settings, QWidget* parent)
    : QDialog(parent), settingsFile_(std::move(settings)) {
    UseDialogFrame(*this);
    setWindowTitle(tr("ﾒｰﾙｻｰﾊﾞｰ入力"));
    auto* layout = new QGridLayout(this);
    int row = 0;
    for (const QString& line : {tr("ﾒｰﾙｻｰﾊﾞｰが登録されていませんので、登録をお願いします。"),
                                tr("ﾒｰﾙｻｰﾊﾞｰが不明の場合には、ﾒｰﾙ送信機能がご利用できません。"),
                                tr("その場合はお手数ですが手動でお願いします。")}) {
        auto* label = new QLabel(line);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label, row++, 0, 1, 2);
    }
    serverEdit_ = new QLineEdit;
    // Its label is the explanation above it.
    serverEdit_->setAccessibleName(tr("ﾒｰﾙｻｰﾊﾞｰ"));
    serverEdit_->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    okButton_ = new QPushButton(tr("OK"));
    cancelButton_ = new QPushButton(tr("ｷｬﾝｾﾙ"));
    // Security, port and user live in the mail settings window; this opens it.
    settingsButton_ = new QPushButton(tr("ﾒｰﾙ設定..."));
    layout->addWidget(serverEdit_, row, 0);
    layout->setColumnMinimumWidth(1, fontMetrics().averageCharWidth() * 4);
    layout->addWidget(okButton_, 0, 2);
    layout->addWidget(cancelButton_, 1, 2);
    layout->addWidget(settingsButton_, row, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &MailServerDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &MailServerDialog::reject);
    connect(settingsButton_, &QPushButton::clicked, this, &MailServerDialog::openMailSettings);
    serverEdit_->setFocus();
    KeepOpenOnEnterAndEscape(*this);
    ShowFocusFrameAlways(*this);
}

void MailServerDialog::openMailSettings() {
    MailSettingsDialog settings(settingsFile_, this);
    // What was typed here so far is where the settings begin.
    if (std::optional<std::string> typed = WidgetTextCp932(serverEdit_); typed && !typed->empty())
        settings.startWithServer(*typed);
    if (RunDialog(settings) != QDialog::Accepted || !settings.stored()) return;
    if (settings.settings().server.empty()) return;
    mailServer_ = settings.settings().server;
    QDialog::accept();
}

void MailServerDialog::accept() {
    Cp932Failure failure;
    std::optional<std::string> text = WidgetTextCp932(serverEdit_, &failure);
    if (!text) {
        // A server name has no use for a character CP932 cannot hold; say which one it was.
        // The character itself has no CP932 form, so this text is built in Unicode.
        ShowWarning(this, tr("ﾒｰﾙｻｰﾊﾞｰに使えない文字「%1」が含まれています。")
                              .arg(QString::fromStdString(failure.utf8)));
        serverEdit_->setFocus();
        return;
    }
    mailServer_ = *text;
    QDialog::accept();
}

}  // namespace quendal
