#include "ui/mail_server_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "mail/mail_server_setting.h"
#include "platform/cp932.h"
#include "scripted_prompts.h"
#include "tests/support/smtp_sink_server.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/submission_mail_of.h"
#include "ui/confirm_dialog.h"

namespace quendal {
namespace {

using testing::ReadBytes;
using testing::ScriptedPrompts;
using testing::TempFolder;

// Typing, one key event per character, as an input method delivers text QTest cannot spell.
void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

void ShowActive(QDialog& dialog) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

TEST(MailServerDlg, OkTakesTheWholeTextAsTypedInCp932) {
    MailServerDialog dialog(SettingsFile::OfThisProgram());
    ShowActive(dialog);
    ASSERT_EQ(QApplication::focusWidget(), dialog.serverEdit());
    Type(dialog.serverEdit(), QStringLiteral(" smtp.例え.jp "));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.mailServer(), Cp932FromUtf8(" smtp.例え.jp "));
}

TEST(MailServerDlg, CancelLeavesTheServerEmpty) {
    MailServerDialog dialog(SettingsFile::OfThisProgram());
    ShowActive(dialog);
    QTest::keyClicks(dialog.serverEdit(), QStringLiteral("smtp.example.jp"));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.mailServer(), "");
}

TEST(MailServerDlg, ACharacterWithoutCp932FormIsNamedAndThePromptStays) {
    ScriptedPrompts prompts;
    prompts.messageAnswers.push_back(MessageResult::Ok);
    MailServerDialog dialog(SettingsFile::OfThisProgram());
    ShowActive(dialog);
    dialog.serverEdit()->setText(QStringLiteral("smtp\U0001F600.jp"));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.mailServer(), "");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.contains(QStringLiteral("\U0001F600")));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("ｴﾗｰﾒｯｾｰｼﾞ"));
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
}

// The real prompt, with the real prompts, as the confirmation window's Send brings it up.
TEST(MailServerDlg, TheConfirmationWindowAsksThroughTheRealPromptAndStoresTheAnswer) {
    TempFolder folder;
    const std::string ini = folder / "quendal.ini";
    testing::SmtpSinkServer sink;
    const QString server = QString::fromStdString(sink.server());
    bool answered = false;
    testing::AnswerNext<MailServerDialog>([&](MailServerDialog& prompt) {
        EXPECT_EQ(prompt.windowTitle(), QStringLiteral("ﾒｰﾙｻｰﾊﾞｰ入力"));
        // Enter and Esc do not end it; only the button does.
        QTest::keyClicks(prompt.serverEdit(), server);
        QTest::keyClick(prompt.serverEdit(), Qt::Key_Return);
        QTest::keyClick(prompt.serverEdit(), Qt::Key_Escape);
        EXPECT_TRUE(prompt.isVisible());
        // Then the box that says the mail went.
        testing::AnswerNext<QMessageBox>([](QMessageBox& done) { done.accept(); });
        QTest::mouseClick(prompt.okButton(), Qt::LeftButton);
        answered = true;
    });
    const SubmissionLines lines = {"A"};
    ConfirmDialog dialog(lines, testing::MailOf(lines), SettingsFile(ini));
    dialog.show();
    EXPECT_FALSE(answered) << "nothing is asked before Send";
    QTest::mouseClick(dialog.sendButton(), Qt::LeftButton);
    EXPECT_TRUE(answered);
    EXPECT_EQ(sink.Mails().size(), 1u);
    EXPECT_EQ(ReadMailServer(ini), sink.server());
    const std::string file = ReadBytes(ini);
    EXPECT_NE(file.find("[Server Section]"), std::string::npos) << file;
    EXPECT_NE(file.find("MailServer=" + sink.server()), std::string::npos) << file;
    testing::ExpectDialogsAnswered();
}

}  // namespace
}  // namespace quendal
