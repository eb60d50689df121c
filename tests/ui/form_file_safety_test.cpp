// The form window and a file that changed under it: saved by another program since it was read
// here, or left half-written by a save of ours that was killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "form/form_file.h"
#include "form/form_template.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "scripted_prompts.h"
#include "tests/support/temp_folder.h"
#include "ui/form_window.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompts;

class FormFileSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::copy_file(fs::path(QUENDAL_SOURCE_DIR) / "res" / "form_au.def", dir_ / "form_au.def");
        FormTemplate sample;
        sample.LoadFrom(dir_ / "form_au.def");
        version_ = sample.versionText;
        saved_ = fs::current_path();
        fs::current_path(dir_);
        const char* state = std::getenv("XDG_STATE_HOME");
        if (state) savedState_ = state;
        setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    }
    void TearDown() override {
        dlg_.reset();
        fs::current_path(saved_);
        if (savedState_) {
            setenv("XDG_STATE_HOME", savedState_->c_str(), 1);
        } else {
            unsetenv("XDG_STATE_HOME");
        }
        seams_.ExpectAllAnswersUsed();
    }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }
    // A form file of the current version whose name field holds `name`.
    std::string FormBytes(const char* name) const {
        FormRecord record;
        record.kind = FormKind::New;
        StoreText(record.name, name);
        return EncodeFormFile(version_, record);
    }
    std::string NameIn(const std::string& path) const {
        return std::string(TextOf(ReadFormFile(path).record.name));
    }
    FormWindow& Start() {
        dlg_ = std::make_unique<FormWindow>();
        dlg_->show();
        return *dlg_;
    }
    QLineEdit* Name() { return qobject_cast<QLineEdit*>(dlg_->fieldWidget(Field::Name)); }
    void Type(const QString& text) {
        Name()->setText(text);
        dlg_->document().SetModified();
    }

    ScriptedPrompts seams_;
    std::unique_ptr<FormWindow> dlg_;
    testing::TempFolder folder_;
    const fs::path dir_ = folder_.path();
    testing::TempFolder state_;
    std::optional<std::string> savedState_;
    std::string version_;
    fs::path saved_;
};

// What another program may do to the file while it is open here.
void ReplacedByRename(const std::string& path, const std::string& bytes) { SaveFile(path, bytes); }
void RewrittenInPlace(const std::string& path, const std::string& bytes) {
    // Same inode, same size: only the modification time tells.
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    if (after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
        after.st_mtim.tv_nsec == before.st_mtim.tv_nsec) {
        const timespec later[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 1, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    }
}

// Same inode, same size, and the modification time put back as it was: only the change time,
// which no program of the user's can set, tells.
void RewrittenWithItsTimeSetBack(const std::string& path, const std::string& bytes) {
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const timespec back[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), back, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(FormFileSafety, AFileChangedElsewhereIsOverwrittenOnlyWhenTheUserSaysSo) {
    const struct {
        const char* name;
        void (*change)(const std::string&, const std::string&);
    } changes[] = {{"replaced by rename", &ReplacedByRename},
                   {"rewritten in place", &RewrittenInPlace},
                   {"rewritten with its time set back", &RewrittenWithItsTimeSetBack}};
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const std::string path = File("form.zrg");
        SaveFile(path, FormBytes("Mine"));
        FormWindow& dlg = Start();
        dlg.openFormFile(QString::fromStdString(path));
        ASSERT_EQ(dlg.document().state(), DocState::Opened);
        Type(QStringLiteral("Edited"));
        change(path, FormBytes("Othr"));

        seams_.messageAnswers = {MessageResult::No};
        dlg.saveForm();
        ASSERT_EQ(seams_.messages.size(), 1u);
        EXPECT_EQ(seams_.messages[0].buttons, MessageButtons::OverwriteOrNot);
        EXPECT_EQ(seams_.messages[0].icon, MessageIcon::Warning);
        EXPECT_NE(seams_.messages[0].text.indexOf(QString::fromStdString(path)), -1);
        EXPECT_NE(seams_.messages[0].text.indexOf(QStringLiteral("ほかで変更されています")), -1)
            << seams_.messages[0].text.toStdString();
        EXPECT_EQ(NameIn(path), "Othr");
        EXPECT_TRUE(dlg.document().modified());

        // Asked again while the difference stands; once overwritten, the file is ours again.
        seams_.messageAnswers = {MessageResult::Yes};
        dlg.saveForm();
        EXPECT_EQ(seams_.messages.size(), 2u);
        EXPECT_EQ(NameIn(path), "Edited");
        Type(QStringLiteral("Again"));
        dlg.saveForm();
        EXPECT_EQ(seams_.messages.size(), 2u) << "our own save is no change from elsewhere";
        EXPECT_EQ(NameIn(path), "Again");
        seams_.messages.clear();
        fs::remove(path);
    }
}

// The sync seam fails for the form file alone: its save stops after the new bytes went in and
// before they were on disk, as a kill or a power cut would stop it.
ino_t failingInode = 0;
int FailForTheForm(int fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_ino == failingInode) {
        errno = EIO;
        return -1;
    }
    return fsync(fd);
}

TEST_F(FormFileSafety, WhatAnUnfinishedSaveKeptIsOfferedAtOpen) {
    for (MessageResult answer : {MessageResult::No, MessageResult::Yes}) {
        SCOPED_TRACE(answer == MessageResult::Yes ? "taken" : "left");
        const std::string path = File("form.zrg");
        SaveFile(path, FormBytes("Old"));
        // A second name: the save writes in place.
        fs::create_hard_link(path, File("other-name.zrg"));
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        failingInode = st.st_ino;
        SetSyncForTesting(FailForTheForm);
        EXPECT_THROW(SaveFile(path, FormBytes("Half")), FileError);
        SetSyncForTesting(nullptr);
        const std::string kept = FindUnfinishedWrite(path);
        ASSERT_FALSE(kept.empty());

        FormWindow& dlg = Start();
        seams_.messageAnswers = {answer};
        dlg.openFormFile(QString::fromStdString(path));
        ASSERT_EQ(seams_.messages.size(), 1u);
        const QString text = seams_.messages[0].text;
        EXPECT_NE(text.indexOf(QStringLiteral("前回の保存は途中で終わっています")), -1)
            << text.toStdString();
        EXPECT_NE(text.indexOf(QString::fromStdString(kept)), -1) << text.toStdString();
        EXPECT_EQ(dlg.document().path(), path);
        if (answer == MessageResult::No) {
            // The file as it stands; the kept contents wait for the next save of the file.
            EXPECT_EQ(Name()->text(), QStringLiteral("Half"));
            EXPECT_FALSE(dlg.document().modified());
            EXPECT_EQ(FindUnfinishedWrite(path), kept);
        } else {
            EXPECT_EQ(Name()->text(), QStringLiteral("Old"));
            EXPECT_TRUE(dlg.document().modified());
            EXPECT_NE(dlg.windowTitle().indexOf(QStringLiteral("form.zrg")), -1);
            dlg.saveForm();
            EXPECT_EQ(seams_.messages.size(), 1u) << "putting it back asks nothing more";
            EXPECT_EQ(NameIn(File("other-name.zrg")), "Old");
            EXPECT_TRUE(FindUnfinishedWrite(path).empty());
            EXPECT_FALSE(fs::exists(kept));
        }
        seams_.messages.clear();
        dlg_.reset();
        DiscardUnfinishedWrites(path);
        fs::remove(path);
        fs::remove(File("other-name.zrg"));
    }
}

}  // namespace
}  // namespace quendal
