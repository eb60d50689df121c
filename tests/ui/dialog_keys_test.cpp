// Enter and Esc do nothing in the three small dialogs, whichever control has the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>

#include "mail/mail_server_setting.h"
#include "scripted_prompts.h"
#include "tests/support/temp_folder.h"
#include "ui/about_dlg.h"
#include "ui/confirm_dlg.h"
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
            auto dialog = std::make_unique<CConfirmDlg>(lines, SettingsFile(ini));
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

}  // namespace
}  // namespace quendal
