#include "ui/confirm_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <filesystem>

#include "form/submission_mail.h"
#include "mail/mail_request.h"
#include "mail/mail_server_setting.h"
#include "platform/cp932.h"
#include "scripted_prompts.h"
#include "tests/support/home_folder.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/smtp_sink_server.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/submission_mail_of.h"

namespace quendal {
namespace {

using testing::MessageCall;
using testing::ReadBytes;
using testing::ScriptedPrompts;
using testing::TempFolder;
using testing::WriteBytes;

std::string Sjis(const char* utf8) { return Cp932FromUtf8(utf8); }

class ConfirmTest : public ::testing::Test {
  protected:
    // A window on `lines` whose ini names `server` (none when empty), shown and active.
    // The window borrows its lines, so the fixture keeps them.
    std::unique_ptr<ConfirmDialog> Open(const SubmissionLines& lines,
                                        const std::string& server = "mail.invalid",
                                        FormKind kind = FormKind::New,
                                        const std::string& author = {},
                                        ConfirmOptions options = {}) {
        if (!server.empty()) WriteMailServer(ini, server);
        auto dialog = std::make_unique<ConfirmDialog>(
            kept.emplace_back(lines), testing::MailOf(lines, "author@example.jp", kind, author),
            SettingsFile(ini), options);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    std::deque<SubmissionLines> kept;
    TempFolder folder;
    std::string ini = folder / "quendal.ini";
    ScriptedPrompts prompts;
};

TEST_F(ConfirmTest, TheEditHoldsTheLinesEachEndedByCrLf) {
    const SubmissionLines lines = {Sjis("[作者名]"), Sjis("見本 太郎"), "",
                                   Sjis("一行目\r\n二行目")};
    auto dialog = Open(lines);
    EXPECT_EQ(WidgetTextCp932(dialog->textEdit()),
              Sjis("[作者名]\r\n見本 太郎\r\n\r\n一行目\r\n二行目\r\n"));
    EXPECT_TRUE(dialog->textEdit()->isReadOnly());
    EXPECT_TRUE(dialog->sendButton()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), dialog->copyButton());
    EXPECT_EQ(prompts.prompts, 0);
}

TEST_F(ConfirmTest, CopyPutsTheLfJoinedTextOnTheClipboard) {
    const struct {
        SubmissionLines lines;
        const char* clipboard;
    } cases[] = {
        {{}, ""},
        {{"A", "B"}, "A\nB\n"},
        // LF throughout, also where a line holds its own break (the comment's CR LF).
        {{Sjis("一行目\r\n二行目"), Sjis("次")}, "一行目\n二行目\n次\n"},
    };
    for (const auto& c : cases) {
        prompts.clipboard.clear();
        auto dialog = Open(c.lines);
        Click(dialog->copyButton());
        ASSERT_EQ(prompts.clipboard.size(), 1u);
        EXPECT_EQ(prompts.clipboard[0], QString::fromUtf8(c.clipboard));
        EXPECT_TRUE(prompts.messages.empty());
    }
}

TEST_F(ConfirmTest, SaveWritesEveryLfAsCrLfUnderTheTypedNamePlusTxt) {
    const struct {
        SubmissionLines lines;
        std::string bytes;
    } cases[] = {
        {{"A", "B"}, "A\r\nB\r\n"},
        // A line's own CR LF (the comment's) stays one CR LF, never CR CR LF.
        {{"A\r\nB", "C"}, "A\r\nB\r\nC\r\n"},
        {{Sjis("一行目\r\n二行目\r\n三行目"), ""}, Sjis("一行目\r\n二行目\r\n三行目") + "\r\n\r\n"},
        {{}, ""},
        {{Sjis("ﾃｽﾄ～")}, Sjis("ﾃｽﾄ～") + "\r\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string typed = folder / ("out" + std::to_string(++n));
        prompts.messages.clear();
        prompts.fileDialogs.clear();
        prompts.fileAnswers.push_back(QString::fromStdString(typed));
        prompts.messageAnswers.push_back(MessageResult::Ok);
        auto dialog = Open(c.lines);
        Click(dialog->saveButton());

        EXPECT_EQ(ReadBytes(typed + ".txt"), c.bytes);
        ASSERT_EQ(prompts.fileDialogs.size(), 1u);
        const FileDialogRequest& request = prompts.fileDialogs[0].request;
        EXPECT_TRUE(prompts.fileDialogs[0].save);
        EXPECT_EQ(request.filter, QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.txt);;全てのﾌｧｲﾙ (*)"));
        EXPECT_EQ(request.defaultExtension, QStringLiteral("txt"));
        EXPECT_TRUE(request.initialName.isEmpty());
        EXPECT_TRUE(request.overwritePrompt);

        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(
            prompts.messages[0].text,
            QStringLiteral("「%1.txt」に保存が完了しました。").arg(QString::fromStdString(typed)));
        EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("保存完了"));
        EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Information);
        EXPECT_EQ(prompts.messages[0].buttons, MessageButtons::Ok);
        EXPECT_EQ(prompts.messages[0].owner, dialog.get());
    }
    prompts.ExpectAllAnswersUsed();
}

// The text file is proposed after the form file (its folder, its base name), else after the
// author's name in ~/Documents.
TEST_F(ConfirmTest, SaveAsTextProposesTheFormsFolderAndName) {
    const std::string forms = folder / "forms";
    std::filesystem::create_directory(forms);
    const struct {
        const char* what;
        std::string formPath;
        std::string authorName;  // CP932
        bool documents;          // ~/Documents is there
        QString folder;          // "": ~/Documents, else ~
        QString proposed;
    } cases[] = {
        {"a saved form", forms + "/mihon.zrg", Sjis("見本 太郎"), true,
         QString::fromStdString(forms), QStringLiteral("mihon.txt")},
        {"a saved form with dots in its name", forms + "/v1.2.zrg", "", true,
         QString::fromStdString(forms), QStringLiteral("v1.2.txt")},
        {"a new form", "", Sjis("見本 太郎"), true, "", QStringLiteral("見本 太郎.txt")},
        {"a new form, a name with a separator and a control character", "",
         Sjis("ﾐﾎﾝ/商会") + "\x01", true, "", QStringLiteral("ﾐﾎﾝ_商会_.txt")},
        {"a new form without a name, no documents folder", "", "", false, "", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScopedHome home(c.documents);
        prompts.fileDialogs.clear();
        prompts.fileAnswers.push_back(QString());
        auto dialog =
            Open({"A"}, "mail.invalid", FormKind::New, c.authorName, {.formPath = c.formPath});
        Click(dialog->saveButton());
        ASSERT_EQ(prompts.fileDialogs.size(), 1u);
        const FileDialogRequest& request = prompts.fileDialogs[0].request;
        const QString expectedFolder =
            !c.folder.isEmpty()
                ? c.folder
                : QString::fromStdString(c.documents ? home.documents() : home.home());
        EXPECT_EQ(request.folder, expectedFolder);
        EXPECT_EQ(request.initialName, c.proposed);
    }
    prompts.ExpectAllAnswersUsed();
}

TEST_F(ConfirmTest, SaveReplacesAnExistingFileWhole) {
    const std::string path = folder / "old.txt";
    WriteBytes(path, "a much longer text that was there before\r\n");
    prompts.fileAnswers.push_back(QString::fromStdString(path));
    prompts.messageAnswers.push_back(MessageResult::Ok);
    auto dialog = Open({"new"});
    Click(dialog->saveButton());
    EXPECT_EQ(ReadBytes(path), "new\r\n");
}

TEST_F(ConfirmTest, ACancelledSaveDialogDoesNothing) {
    prompts.fileAnswers.push_back(QString());
    auto dialog = Open({"A"});
    Click(dialog->saveButton());
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);  // only the ini
}

TEST_F(ConfirmTest, AFileThatCannotBeWrittenIsReportedAndNotCalledSaved) {
    // Tests run as root, so a folder's permissions would not stop the write; a regular file
    // in the place of a folder does.
    WriteBytes(folder / "plain", "not a folder");
    const std::string path = folder / "plain/out.txt";
    prompts.fileAnswers.push_back(QString::fromStdString(path));
    prompts.messageAnswers.push_back(MessageResult::Ok);
    auto dialog = Open({"A"});
    Click(dialog->saveButton());

    ASSERT_EQ(prompts.messages.size(), 1u);
    const MessageCall& box = prompts.messages[0];
    EXPECT_EQ(box.caption, QStringLiteral("ｴﾗｰﾒｯｾｰｼﾞ"));
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_TRUE(box.text.contains(QString::fromStdString(path))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("Not a directory"))) << box.text.toStdString();
    EXPECT_FALSE(box.text.contains(QStringLiteral("完了")));
    EXPECT_EQ(ReadBytes(folder / "plain"), "not a folder");
}

TEST_F(ConfirmTest, SendDeliversToTheStoredServerWithTheKindsSubject) {
    const struct {
        FormKind kind;
        const char* subject;
    } cases[] = {{FormKind::New, "作者登録申請"},
                 {FormKind::Change, "作者変更申請"},
                 {static_cast<FormKind>(7), "作者変更申請"}};
    testing::SmtpSinkServer sink;
    for (const auto& c : cases) {
        prompts.messages.clear();
        prompts.messageAnswers.push_back(MessageResult::Ok);
        auto dialog = Open({Sjis("[作者名]"), Sjis("見本 太郎")}, sink.server(), c.kind);
        Click(dialog->sendButton());

        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, QStringLiteral("送信が完了しました。"));
        EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Information);
        EXPECT_TRUE(dialog->sendButton()->isEnabled());
        EXPECT_TRUE(dialog->isVisible());
    }
    const auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), std::size(cases));
    for (size_t i = 0; i < mails.size(); ++i) {
        EXPECT_EQ(mails[i].from, "author@example.jp");
        ASSERT_EQ(mails[i].to.size(), 1u);
        EXPECT_EQ(mails[i].to[0], kSubmissionAddress);
        EXPECT_NE(mails[i].data.find("Subject: " + Sjis(cases[i].subject)), std::string::npos) << i;
        EXPECT_NE(mails[i].data.find(Sjis("[作者名]\r\n見本 太郎\r\n")), std::string::npos) << i;
    }
}

TEST_F(ConfirmTest, ARefusedMailIsReportedWithTheReason) {
    testing::SmtpScript script;
    script.replies["RCPT"] = {"554 no such mailbox here\r\n"};
    testing::ScriptedSmtpServer server(script);
    prompts.messageAnswers.push_back(MessageResult::Ok);
    auto dialog = Open({"A"}, server.server());
    Click(dialog->sendButton());

    ASSERT_EQ(prompts.messages.size(), 1u);
    const MessageCall& box = prompts.messages[0];
    EXPECT_EQ(box.caption, QStringLiteral("ｴﾗｰﾒｯｾｰｼﾞ"));
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_EQ(box.owner, dialog.get());
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("送信に失敗しました。\n")))
        << box.text.toStdString();
    EXPECT_GT(box.text.size(), QStringLiteral("送信に失敗しました。\n").size());
    EXPECT_TRUE(dialog->sendButton()->isEnabled());
}

TEST_F(ConfirmTest, TheSendRunsBehindAProgressWindowWhileTheWindowsStayAlive) {
    // A server that answers the mail's end only after a while: the progress window is up,
    // painting, and the busy cursor shows meanwhile.
    testing::SmtpScript script;
    script.replies[testing::kEndOfData] = {"2", "5", "0", " ", "q",   "u",
                                           "e", "u", "e", "d", "\r\n"};
    testing::ScriptedSmtpServer server(script);
    prompts.messageAnswers.push_back(MessageResult::Ok);
    auto dialog = Open({"A"}, server.server());

    bool sawProgress = false;
    testing::AnswerNext<QDialog>([&](QDialog& progress) {
        auto* text = progress.findChild<QLabel*>("sendProgressText");
        sawProgress = text && text->text() == QStringLiteral("送信中…") &&
                      QApplication::overrideCursor() &&
                      QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    Click(dialog->sendButton());
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("送信が完了しました。"));
}

// Without a stored server the text is shown at once; the server is asked for when Send is
// pressed, and kept.
TEST_F(ConfirmTest, WithoutAServerTheTextShowsAndSendAsksForOne) {
    testing::SmtpSinkServer sink;
    auto dialog = Open({"A"}, "");
    EXPECT_EQ(prompts.prompts, 0) << "nothing asked before the text is read";
    EXPECT_EQ(WidgetTextCp932(dialog->textEdit()), "A\r\n");
    EXPECT_TRUE(dialog->sendButton()->isEnabled());

    prompts.promptAnswers.push_back({true, sink.server()});
    prompts.messageAnswers.push_back(MessageResult::Ok);
    Click(dialog->sendButton());
    EXPECT_EQ(prompts.prompts, 1);
    EXPECT_EQ(prompts.promptIniPath, ini) << "its ﾒｰﾙ設定... button keeps them in the same file";
    EXPECT_EQ(ReadMailServer(ini), sink.server());
    EXPECT_EQ(sink.Mails().size(), 1u);

    prompts.messageAnswers.push_back(MessageResult::Ok);
    Click(dialog->sendButton());
    EXPECT_EQ(prompts.prompts, 1) << "the kept server serves";
    EXPECT_EQ(sink.Mails().size(), 2u);
    prompts.ExpectAllAnswersUsed();
}

// The prompt closed without a server: nothing is sent or written, and the text and Send stay.
TEST_F(ConfirmTest, APromptClosedWithoutAServerLeavesTheTextAndSend) {
    auto dialog = Open({"A"}, "");
    const ScriptedPrompts::PromptAnswer answers[] = {{false, ""}, {true, ""}, {false, "typed"}};
    for (const auto& answer : answers) {
        prompts.promptAnswers.push_back(answer);
        Click(dialog->sendButton());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(WidgetTextCp932(dialog->textEdit()), "A\r\n");
        EXPECT_TRUE(dialog->sendButton()->isEnabled());
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_FALSE(std::filesystem::exists(ini));
    }
    EXPECT_EQ(prompts.prompts, 3);
    prompts.ExpectAllAnswersUsed();
}

TEST_F(ConfirmTest, CloseEndsTheWindowWithoutAQuestion) {
    auto dialog = Open({"A"});
    Click(dialog->closeButton());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace
}  // namespace quendal
