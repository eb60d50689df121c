#include "ui/mail_server_dlg.h"

#include <QLineEdit>
#include <QPushButton>

#include "res/resource_ids.h"
#include "res/string_table.h"
#include "ui/desktop_prompts.h"
#include "ui/error_box.h"
#include "ui/mail_settings_dlg.h"
#include "ui/widget_text.h"

namespace quendal {

CMailServerDlg::CMailServerDlg(SettingsFile settings, QWidget* parent)
    : CTemplateDialog(kMailServerDialogId, KeyFilter::SwallowEnterAndEscape, parent),
      settingsFile(std::move(settings)) {
    serverEdit = itemAs<QLineEdit>(kMailServerEdit);
    // Its label is the explanation above it, not a static of its own.
    serverEdit->setAccessibleName(QStringLiteral("ﾒｰﾙｻｰﾊﾞｰ"));
    connect(itemAs<QPushButton>(kMailServerSettings), &QPushButton::clicked, this,
            &CMailServerDlg::OnMailSettings);
}

void CMailServerDlg::OnMailSettings() {
    CMailSettingsDlg settings(settingsFile, this);
    // What was typed here so far is where the settings begin.
    if (std::optional<std::string> typed = WidgetTextCp932(serverEdit); typed && !typed->empty())
        settings.server = *typed;
    if (RunDialog(settings) != QDialog::Accepted || !settings.stored) return;
    if (settings.settings.server.empty()) return;
    mailServer = settings.settings.server;
    QDialog::accept();
}

void CMailServerDlg::OnOK() {
    Cp932Failure failure;
    std::optional<std::string> text = WidgetTextCp932(serverEdit, &failure);
    if (!text) {
        // A server name has no use for a character CP932 cannot hold; say which one it was.
        // The character itself has no CP932 form, so this text is built in Unicode.
        ShowWarning(this, QStringLiteral("ﾒｰﾙｻｰﾊﾞｰに使えない文字「%1」が含まれています。")
                              .arg(QString::fromStdString(failure.utf8)));
        serverEdit->setFocus();
        return;
    }
    mailServer = *text;
    CTemplateDialog::OnOK();
}

}  // namespace quendal
