#include "form/validation.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "test_text.h"
#include "tests/support/sample_forms.h"
#include "tests/support/validation_messages.h"

namespace quendal {
namespace {

using test::Sj;

// The expected messages are kept in UTF-8 and turned into CP932 here, because ValidateForm writes
// CP932. The order of the codes matters, as the whole text is compared.
std::string MessagesFor(const std::vector<int>& codes) {
    return Sj(testing::ValidationMessagesFor(codes).c_str());
}

// The shared sample with no private flag and an author number, so that each case below spoils
// only the rules it names.
FormRecord Complete(FormKind kind) {
    FormRecord r = testing::SampleForm();
    r.kind = kind;
    // Rule 5 needs the name's private flag together with a handle's, so a case that wants it to
    // fail has to set both.
    r.nameHidden = 0;
    StoreText(r.authorNumber, "123456");
    return r;
}

struct Case {
    const char* what;
    std::function<void(FormRecord&)> change;
    // Equals the first entry of failed, or 0 when that list is empty.
    ValidationCode code;
    std::vector<int> failed;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class Validation : public ::testing::TestWithParam<Case> {};

TEST_P(Validation, CollectsEveryFailureAndReportsTheFirst) {
    FormRecord r = Complete(FormKind::New);
    GetParam().change(r);
    // Old text in the string shows that ValidateForm replaces it, also when no rule fails, and
    // does not append to it.
    std::string messages = "stale";
    EXPECT_EQ(ValidateForm(r, messages), GetParam().code);
    EXPECT_EQ(messages, MessagesFor(GetParam().failed));
}

// CaseName turns each character other than a letter or digit into an underscore, so "street and
// phone" runs as street_and_phone. Names that differ only in such characters would collide, and
// gtest wants them unique.
INSTANTIATE_TEST_SUITE_P(
    Rules, Validation,
    ::testing::Values(
        Case{"complete", [](FormRecord&) {}, 0, {}},
        Case{"all empty new",
             [](FormRecord& r) {
                 // A blank new form fails every rule but two: rule 1 asks for an author number
                 // only on a change, and rule 5 needs private flags that a blank record does not
                 // have.
                 r = FormRecord();
                 r.kind = FormKind::New;
             },
             2,
             {2, 3, 4, 6, 7, 8, 9, 10, 11, 12}},
        Case{"all empty change",
             [](FormRecord& r) {
                 // As a change, the same blank record also fails rule 1, which moves the returned
                 // code from 2 to 1.
                 r = FormRecord();
                 r.kind = FormKind::Change;
             },
             1,
             {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}},
        Case{"new without author number", [](FormRecord& r) { r.authorNumber[0] = 0; }, 0, {}},
        Case{"change without author number",
             [](FormRecord& r) {
                 r.kind = FormKind::Change;
                 r.authorNumber[0] = 0;
             },
             1,
             {1}},
        Case{"kind 7 without author number",
             [](FormRecord& r) {
                 // Rule 1 looks for Change itself, not for anything other than New.
                 // SubmissionSubject goes the other way and treats unknown kinds as a change.
                 r.kind = static_cast<FormKind>(7);
                 r.authorNumber[0] = 0;
             },
             0,
             {}},
        Case{"only second handle",
             [](FormRecord& r) {
                 // One filled handle of the two is enough for rule 4. The next two cases show the
                 // same for the mail addresses, rule 6, and the URLs, rule 7.
                 r.handle1[0] = 0;
                 std::strcpy(r.handle2, "x");
             },
             0,
             {}},
        Case{"only second mail",
             [](FormRecord& r) {
                 r.mail1[0] = 0;
                 std::strcpy(r.mail2, "x");
             },
             0,
             {}},
        Case{"only second url",
             [](FormRecord& r) {
                 r.url1[0] = 0;
                 std::strcpy(r.url2, "x");
             },
             0,
             {}},
        Case{"name and empty second handle private",
             [](FormRecord& r) {
                 r.nameHidden = 1;
                 // Either handle's private flag, joined with the name's, breaks rule 5.
                 r.handle2Hidden = 1;
             },
             5,
             {5}},
        Case{"name and first handle private, no handles",
             [](FormRecord& r) {
                 r.nameHidden = 1;
                 // A flag of 3 counts as set just as 1 does.
                 r.handle1Hidden = 3;
                 r.handle1[0] = 0;
             },
             4,
             {4, 5}},
        Case{"name private only", [](FormRecord& r) { r.nameHidden = 1; }, 0, {}},
        Case{"handle private only",
             [](FormRecord& r) {
                 r.handle1Hidden = 1;
                 r.handle2Hidden = 1;
             },
             0,
             {}},
        Case{"a single blank is filled", [](FormRecord& r) { std::strcpy(r.name, " "); }, 0, {}},
        Case{"prefecture on the empty entry",
             [](FormRecord& r) { StoreText(r.prefecture, kPrefectures[0]); },
             9,
             {9}},
        Case{"street and phone",
             [](FormRecord& r) {
                 r.street[0] = 0;
                 r.phone[0] = 0;
             },
             11,
             {11, 12}},
        Case{"unchecked fields",
             [](FormRecord& r) {
                 // No rule covers these fields or flags, so changing all of them at once still
                 // gives 0.
                 r.building[0] = 0;
                 r.comment[0][0] = 0;
                 r.nameReadingHidden = 1;
                 r.mail1Hidden = 1;
                 r.url1Hidden = 1;
                 r.mail2Hidden = 1;
                 r.url2Hidden = 1;
             },
             0,
             {}}),
    test::CaseName());

TEST(Validation, EachRuleNamesTheFieldToMend) {
    const std::optional<Field> expected[13] = {
        std::nullopt,      Field::AuthorNumber, Field::Name, Field::NameReading, Field::Handle1,
        Field::NameHidden, Field::Mail1,        Field::Url1, Field::PostalCode,  Field::Prefecture,
        Field::City,       Field::Street,       Field::Phone};
    for (int code = 0; code <= 12; ++code) EXPECT_EQ(FieldToMend(code), expected[code]) << code;
    EXPECT_EQ(FieldToMend(13), std::nullopt);
}

// The expected bytes are written out, not made with Cp932FromUtf8, so a wrong conversion shared by
// both sides of the table tests would show here. Only rule 1 fails, so the text opens with its
// message.
TEST(Validation, MessagePinnedToItsBytes) {
    FormRecord r = Complete(FormKind::Change);
    r.authorNumber[0] = 0;
    std::string messages;
    ValidateForm(r, messages);
    // ・ﾗｲﾌﾞﾗﾘ: full-width bullet, then half-width katakana.
    EXPECT_EQ(messages.substr(0, 7), "\x81\x45\xD7\xB2\xCC\xDE\xD7");
    EXPECT_EQ(messages.back(), '\n');
}

}  // namespace
}  // namespace quendal
