// Enter and Esc do nothing in the three small dialogs, whichever control has the focus; in the
// windows the program added (ﾒｰﾙ設定 and the password prompt: their own tests) they do what they
// do in any Qt dialog, the 送信中… window included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "mail/mail_server_setting.h"
#include "scripted_prompts.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/submission_mail_of.h"
#include "ui/about_dlg.h"
#include "ui/confirm_dlg.h"
#include "ui/mail_progress.h"
#include "ui/mail_server_dlg.h"

namespace quendal {
namespace {

TEST(DialogKeys, EnterAndEscapeLeaveEachDialogOpenAndAskNothing) {
    testing::ScriptedPrompts prompts;  // any box or dialog would fail the test
    testing::TempFolder folder;
    const std::string ini = folder / "quendal.ini";
    WriteMailServer(ini, "mail.invalid");
    const SubmissionLines lines = {"A", "B"};
    const std::function<std::unique_ptr<CTemplateDialog>()> makers[] = {
        [] { return std::make_unique<CAboutDlg>(); },
        [&] {
            auto dialog =
                std::make_unique<CConfirmDlg>(lines, testing::MailOf(lines), SettingsFile(ini));
            return dialog;
        },
        [] { return std::make_unique<CMailServerDlg>(SettingsFile::OfThisProgram()); },
    };
    for (const auto& make : makers) {
        auto dialog = make();
        const int id = dialog->dialogTemplate().id;
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        for (const DialogItem& item : dialog->dialogTemplate().items) {
            QWidget* widget = dialog->item(item.id);
            if (!widget || widget->focusPolicy() == Qt::NoFocus) continue;
            widget->setFocus();
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                QTest::keyClick(widget, key);
                EXPECT_TRUE(dialog->isVisible()) << id << "/" << item.id << " key " << key;
            }
        }
        EXPECT_TRUE(prompts.messages.empty()) << id;
        EXPECT_TRUE(prompts.fileDialogs.empty()) << id;
        EXPECT_TRUE(prompts.clipboard.empty()) << id;
        EXPECT_TRUE(prompts.urls.empty()) << id;
    }
}

// ｷｬﾝｾﾙ is the 送信中… window's default button: Enter presses it, Esc cancels as well.
TEST(DialogKeys, EnterAndEscapeStopTheWorkBehindTheProgressWindow) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        std::atomic<bool> stop{false};
        testing::AnswerNext<QDialog>([key](QDialog& progress) { QTest::keyClick(&progress, key); });
        const bool cancelled = RunWithProgress(
            nullptr, QStringLiteral("送信中…"), QStringLiteral("送信しています…"),
            [&] {
                while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            },
            [&] { stop = true; });
        EXPECT_TRUE(cancelled) << key;
    }
}

}  // namespace
}  // namespace quendal
