// The form window keeps unsaved typing in the state folder and offers it back after a crash.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "form/form_file.h"
#include "form/form_template.h"
#include "platform/autosave_file.h"
#include "res/resource_ids.h"
#include "scripted_prompts.h"
#include "tests/support/spin_until.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/valid_form.h"
#include "ui/form_window.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;

bool SpinUntil(const std::function<bool()>& done, int ms = 10000) {
    return testing::SpinUntil(done, ms);
}

class FormAutosave : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = fs::current_path();
        fs::current_path(dir_.path());
        fs::copy_file(fs::path(QUENDAL_SOURCE_DIR) / "res" / "form_au.def", dir_ / "form_au.def");
        const char* before = std::getenv("XDG_STATE_HOME");
        savedState_ = before ? before : "";
        setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    }
    void TearDown() override {
        dlg_.reset();
        setenv("XDG_STATE_HOME", savedState_.c_str(), 1);
        fs::current_path(saved_);
        seams_.ExpectAllAnswersUsed();
    }
    FormWindow& Start() {
        dlg_ = std::make_unique<FormWindow>();
        dlg_->setAutosaveDelay(50);
        dlg_->show();
        return *dlg_;
    }
    QLineEdit* Line(Field id) { return qobject_cast<QLineEdit*>(dlg_->fieldWidget(id)); }
    std::string StateFolder() const { return dir_ / "state/quendal"; }
    size_t Kept() const {
        return fs::exists(StateFolder()) ? testing::EntriesIn(StateFolder()) : 0;
    }
    // What a copy killed while it was editing leaves: `bytes` kept by a process now gone.
    void LeftByAKilledCopy(const std::string& bytes) {
        fs::create_directories(StateFolder());
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            AutosaveFile file;
            file.Keep(StateFolder(), bytes);
            (void)!write(ready[1], "k", 1);
            for (;;) pause();
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The autosave a window keeps of its fields as they stand now.
    std::string AutosaveOf(FormWindow& dlg) {
        dlg.keepAutosave();
        return testing::ReadBytes(dlg.autosavePath());
    }

    testing::ScriptedPrompts seams_;
    testing::TempFolder dir_;
    fs::path saved_;
    std::string savedState_;
    std::unique_ptr<FormWindow> dlg_;
};

TEST_F(FormAutosave, TypingIsKeptAFewMomentsLaterAndSaveRemovesIt) {
    FormWindow& dlg = Start();
    dlg.newForm();
    EXPECT_EQ(Kept(), 0u) << "a new form is no edit";
    QTest::keyClicks(Line(Field::Name), "Typed");
    ASSERT_TRUE(SpinUntil([&] { return Kept() == 1; }));
    EXPECT_TRUE(dlg.document().modified()) << "each keystroke counts, the field need not be left";
    const std::string kept = testing::ReadBytes(dlg.autosavePath());
    EXPECT_NE(kept.find("Typed"), std::string::npos) << kept;

    testing::FillValidForm(dlg);
    seams_.fileAnswers = {QString::fromStdString(dir_ / "f.zrg")};
    dlg.saveFormAs();
    ASSERT_TRUE(fs::exists(dir_ / "f.zrg"));
    EXPECT_EQ(Kept(), 0u);

    // Typed again after the save: kept again, and given up with 保存しない.
    QTest::keyClicks(Line(Field::City), "x");
    ASSERT_TRUE(SpinUntil([&] { return Kept() == 1; }));
    dlg.document().SetModified();
    seams_.messageAnswers = {MessageResult::No};
    dlg.close();
    EXPECT_EQ(Kept(), 0u);
}

TEST_F(FormAutosave, TextThatNoFieldCouldStoreIsKeptAsTyped) {
    FormWindow& dlg = Start();
    dlg.newForm();
    const QString typed = QStringLiteral("名前🍣") + QString(120, QLatin1Char('n'));
    SetWidgetText(Line(Field::Name), typed);
    const std::string bytes = AutosaveOf(dlg);
    dlg_.reset();
    LeftByAKilledCopy(bytes);

    Start();
    seams_.messageAnswers = {MessageResult::Yes};
    dlg_->offerLeftAutosaves();
    EXPECT_EQ(Line(Field::Name)->text(), typed);
}

TEST_F(FormAutosave, AFormLeftByAKilledCopyIsOfferedAndRestoredWithItsPath) {
    const std::string path = dir_.path() + "/odd\nname\xff.zrg";
    {
        FormWindow& dlg = Start();
        FormTemplate sample;
        sample.LoadFrom(dir_ / "form_au.def");
        FormRecord record;
        record.kind = FormKind::Change;
        StoreText(record.name, "Stored");
        WriteFormFile(path, sample.versionText, record);
        dlg.openNativeFormFile(path);
        ASSERT_EQ(dlg.document().path(), path);
        SetWidgetText(Line(Field::Name), QStringLiteral("Edited"));
        qobject_cast<QCheckBox*>(dlg.fieldWidget(Field::Mail1Hidden))->setChecked(true);
        qobject_cast<QPlainTextEdit*>(dlg.fieldWidget(Field::Comment))
            ->setPlainText(QStringLiteral("一行目\n二行目"));
        const std::string bytes = AutosaveOf(dlg);
        dlg_.reset();
        EXPECT_EQ(Kept(), 0u) << "a window that ends in order leaves nothing";
        LeftByAKilledCopy(bytes);
    }
    ASSERT_EQ(Kept(), 1u);

    FormWindow& dlg = Start();
    seams_.messageAnswers = {MessageResult::Yes};
    dlg.offerLeftAutosaves();
    ASSERT_EQ(seams_.messages.size(), 1u);
    EXPECT_EQ(seams_.messages[0].buttons, MessageButtons::RestoreDiscard);
    EXPECT_NE(seams_.messages[0].text.indexOf("保存しないまま終わった"), -1);
    EXPECT_EQ(dlg.document().path(), path);
    EXPECT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_TRUE(dlg.document().modified());
    EXPECT_TRUE(dlg.windowTitle().startsWith(QStringLiteral("odd")))
        << dlg.windowTitle().toStdString();
    EXPECT_TRUE(dlg.isWindowModified());
    EXPECT_EQ(Line(Field::Name)->text(), "Edited");
    EXPECT_TRUE(Line(Field::AuthorNumber)->isEnabled()) << "a change of registration";
    EXPECT_TRUE(qobject_cast<QCheckBox*>(dlg.fieldWidget(Field::Mail1Hidden))->isChecked());
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(dlg.fieldWidget(Field::Comment))->toPlainText(),
              "一行目\n二行目");
    // Still kept, now as this window's own: another crash loses nothing either.
    EXPECT_EQ(Kept(), 1u);
    EXPECT_TRUE(LeftAutosaves(StateFolder()).empty());
}

TEST_F(FormAutosave, DiscardRemovesItAndALiveCopysIsNeverOffered) {
    FormWindow& first = Start();
    first.newForm();
    SetWidgetText(Line(Field::Name), QStringLiteral("one"));
    LeftByAKilledCopy(AutosaveOf(first));
    ASSERT_EQ(Kept(), 2u);  // the dead copy's, and this live window's own

    FormWindow second;
    seams_.messageAnswers = {MessageResult::No};
    second.offerLeftAutosaves();
    EXPECT_EQ(seams_.messages.size(), 1u);
    EXPECT_EQ(second.document().state(), DocState::None);
    EXPECT_EQ(Kept(), 1u);
    EXPECT_EQ(testing::ReadBytes(first.autosavePath()).find("one") != std::string::npos, true);
}

}  // namespace
}  // namespace quendal
