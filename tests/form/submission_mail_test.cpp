#include "form/submission_mail.h"

#include <gtest/gtest.h>

#include "form/mail_subject.h"

namespace quendal {
namespace {

// The window and zrgtool mail the same thing: the record decides the sender and the subject.
TEST(SubmissionMail, FromTheRecordsFirstAddressWithTheSubjectOfItsKind) {
    struct Case {
        const char* mail1;
        FormKind kind;
    };
    for (const Case& c : {Case{"taro@example.jp", FormKind::New}, Case{"", FormKind::Change},
                          Case{"hanako@example.jp", static_cast<FormKind>(7)}}) {
        FormRecord record{};
        ASSERT_TRUE(StoreText(record.mail1, c.mail1));
        ASSERT_TRUE(StoreText(record.mail2, "second@example.jp"));
        record.kind = c.kind;
        const SubmissionMail mail = MakeSubmissionMail(record, "text\r\n");
        EXPECT_EQ(mail.from, c.mail1);
        EXPECT_EQ(mail.to, kSubmissionAddress);
        EXPECT_EQ(mail.subject, SubmissionSubject(c.kind)) << c.mail1;
        EXPECT_EQ(mail.body, "text\r\n");
    }
}

}  // namespace
}  // namespace quendal
