/*
 * Runs ShowErrorBox over one exception of each of four types, handing it the headline its caller
 * would give. The box must hold the headline, a line break and the exception's text, or that text
 * alone when the headline is empty. Answers come from a scripted prompt, which also records the
 * box for comparison.
 */
#include "ui/error_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "form/form_document.h"
#include "mail/mail_request.h"
#include "platform/cp932.h"
#include "platform/file_error.h"
#include "scripted_prompts.h"

namespace quendal {
namespace {

// Every exception the core throws comes out as its own words under the headline, in the
// error caption's warning box.
TEST(ShowErrorBox, TheHeadlineThenTheExceptionsOwnWords) {
    const FileError file(FileError::Action::Write, "/x/form.zrg", std::strerror(ENOSPC));
    const VersionRefused refused(Cp932FromUtf8("01.02.27版"), "old");
    const MailException mail(MailFailure::Timeout, "mail.example.jp:25");
    const std::runtime_error other("something else");
    const struct {
        const char* what;
        // A reference to the base class, so the function has to find the real type by itself. The
        // exceptions above are named locals because the table only refers to them.
        const std::exception& error;
        QString headline;
        QString text;
    } cases[] = {
        {"file", file, QStringLiteral("ﾌｧｲﾙを保存できませんでした。\n/x/form.zrg"),
         QStringLiteral("ﾌｧｲﾙを保存できませんでした。\n/x/form.zrg\n") +
             QString::fromLocal8Bit(std::strerror(ENOSPC))},
        {"refused form file", refused, QString(),
         QString::fromStdString(DecodeCp932(refused.Message()))},
        {"mail", mail, QStringLiteral("送信に失敗しました。"),
         QStringLiteral("送信に失敗しました。\n") + QString::fromStdString(MailFailureText(mail))},
        {"anything else", other, QStringLiteral("H"), QStringLiteral("H\nsomething else")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, so the count of one and messages[0] concern that case alone. The
        // answer must be queued before the call, which waits for it.
        testing::ScriptedPrompts prompts;
        prompts.messageAnswers.push_back(MessageResult::Ok);
        ShowErrorBox(nullptr, c.headline, c.error);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, c.text);
        EXPECT_EQ(prompts.messages[0].caption, QString::fromUtf8("ｴﾗｰﾒｯｾｰｼﾞ"));
        EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(prompts.messages[0].buttons, MessageButtons::Ok);
    }
}

}  // namespace
}  // namespace quendal
