// Enter and Esc do nothing in the three small dialogs, whichever control has the focus; in the
// windows the program added (ﾒｰﾙ設定 and the password prompt: their own tests) they do what they
// do in any Qt dialog, the 送信中… window included.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QStyleOption>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "mail/mail_server_setting.h"
#include "scripted_prompts.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/small_windows.h"
#include "tests/ui/submission_mail_of.h"
#include "ui/about_dialog.h"
#include "ui/confirm_dialog.h"
#include "ui/mail_progress.h"
#include "ui/mail_server_dialog.h"
#include "ui/mail_settings_dialog.h"
#include "ui/password_dialog.h"

namespace quendal {
namespace {

TEST(DialogKeys, EnterAndEscapeLeaveEachDialogOpenAndAskNothing) {
    testing::ScriptedPrompts prompts;  // any box or dialog would fail the test
    testing::TempFolder folder;
    const std::string ini = folder / "quendal.ini";
    WriteMailServer(ini, "mail.invalid");
    const SubmissionLines lines = {"A", "B"};
    const std::function<std::unique_ptr<QDialog>()> makers[] = {
        [] { return std::make_unique<AboutDialog>(); },
        [&] {
            return std::make_unique<ConfirmDialog>(lines, testing::MailOf(lines),
                                                   SettingsFile(ini));
        },
        [] { return std::make_unique<MailServerDialog>(SettingsFile::OfThisProgram()); },
    };
    for (const auto& make : makers) {
        auto dialog = make();
        const std::string id = dialog->metaObject()->className();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        for (QWidget* widget : dialog->findChildren<QWidget*>()) {
            if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisible()) continue;
            widget->setFocus();
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                QTest::keyClick(widget, key);
                EXPECT_TRUE(dialog->isVisible())
                    << id << "/" << widget->metaObject()->className() << " key " << key;
            }
        }
        EXPECT_TRUE(prompts.messages.empty()) << id;
        EXPECT_TRUE(prompts.fileDialogs.empty()) << id;
        EXPECT_TRUE(prompts.clipboard.empty()) << id;
        EXPECT_TRUE(prompts.urls.empty()) << id;
    }
}

// The focus frame is drawn from the start and after a click, not only once Tab was pressed.
TEST(DialogKeys, TheFocusFrameIsAlwaysShown) {
    testing::ScriptedPrompts prompts;
    testing::TempFolder folder;
    const std::string ini = folder / "quendal.ini";
    WriteMailServer(ini, "mail.invalid");
    const SubmissionLines lines = {"A"};
    for (const auto& make : testing::SmallWindows(lines, ini)) {
        auto dialog = make();
        const std::string id = dialog->metaObject()->className();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            // Buttons that would open another window or end this one are focused, not pressed.
            if (!button->isVisible() || !button->isEnabled()) continue;
            QTest::mousePress(button, Qt::LeftButton, {}, QPoint(2, 2));
            button->setDown(false);
            button->setFocus(Qt::MouseFocusReason);
            QStyleOption option;
            option.initFrom(button);
            EXPECT_TRUE(option.state & QStyle::State_HasFocus) << id;
            EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange)
                << id << " " << button->text().toStdString();
        }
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
