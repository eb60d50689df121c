#include "form/convert.h"

#include <gtest/gtest.h>

#include <functional>

#include "form/form_template.h"
#include "form/template_source.h"
#include "tests/support/sample_forms.h"
#include "tests/support/temp_folder.h"
#include "tests/support/validation_messages.h"

namespace quendal {
namespace {

// Both forms of Convert, the window's (lines) and zrgtool's (streamed), on one template file.
class ConvertUseCase : public ::testing::Test {
  protected:
    // Two header lines, those at index 2 and 12, make this template acceptable; free text and a
    // comment line stand between them.
    void SetUp() override {
        UseTemplate("Form 2024.01.01]\r\n" + SubmissionHeaders()[2] +
                    "\r\nfree text\r\n# comment\r\n" + SubmissionHeaders()[12] + "\r\n");
    }
    // Writes and loads the same bytes, so that path_, loaded_ and version_ agree. Run relies on
    // this, as one overload reads the file and the other the loaded lines.
    void UseTemplate(const std::string& bytes) {
        testing::WriteBytes(path_, bytes);
        ASSERT_NO_THROW(loaded_.LoadFrom(path_));
        version_ = loaded_.versionText;
    }

    struct Both {
        ConvertResult lines;
        ConvertResult streamed;
        SubmissionLines text;
        std::string streamedText;
    };
    // Without a template the first overload gets an empty FormTemplate and the streamed one a null
    // source, their two ways of being told that there is none.
    Both Run(const FormRecord& record, const std::string& version, bool withTemplate) {
        Both both;
        // A marker: if Convert cleared or filled the lines before refusing, it would be gone and
        // the test would see it.
        both.text = {"left over"};
        const FormTemplate none;
        both.lines = Convert(record, version, withTemplate ? loaded_ : none, both.text);
        TemplateSource source;
        source.Open(path_);
        both.streamed =
            Convert(record, version, withTemplate ? &source : nullptr, [&](std::string_view chunk) {
                // Chunks are joined in the order they arrive, and the answer is true for each, so
                // this side does not stop the stream.
                both.streamedText += chunk;
                return true;
            });
        return both;
    }

    testing::TempFolder folder_;
    // Built from folder_, which must stay declared before it, since members are initialised in the
    // order of declaration.
    std::string path_ = folder_ / "form_au.def";
    FormTemplate loaded_;
    std::string version_;
};

TEST_F(ConvertUseCase, RefusesByTheFirstRuleThatFailsInTheOneOrder) {
    struct Case {
        const char* what;
        std::function<void(FormRecord&)> spoil;
        bool otherVersion;
        bool withTemplate;
        ConvertRefusal refusal;
    };
    const auto escape = [](FormRecord& r) { StoreText(r.city, "a\x1b[2Jb"); };
    const auto noName = [](FormRecord& r) { r.name[0] = 0; };
    const Case cases[] = {
        {"another version", [](FormRecord&) {}, true, true, ConvertRefusal::Version},
        {"version before control character", escape, true, true, ConvertRefusal::Version},
        {"control character", escape, false, true, ConvertRefusal::ControlCharacter},
        {"control character before validation",
         [&](FormRecord& r) {
             escape(r);
             noName(r);
         },
         false, true, ConvertRefusal::ControlCharacter},
        {"invalid", noName, false, true, ConvertRefusal::Invalid},
        {"validation before the template", noName, false, false, ConvertRefusal::Invalid},
        {"no template", [](FormRecord&) {}, false, false, ConvertRefusal::NoTemplate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormRecord record = testing::SampleForm();
        c.spoil(record);
        // Without a template the version text is empty, and so must the form's be.
        const std::string current = c.withTemplate ? version_ : "";
        const Both both = Run(record, c.otherVersion ? "v0" : current, c.withTemplate);
        for (const ConvertResult* result : {&both.lines, &both.streamed}) {
            EXPECT_EQ(result->refusal, c.refusal);
        }
        EXPECT_EQ(both.text, SubmissionLines{"left over"}) << "no text for a refused form";
        EXPECT_EQ(both.streamedText, "");
    }
}

TEST_F(ConvertUseCase, ARefusalSaysWhatIsWrong) {
    FormRecord record = testing::SampleForm();
    const Both version = Run(record, "v0", true);
    EXPECT_EQ(version.streamed.templateVersion, version_);
    EXPECT_EQ(version.streamed.formVersion, "v0");

    StoreText(record.phone, "03\t00");
    const Both control = Run(record, version_, true);
    // Fatal, because the next check reads through this pointer.
    ASSERT_NE(control.lines.control.field, nullptr);
    EXPECT_STREQ(control.lines.control.field->key, "phone");
    EXPECT_EQ(control.lines.control.byte, '\t');

    // Starts from a fresh record, so that the tab stored above cannot refuse the form before
    // validation runs.
    record = testing::SampleForm();
    record.nameReading[0] = 0;
    record.phone[0] = 0;
    const Both invalid = Run(record, version_, true);
    // Two fields are empty, yet the rule is the name reading's alone, while the messages cover
    // both 3 and 12, in CP932.
    EXPECT_EQ(invalid.streamed.rule, kRuleNameReading);
    EXPECT_EQ(invalid.streamed.messages,
              Cp932FromUtf8(testing::ValidationMessagesFor({3, 12}).c_str()));
}

TEST_F(ConvertUseCase, ATemplateWithoutAHeaderGivesNoText) {
    const auto& h = SubmissionHeaders();
    std::string all;
    for (const std::string& header : h) all += header + "\r\n";
    // Plain lines past a chunk before the one header: the text held meanwhile must come out
    // whole and in order.
    std::string late;
    for (int i = 0; late.size() < 3 * kSubmissionChunkBytes; ++i)
        late += "line " + std::to_string(i) + "\n";
    const std::string title = "Form 2024.01.01]\r\n";
    const struct {
        const char* what;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"only its title line", title, true},
        {"no header at all", title + "free text\r\n[Name]\r\n\r\n", true},
        {"headers in comments only", title + "#" + h[2] + "\r\n#" + h[11] + "\n", true},
        {"header-like lines",
         title + h[2] + " \r\n " + h[2] + "\r\nsee " + h[2] + "\r\n" +
             h[2].substr(0, h[2].size() - 1) + "\r\n" + h[2] + "\r\r\n",
         true},
        {"a header in UTF-8", title + "[お名前(本名や会社名)]\r\n", true},
        {"one header", title + "free text\r\n" + h[11] + "\r\n", false},
        {"one header, its line ending in LF alone and last", title + h[11], false},
        {"every header", title + all, false},
        {"a header as the title line", h[0] + "\r\n", false},
        {"one header far down", title + late + h[5] + "\n", false},
    };
    const FormRecord record = testing::SampleFormUnderEveryHeader();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseTemplate(c.bytes);
        const Both both = Run(record, version_, true);
        if (c.refused) {
            EXPECT_EQ(both.lines.refusal, ConvertRefusal::NoHeader);
            EXPECT_EQ(both.streamed.refusal, ConvertRefusal::NoHeader);
            EXPECT_EQ(both.text, SubmissionLines{"left over"});
            EXPECT_EQ(both.streamedText, "") << "nothing of a refused text goes out";
            continue;
        }
        ASSERT_EQ(both.lines.refusal, ConvertRefusal::None);
        ASSERT_EQ(both.streamed.refusal, ConvertRefusal::None);
        EXPECT_TRUE(both.streamed.complete);
        SubmissionLines expected;
        BuildSubmission(loaded_.lines, record, expected);
        EXPECT_EQ(both.text, expected);
        EXPECT_TRUE(both.streamedText == JoinLines(expected, "\r\n"));
    }
}

TEST_F(ConvertUseCase, TheTemplateIsCheckedAfterTheForm) {
    UseTemplate("Form 2024.01.01]\r\nfree text\r\n");
    FormRecord record = testing::SampleForm();
    record.name[0] = 0;
    const Both invalid = Run(record, version_, true);
    EXPECT_EQ(invalid.lines.refusal, ConvertRefusal::Invalid);
    EXPECT_EQ(invalid.streamed.refusal, ConvertRefusal::Invalid);
    EXPECT_EQ(Run(testing::SampleForm(), "v0", true).streamed.refusal, ConvertRefusal::Version);
}

TEST_F(ConvertUseCase, AnAcceptedFormGivesTheSameTextBothWays) {
    const FormRecord record = testing::SampleFormUnderEveryHeader();
    const Both both = Run(record, version_, true);
    ASSERT_EQ(both.lines.refusal, ConvertRefusal::None);
    ASSERT_EQ(both.streamed.refusal, ConvertRefusal::None);
    EXPECT_TRUE(both.streamed.complete);
    SubmissionLines expected;
    BuildSubmission(loaded_.lines, record, expected);
    EXPECT_EQ(both.text, expected);
    EXPECT_EQ(both.streamedText, JoinLines(expected, "\r\n"));
}

}  // namespace
}  // namespace quendal
