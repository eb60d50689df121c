// Every window of the program at once, for the checks that walk them all: the form window with
// a form begun, the about box, the confirmation window, the mail-server prompt, ﾒｰﾙ設定, the
// password prompt, 送信履歴 and the help window. The 送信中… window is modal: ShowProgressThen
// shows it.
#pragma once

#include <QApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "answer_next.h"
#include "mail/mail_server_setting.h"
#include "mail/settings_file.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/submission_mail_of.h"
#include "ui/about_dialog.h"
#include "ui/confirm_dialog.h"
#include "ui/form_window.h"
#include "ui/help_dialog.h"
#include "ui/mail_progress.h"
#include "ui/mail_server_dialog.h"
#include "ui/mail_settings_dialog.h"
#include "ui/password_dialog.h"
#include "ui/sent_history_dialog.h"

namespace quendal::testing {

class EveryWindow {
  public:
    // `templatePath`: a form_au.def, so that the form window asks nothing at start.
    explicit EveryWindow(const std::string& templatePath) {
        namespace fs = std::filesystem;
        fs::copy_file(templatePath, folder_ / "form_au.def");
        saved_ = fs::current_path();
        fs::current_path(folder_.path());
        WriteMailServer(ini_, "mail.example.jp");
        form_ = std::make_unique<FormWindow>(SettingsFile(ini_));
        form_->show();
        form_->newForm();
        form_->showHelp();
        confirm_ =
            std::make_unique<ConfirmDialog>(lines_, testing::MailOf(lines_), SettingsFile(ini_));
        server_ = std::make_unique<MailServerDialog>(SettingsFile(ini_));
        settings_ = std::make_unique<MailSettingsDialog>(SettingsFile(ini_));
        for (QWidget* window : std::initializer_list<QWidget*>{
                 &about_, confirm_.get(), server_.get(), settings_.get(), &password_, &history_})
            window->show();
    }
    ~EveryWindow() { std::filesystem::current_path(saved_); }

    std::vector<QWidget*> windows() {
        return {form_.get(),   form_->helpWindow(), &about_,   confirm_.get(),
                server_.get(), settings_.get(),     &password_};
    }

    // Shows the 送信中… window over the form window, runs `look` while it stands, then ends it.
    void ShowProgressThen(const std::function<void(QWidget* progress)>& look) {
        std::atomic<bool> stop{false};
        AnswerNext<QDialog>([&](QDialog& progress) {
            look(&progress);
            stop = true;
        });
        RunWithProgress(
            form_.get(), QStringLiteral("送信中…"), QStringLiteral("送信しています…"),
            [&] {
                while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            },
            [&] { stop = true; });
    }

  private:
    TempFolder folder_;
    std::filesystem::path saved_;
    std::string ini_ = folder_ / "quendal.ini";
    std::unique_ptr<FormWindow> form_;
    AboutDialog about_;
    const SubmissionLines lines_{std::string("[A]"),
                                 std::string("B")};  // the window keeps a reference
    std::unique_ptr<ConfirmDialog> confirm_;
    std::unique_ptr<MailServerDialog> server_;
    std::unique_ptr<MailSettingsDialog> settings_;
    PasswordDialog password_{
        PasswordRequest{QStringLiteral("mail.example.jp"), QStringLiteral("taro"), true}};
    SentHistoryDialog history_{folder_ / "sent"};
};

}  // namespace quendal::testing
