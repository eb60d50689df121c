// The program's small windows, made afresh one by one, for the checks that hold each of them to
// a rule: the about box, the confirmation window, the mail-server prompt, ﾒｰﾙ設定 and the
// password prompt.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mail/settings_file.h"
#include "tests/ui/submission_mail_of.h"
#include "ui/about_dialog.h"
#include "ui/confirm_dialog.h"
#include "ui/mail_server_dialog.h"
#include "ui/mail_settings_dialog.h"
#include "ui/password_dialog.h"

namespace quendal::testing {

using WindowMaker = std::function<std::unique_ptr<QDialog>()>;

// `lines` are the confirmation window's and must outlive its makers; `ini` names the settings.
inline std::vector<WindowMaker> SmallWindows(const SubmissionLines& lines, const std::string& ini) {
    return {
        [] { return std::make_unique<AboutDialog>(); },
        [&lines, ini] {
            return std::make_unique<ConfirmDialog>(lines, MailOf(lines), SettingsFile(ini));
        },
        [ini] { return std::make_unique<MailServerDialog>(SettingsFile(ini)); },
        [ini] { return std::make_unique<MailSettingsDialog>(SettingsFile(ini)); },
        [] {
            return std::make_unique<PasswordDialog>(
                PasswordRequest{"mail.example.jp", "taro", true});
        },
    };
}

}  // namespace quendal::testing
