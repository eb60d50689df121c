// The form window keeps unsaved typing in the state folder and offers it back after a crash.
#include <fcntl.h>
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
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "form/form_file.h"
#include "form/form_template.h"
#include "platform/autosave_file.h"
#include "scripted_prompts.h"
#include "tests/support/small_device.h"
#include "tests/support/sparse_file.h"
#include "tests/support/spin_until.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/valid_form.h"
#include "ui/form_window.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;

// Ten seconds is only the limit for a failing test; the wait ends as soon as `done` holds.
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

// What a start cannot read is neither offered nor thrown away: it is moved aside, whole, and
// the person is told once where it is; a file of gigabytes is never read to find out.
TEST_F(FormAutosave, UnreadableOnesAreSetAsideWholeAndToldOnce) {
    FormWindow& dlg = Start();
    dlg.newForm();
    SetWidgetText(Line(Field::Name), QStringLiteral("typed"));
    const std::string real = AutosaveOf(dlg);
    dlg_.reset();
    fs::remove_all(StateFolder());
    const struct {
        const char* what;
        std::string bytes;
        uint64_t size;  // grown to this, sparse; 0: as written
    } cases[] = {
        {"a newer format", R"({"format":2,"fields":{}})", 0},
        {"cut short", real.substr(0, real.size() / 2), 0},
        {"no autosave at all", std::string("\xff\x00junk", 6), 0},
        {"larger than any autosave", real, 3ull << 30},
    };
    for (const auto& c : cases) {
        LeftByAKilledCopy(c.bytes);
        if (c.size == 0) continue;
        for (const std::string& left : LeftAutosaves(StateFolder()))
            if (fs::file_size(left) == c.bytes.size()) testing::SetFileSize(left, c.size);
    }
    ASSERT_EQ(LeftAutosaves(StateFolder()).size(), 4u);

    Start();
    seams_.messageAnswers = {MessageResult::Ok};
    dlg_->offerLeftAutosaves();
    ASSERT_EQ(seams_.messages.size(), 1u) << "nothing offered, one word on where they went";
    const QString told = seams_.messages[0].text;
    EXPECT_EQ(dlg_->document().state(), DocState::None);
    EXPECT_TRUE(LeftAutosaves(StateFolder()).empty());
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(StateFolder())) {
        aside.push_back(entry.path().string());
        EXPECT_EQ(entry.path().filename().string().rfind("unreadable-autosave-", 0), 0u);
        EXPECT_TRUE(told.contains(QString::fromStdString(entry.path().string())))
            << told.toStdString();
    }
    ASSERT_EQ(aside.size(), 4u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t size = c.size != 0 ? c.size : c.bytes.size();
        const auto kept = std::find_if(aside.begin(), aside.end(), [&](const std::string& a) {
            return fs::file_size(a) == size && (c.size != 0 || testing::ReadBytes(a) == c.bytes);
        });
        EXPECT_NE(kept, aside.end()) << "kept whole";
    }

    // The next start finds nothing to offer and says nothing.
    dlg_.reset();
    seams_.messages.clear();
    Start();
    dlg_->offerLeftAutosaves();
    EXPECT_TRUE(seams_.messages.empty());
}

// Where the state folder is refused or takes nothing, the person is told once that unsaved
// typing is not being kept, and why; so is stderr.
TEST_F(FormAutosave, AutosaveOffIsToldOnceWithWhy) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to others and to mount";
    testing::SmallDevice device;
    if (!device.mounted()) GTEST_SKIP() << "cannot mount a small device: " << device.error();
    const std::string elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    const struct {
        const char* what;
        std::function<std::string()> make;  // sets up XDG_STATE_HOME; gives the reason's words
    } cases[] = {
        {"another user's",
         [&] {
             fs::create_directories(StateFolder());
             EXPECT_EQ(chown(StateFolder().c_str(), 1234, 1234), 0);
             return std::string("owned by another user (uid 1234)");
         }},
        {"a link to elsewhere",
         [&] {
             fs::create_directories(dir_ / "state");
             fs::create_directory_symlink(elsewhere, StateFolder());
             return std::string("a symbolic link");
         }},
        {"a full device",
         [&] {
             setenv("XDG_STATE_HOME", device.path().c_str(), 1);
             fs::create_directories(device / "quendal");
             device.Fill();
             return std::string(std::strerror(ENOSPC));
         }},
        {"a read-only device",
         [&] {
             setenv("XDG_STATE_HOME", device.path().c_str(), 1);
             fs::remove(device / "filler");
             EXPECT_TRUE(device.RemountReadOnly());
             return std::string(std::strerror(EROFS));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "state");
        setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        const std::string why = c.make();
        testing::TempFolder errFolder;
        const std::string errPath = errFolder / "stderr";
        fflush(stderr);
        const int savedErr = dup(2);
        const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errFd, 2);
        close(errFd);

        FormWindow& dlg = Start();
        dlg.newForm();
        seams_.messages.clear();
        seams_.messageAnswers = {MessageResult::Ok};
        QTest::keyClicks(Line(Field::Name), "a");
        EXPECT_TRUE(SpinUntil([&] { return !seams_.messages.empty(); }, 5000));
        QTest::keyClicks(Line(Field::Name), "b");
        QTest::qWait(300);  // past another keep's time
        dlg.keepAutosave();
        dlg_.reset();

        fflush(stderr);
        dup2(savedErr, 2);
        close(savedErr);
        ASSERT_EQ(seams_.messages.size(), 1u) << "told once";
        const std::string text = seams_.messages[0].text.toStdString();
        EXPECT_NE(text.find("保存していない入力は残りません"), std::string::npos) << text;
        EXPECT_NE(text.find(why), std::string::npos) << text;
        const std::string err = testing::ReadBytes(errPath);
        EXPECT_NE(err.find("unsaved typing is not kept"), std::string::npos) << err;
        EXPECT_NE(err.find(why), std::string::npos) << err;
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

// A few seconds after typing began, even while it goes on: a key does not put the keep off.
TEST_F(FormAutosave, SteadyTypingIsKeptWhileItGoesOn) {
    FormWindow& dlg = Start();
    dlg.setAutosaveDelay(200);
    dlg.newForm();
    QElapsedTimer typing;
    typing.start();
    while (typing.elapsed() < 1500 && Kept() == 0) {
        QTest::keyClick(Line(Field::City), Qt::Key_A);
        QTest::qWait(40);
    }
    EXPECT_EQ(Kept(), 1u) << "nothing kept after " << typing.elapsed() << " ms of typing";
}

TEST_F(FormAutosave, TheNewestLeftIsOfferedFirstAndABoxClosedWithoutAnswerLeavesIt) {
    for (const char* name : {"older", "newer"}) {
        FormWindow& dlg = Start();
        dlg.newForm();
        SetWidgetText(Line(Field::Name), QString::fromUtf8(name));
        const std::string bytes = AutosaveOf(dlg);
        dlg_.reset();
        LeftByAKilledCopy(bytes);
        // Their times a second apart, whatever the clock's grain.
        for (const std::string& left : LeftAutosaves(StateFolder()))
            if (testing::ReadBytes(left).find("older") != std::string::npos)
                fs::last_write_time(left, fs::last_write_time(left) - std::chrono::seconds(5));
    }
    ASSERT_EQ(LeftAutosaves(StateFolder()).size(), 2u);

    Start();
    seams_.messageAnswers = {MessageResult::Cancel, MessageResult::Cancel};
    dlg_->offerLeftAutosaves();
    ASSERT_EQ(seams_.messages.size(), 2u);
    dlg_.reset();
    EXPECT_EQ(LeftAutosaves(StateFolder()).size(), 2u) << "closed without an answer: kept";

    // Restored at the next start: the newer one, offered first.
    seams_.messages.clear();
    Start();
    seams_.messageAnswers = {MessageResult::Yes};
    dlg_->offerLeftAutosaves();
    EXPECT_EQ(seams_.messages.size(), 1u);
    EXPECT_EQ(Line(Field::Name)->text(), QStringLiteral("newer"));
    EXPECT_EQ(LeftAutosaves(StateFolder()).size(), 1u) << "the older one left for later";
}

// A recovered form differs from any file until it is saved: typed back to what the file
// holds, it is still to be saved, or closing would lose the recovery.
TEST_F(FormAutosave, ARestoredFormTypedBackToItsFileStaysModified) {
    const std::string path = dir_ / "f.zrg";
    FormTemplate sample;
    sample.LoadFrom(dir_ / "form_au.def");
    FormRecord record;
    StoreText(record.name, "Stored");
    WriteFormFile(path, sample.versionText, record);
    {
        FormWindow& dlg = Start();
        dlg.openNativeFormFile(path);
        SetWidgetText(Line(Field::Name), QStringLiteral("Edited"));
        const std::string bytes = AutosaveOf(dlg);
        dlg_.reset();
        LeftByAKilledCopy(bytes);
    }
    FormWindow& dlg = Start();
    dlg.openNativeFormFile(path);  // the window shows the file as it is on disk
    seams_.messageAnswers = {MessageResult::Yes};
    dlg.offerLeftAutosaves();
    ASSERT_EQ(Line(Field::Name)->text(), QStringLiteral("Edited"));
    EXPECT_TRUE(dlg.document().modified());
    SetWidgetText(Line(Field::Name), QStringLiteral("Stored"));
    EXPECT_TRUE(dlg.document().modified());
    EXPECT_TRUE(dlg.isWindowModified());
}

}  // namespace
}  // namespace quendal
