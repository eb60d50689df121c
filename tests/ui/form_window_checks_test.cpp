// The form window on what it is handed: files of another size, empty files, control characters.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <filesystem>
#include <memory>

#include "form/form_file.h"
#include "form/form_template.h"
#include "platform/cp932.h"
#include "scripted_prompts.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/valid_form.h"
#include "ui/form_window.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompts;

class FormWindowChecks : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = fs::current_path();
        fs::current_path(dir_);
        fs::copy_file(fs::path(QUENDAL_SOURCE_DIR) / "res" / "form_au.def", dir_ / "form_au.def");
        FormTemplate sample;
        sample.LoadFrom(dir_ / "form_au.def");
        version_ = sample.versionText;
        dlg_ = std::make_unique<FormWindow>();
        dlg_->show();
    }
    void TearDown() override {
        dlg_.reset();
        fs::current_path(saved_);
        prompts_.ExpectAllAnswersUsed();
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    FormRecord Named(const char* name) const {
        FormRecord r;
        r.kind = FormKind::New;
        StoreText(r.name, name);
        return r;
    }

    ScriptedPrompts prompts_;
    testing::TempFolder folder_;
    const fs::path dir_ = folder_.path();
    fs::path saved_;
    std::string version_;
    std::unique_ptr<FormWindow> dlg_;
};

TEST_F(FormWindowChecks, AFileOfAnotherSizeIsOpenedAndTheBoxNamesItsSize) {
    const std::string whole = EncodeFormFile(version_, Named("Sized"));
    const struct {
        const char* what;
        std::string bytes;
        const char* says;  // nullptr: no box
    } cases[] = {
        {"a form file", whole, nullptr},
        {"cut after the name", whole.substr(0, 300), "は 300 バイトのﾌｧｲﾙです"},
        {"with a tail", whole + std::string(36, 'x'), "は 2200 バイトのﾌｧｲﾙです"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteBytes(Path("sized.zrg"), c.bytes);
        prompts_.messages.clear();
        if (c.says) prompts_.messageAnswers = {MessageResult::Ok};
        dlg_->openNativeFormFile(Path("sized.zrg"));
        EXPECT_EQ(dlg_->document().state(), DocState::Opened);
        EXPECT_EQ(qobject_cast<QLineEdit*>(dlg_->fieldWidget(Field::Name))->text(), "Sized");
        if (!c.says) {
            EXPECT_TRUE(prompts_.messages.empty());
            continue;
        }
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_NE(prompts_.messages[0].text.indexOf(QString::fromUtf8(c.says)), -1)
            << prompts_.messages[0].text.toStdString();
        EXPECT_NE(prompts_.messages[0].text.indexOf(QString::fromStdString(Path("sized.zrg"))), -1);
        EXPECT_NE(prompts_.messages[0].text.indexOf("2164 バイト"), -1);
    }
}

TEST_F(FormWindowChecks, AnEmptyFileIsRefusedAsNoFormFileAndChangesNothing) {
    testing::WriteBytes(Path("empty.zrg"), "");
    prompts_.messageAnswers = {MessageResult::Ok};
    dlg_->openNativeFormFile(Path("empty.zrg"));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    const QString text = prompts_.messages[0].text;
    EXPECT_NE(text.indexOf("申請ﾌｫｰﾑのﾌｧｲﾙではありません"), -1) << text.toStdString();
    EXPECT_EQ(text.indexOf("ﾊﾞｰｼﾞｮﾝ"), -1) << text.toStdString();
    EXPECT_EQ(dlg_->document().state(), DocState::None);
}

TEST_F(FormWindowChecks, AControlCharacterStopsSaveAndConvertNamingItsField) {
    const struct {
        const char* what;
        Field control;
        QString text;
        const char* says;  // nullptr: saved
    } cases[] = {
        {"escape in the name", Field::Name, QStringLiteral("ab\x1b[2J"),
         "「名前」に使えない制御文字(U+001B)"},
        {"tab in the city", Field::City, QStringLiteral("a\tb"), "(U+0009)"},
        {"DEL in the phone", Field::Phone, QStringLiteral("03\x7f"), "(U+007F)"},
        {"escape in the comment", Field::Comment, QStringLiteral("one\ntwo\x1b"), "(U+001B)"},
        {"line breaks in the comment", Field::Comment, QStringLiteral("one\ntwo"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dlg_->document().SetModified(false);
        dlg_->newForm();
        testing::FillValidForm(*dlg_);
        SetWidgetText(dlg_->fieldWidget(c.control), c.text);
        fs::remove(Path("c.zrg"));
        prompts_.messages.clear();
        prompts_.fileAnswers = {QString::fromStdString(Path("c.zrg"))};
        if (c.says) {
            prompts_.messageAnswers = {MessageResult::Ok, MessageResult::Ok};
            prompts_.fileAnswers.clear();
        }
        dlg_->saveFormAs();
        if (!c.says) {
            EXPECT_TRUE(fs::exists(Path("c.zrg")));
            continue;
        }
        dlg_->convert();
        EXPECT_FALSE(fs::exists(Path("c.zrg")));
        ASSERT_EQ(prompts_.messages.size(), 2u);
        for (const auto& m : prompts_.messages)
            EXPECT_NE(m.text.indexOf(QString::fromUtf8(c.says)), -1) << m.text.toStdString();
        EXPECT_EQ(dlg_->focusWidget(), dlg_->fieldWidget(c.control));
    }
}

TEST_F(FormWindowChecks, AFileHoldingAControlCharacterIsShownButNotSavedAgain) {
    testing::WriteBytes(Path("odd.zrg"), EncodeFormFile(version_, Named("a\x1b[31mb")));
    dlg_->openNativeFormFile(Path("odd.zrg"));
    ASSERT_EQ(dlg_->document().state(), DocState::Opened);
    prompts_.messageAnswers = {MessageResult::Ok};
    const std::string before = testing::ReadBytes(Path("odd.zrg"));
    dlg_->saveForm();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_NE(prompts_.messages[0].text.indexOf("U+001B"), -1);
    EXPECT_EQ(testing::ReadBytes(Path("odd.zrg")), before);
}

}  // namespace
}  // namespace quendal
