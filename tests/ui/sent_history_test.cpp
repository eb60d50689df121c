// The record of what was sent as the windows use it: a delivery kept with the form's kind and
// name, a second Send of the same text asked about first, and ﾂｰﾙ → 送信履歴... listing,
// showing and saving what went. Against a real aiosmtpd on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "mail/mail_server_setting.h"
#include "mail/sent_record.h"
#include "mail/settings_file.h"
#include "platform/cp932.h"
#include "scripted_prompts.h"
#include "tests/support/smtp_sink_server.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/submission_mail_of.h"
#include "ui/confirm_dialog.h"
#include "ui/sent_history_dialog.h"

namespace quendal {
namespace {

using testing::ScriptedPrompts;
using testing::SmtpSinkServer;
using testing::TempFolder;

class SentHistory : public ::testing::Test {
  protected:
    SentHistory() {
        MailSettings settings;
        settings.server = "localhost:" + std::to_string(sink.port());
        EXPECT_NO_THROW(WriteMailSettings(ini, settings));
    }
    // Send pressed on the confirmation window of `lines`, the boxes answered as given.
    void Send(const SubmissionLines& lines, FormKind kind, std::vector<MessageResult> answers) {
        ConfirmDialog dialog(
            lines, testing::MailOf(lines, "author@example.jp", kind, Cp932FromUtf8("見本 太郎")),
            SettingsFile(ini), {.sentFolder = sent});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        prompts.messages.clear();
        for (MessageResult answer : answers) prompts.messageAnswers.push_back(answer);
        QTest::mouseClick(dialog.sendButton(), Qt::LeftButton);
        prompts.ExpectAllAnswersUsed();
    }

    TempFolder folder;
    std::string ini = folder / "quendal.ini";
    std::string sent = SentFolder(folder.path());
    SmtpSinkServer sink;
    ScriptedPrompts prompts;
};

TEST_F(SentHistory, EachDeliveryIsKeptAndTheSameTextAgainIsAskedAboutFirst) {
    const SubmissionLines lines = {"A", "B"};
    Send(lines, FormKind::New, {MessageResult::Ok});
    ASSERT_EQ(sink.Mails().size(), 1u);
    std::vector<SentMail> kept = ListSentMails(sent);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(SentMailData(kept[0]), sink.Mails()[0].data);
    EXPECT_EQ(kept[0].name, Cp932FromUtf8("見本 太郎"));
    EXPECT_FALSE(kept[0].changeForm);

    // The same text: いいえ sends nothing; はい sends it again.
    Send(lines, FormKind::New, {MessageResult::No});
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(prompts.messages[0].buttons, MessageButtons::YesNoDefaultNo) << "Enter sends nothing";
    EXPECT_TRUE(prompts.messages[0].text.contains(QStringLiteral("送信済み")))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(sink.Mails().size(), 1u);
    Send(lines, FormKind::New, {MessageResult::Yes, MessageResult::Ok});
    EXPECT_EQ(sink.Mails().size(), 2u);

    // Another text is not asked about.
    Send({"A", "C"}, FormKind::Change, {MessageResult::Ok});
    EXPECT_EQ(prompts.messages.size(), 1u);
    kept = ListSentMails(sent);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(kept[0].changeForm);
}

TEST_F(SentHistory, TheWindowListsShowsAndSavesWhatWent) {
    Send({"A"}, FormKind::New, {MessageResult::Ok});
    Send({"B"}, FormKind::Change, {MessageResult::Ok});

    SentHistoryDialog history(sent);
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    ASSERT_EQ(history.list()->topLevelItemCount(), 2);
    QTreeWidgetItem* newest = history.list()->topLevelItem(0);
    EXPECT_EQ(newest->text(1), QStringLiteral("変更"));
    EXPECT_EQ(newest->text(2), QStringLiteral("見本 太郎"));
    EXPECT_EQ(newest->text(3), QStringLiteral("localhost:%1").arg(sink.port()));
    EXPECT_EQ(history.list()->topLevelItem(1)->text(1), QStringLiteral("新規"));
    EXPECT_FALSE(history.emptyLabel()->isVisible());

    // 表示: the mail as it went, in a window of its own.
    QString shownText;
    testing::AnswerNext<QDialog>([&](QDialog& view) {
        shownText = view.findChild<QPlainTextEdit*>()->toPlainText();
        view.reject();
    });
    QTest::mouseClick(history.showButton(), Qt::LeftButton);
    EXPECT_TRUE(shownText.contains(QStringLiteral("Subject: 作者変更申請")))
        << shownText.toStdString();

    // 保存...: the kept bytes, whole.
    const std::string saved = folder / "copy.eml";
    prompts.fileAnswers.push_back(QString::fromStdString(saved));
    QTest::mouseClick(history.saveButton(), Qt::LeftButton);
    EXPECT_EQ(testing::ReadBytes(saved), sink.Mails()[1].data);
    prompts.ExpectAllAnswersUsed();
}

TEST_F(SentHistory, WithNothingSentTheWindowSaysSo) {
    SentHistoryDialog history(sent);
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    EXPECT_EQ(history.list()->topLevelItemCount(), 0);
    EXPECT_TRUE(history.emptyLabel()->isVisible());
    EXPECT_FALSE(history.showButton()->isEnabled());
    EXPECT_FALSE(history.saveButton()->isEnabled());
}

}  // namespace
}  // namespace quendal
