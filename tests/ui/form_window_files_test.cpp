// The form window: its files, and the save prompt.
#include "tests/ui/form_window_fixture.h"

namespace quendal {
namespace {

using namespace form_window_test;

// ---- files ----------------------------------------------------------------------------------

TEST_F(FormWindowTest, SaveOfANewFormAsksForANameAndAddsTheExtension) {
    FormWindow& dlg = StartNew();
    FillValid();
    dlg.document().SetModified(true);
    prompts_.fileAnswers = {Path("myform")};
    dlg.saveForm();
    ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
    const FileCall& call = prompts_.fileDialogs[0];
    EXPECT_TRUE(call.save);
    EXPECT_EQ(call.request.filter, U("申請ﾌｫｰﾑのﾌｧｲﾙ (*.zrg);;全てのﾌｧｲﾙ (*)"));
    EXPECT_EQ(call.request.defaultExtension, U("zrg"));
    EXPECT_EQ(call.request.initialName, U("見本 太郎.zrg"));
    EXPECT_TRUE(call.request.overwritePrompt);
    EXPECT_EQ(dlg.document().path(), NativePath("myform.zrg"));
    EXPECT_EQ(fs::file_size(dir_ / "myform.zrg"), kFormFileSize);
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);

    // Saved once, Save writes to the same file without asking; Save As starts from it.
    SetWidgetText(Line(dlg, Field::Name), U("別名"));
    dlg.saveForm();
    EXPECT_EQ(prompts_.fileDialogs.size(), 1u);
    EXPECT_EQ(TextOf(ReadFormFile((dir_ / "myform.zrg").string()).record.name), Sjis("別名"));
    prompts_.fileAnswers = {QString()};
    dlg.saveFormAs();
    EXPECT_EQ(prompts_.fileDialogs.back().request.folder, QString::fromStdString(dir_.string()));
    EXPECT_EQ(prompts_.fileDialogs.back().request.initialName, U("myform.zrg"));
    EXPECT_EQ(dlg.document().path(), NativePath("myform.zrg"));
}

// Save As and Open start in the form file's folder, else in ~/Documents; Save As proposes the
// form file's name, else one made of the name field.
TEST_F(FormWindowTest, FileDialogsStartInTheFormsFolderWithANameProposed) {
    const struct {
        const char* what;
        const char* saveAs;  // nullptr: a new form, never saved
        const char* name;    // typed into the name field
        QString proposed;
    } cases[] = {
        {"a saved form", "kept.zrg", "見本 太郎", U("kept.zrg")},
        {"a form saved under another extension", "kept.dat", "見本 太郎", U("kept.dat")},
        {"a new form with a name", nullptr, "見本 太郎", U("見本 太郎.zrg")},
        {"a new form with separators in its name", nullptr, "ﾐﾎﾝ/商会\\大阪:支店",
         U("ﾐﾎﾝ_商会_大阪_支店.zrg")},
        {"a new form with only dots for a name", nullptr, "..", QString()},
        {"a new form without a name", nullptr, "", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScopedHome home(true);
        const QString folder = QString::fromStdString(c.saveAs ? dir_.string() : home.documents());
        FormWindow& dlg = StartNew();
        FillValid();
        SetWidgetText(Line(dlg, Field::Name), U(c.name));
        if (c.saveAs) {
            prompts_.fileAnswers = {Path(c.saveAs)};
            dlg.saveFormAs();
        }
        prompts_.fileDialogs.clear();
        prompts_.fileAnswers = {QString(), QString()};
        dlg.saveFormAs();
        dlg.document().SetModified(false);
        dlg.openForm();
        ASSERT_EQ(prompts_.fileDialogs.size(), 2u);
        const FileDialogRequest& saveAs = prompts_.fileDialogs[0].request;
        EXPECT_EQ(saveAs.folder, folder);
        EXPECT_EQ(saveAs.initialName, c.proposed);
        const FileDialogRequest& open = prompts_.fileDialogs[1].request;
        EXPECT_EQ(open.folder, folder);
        EXPECT_EQ(open.initialName, QString());
    }
}

TEST_F(FormWindowTest, OpenShowsTheFileAndFollowsItsKind) {
    FormRecord r;
    r.kind = FormKind::Change;
    StoreText(r.authorNumber, "123456");
    StoreText(r.name, Sjis("見本"));
    WriteForm("change.zrg", Sjis("01.02.27版"), r);
    FormWindow& dlg = Start();
    prompts_.fileAnswers = {Path("change.zrg")};
    dlg.openForm();
    ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
    EXPECT_FALSE(prompts_.fileDialogs[0].save);
    EXPECT_EQ(prompts_.fileDialogs[0].request.filter, U("申請ﾌｫｰﾑのﾌｧｲﾙ (*.zrg);;全てのﾌｧｲﾙ (*)"));
    EXPECT_EQ(prompts_.fileDialogs[0].request.defaultExtension, QString());
    EXPECT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_EQ(dlg.document().path(), NativePath("change.zrg"));
    EXPECT_FALSE(dlg.document().modified());
    EXPECT_TRUE(dlg.changeKindButton()->isChecked());
    EXPECT_TRUE(Line(dlg, Field::AuthorNumber)->isEnabled());
    EXPECT_EQ(Line(dlg, Field::AuthorNumber)->text(), U("123456"));
    EXPECT_EQ(Line(dlg, Field::Name)->text(), U("見本"));
}

// A refused Open changes nothing: the form, its path, its state and its flag stay, and Save and
// the close prompt still mean the form's own file. The box says which file and why.
TEST_F(FormWindowTest, OpenOfAnotherVersionIsRefusedAndChangesNothing) {
    FormRecord other;
    StoreText(other.name, Sjis("他人"));
    WriteForm("old.zrg", Sjis("00.01.01版"), other);
    FormRecord mine;
    StoreText(mine.name, Sjis("自分"));
    WriteForm("mine.zrg", Sjis("01.02.27版"), mine);
    for (bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "an opened form" : "a new form");
        WatchedFormWindow& dlg = StartNew();
        if (opened) {
            prompts_.fileAnswers = {Path("mine.zrg")};
            dlg.openForm();
        }
        SetWidgetText(Line(dlg, Field::Name), U("作業中"));
        dlg.document().SetModified(opened);
        const DocState state = dlg.document().state();
        const std::string path = dlg.document().path();
        prompts_.fileAnswers = {Path("old.zrg")};
        prompts_.messageAnswers = {MessageResult::Ok};
        if (opened) prompts_.messageAnswers.push_front(MessageResult::No);
        dlg.openForm();

        const MessageCall& box = prompts_.messages.back();
        EXPECT_TRUE(box.text.contains(Path("old.zrg"))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(
            FromCp932(VersionMismatchMessage(Sjis("01.02.27版"), Sjis("00.01.01版")))))
            << box.text.toStdString();
        EXPECT_EQ(box.caption, U("ｴﾗｰﾒｯｾｰｼﾞ"));
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_EQ(box.buttons, MessageButtons::Ok);
        EXPECT_EQ(dlg.document().state(), state);
        EXPECT_EQ(dlg.document().path(), path);
        EXPECT_EQ(dlg.document().modified(), opened);
        EXPECT_EQ(Line(dlg, Field::Name)->text(), U("作業中"));
        EXPECT_TRUE(Line(dlg, Field::Name)->isEnabled());

        // Save still saves the form, to its own file; the refused file is never written.
        if (!opened) prompts_.fileAnswers = {Path("mine.zrg")};
        dlg.saveForm();
        EXPECT_EQ(TextOf(ReadFormFile(NativePath("mine.zrg")).record.name), Sjis("作業中"));
        EXPECT_EQ(TextOf(ReadFormFile(NativePath("old.zrg")).record.name), Sjis("他人"));
        prompts_.ExpectAllAnswersUsed();
        prompts_.messages.clear();
        prompts_.fileAnswers.clear();
    }
}

// Open clears the flag: the opened file holds no edits yet.
TEST_F(FormWindowTest, OpenClearsTheModifiedFlag) {
    WriteForm("f.zrg", Sjis("01.02.27版"), FormRecord());
    FormWindow& dlg = StartNew();
    SetWidgetText(Line(dlg, Field::Name), U("捨てる"));
    dlg.document().SetModified(true);
    prompts_.messageAnswers = {MessageResult::No};
    prompts_.fileAnswers = {Path("f.zrg")};
    dlg.openForm();
    EXPECT_EQ(dlg.document().state(), DocState::Opened);
    EXPECT_FALSE(dlg.document().modified());
    dlg.close();
    EXPECT_FALSE(dlg.isVisible()) << "no prompt";
    EXPECT_EQ(prompts_.messages.size(), 1u);
}

TEST_F(FormWindowTest, AFileThatCannotBeReadIsReportedAndChangesNothing) {
    fs::create_directory(dir_ / "folder.zrg");
    FormWindow& dlg = StartNew();
    SetWidgetText(Line(dlg, Field::Name), U("作業中"));
    dlg.document().SetModified(false);
    for (const char* name : {"missing.zrg", "folder.zrg"}) {
        prompts_.fileAnswers = {Path(name)};
        prompts_.messageAnswers = {MessageResult::Ok};
        dlg.openForm();
        ASSERT_FALSE(prompts_.messages.empty()) << name;
        const MessageCall& box = prompts_.messages.back();
        EXPECT_TRUE(box.text.contains(Path(name))) << box.text.toStdString();
        EXPECT_GT(box.text.split('\n').size(), 2) << "the system's reason on its own line";
        EXPECT_EQ(box.caption, U("ｴﾗｰﾒｯｾｰｼﾞ"));
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_EQ(dlg.document().state(), DocState::Fresh) << name;
        EXPECT_TRUE(dlg.document().path().empty()) << name;
        EXPECT_EQ(Line(dlg, Field::Name)->text(), U("作業中")) << name;
    }
}

TEST_F(FormWindowTest, OpenCancelledChangesNothing) {
    FormWindow& dlg = StartNew();
    prompts_.fileAnswers = {Path("kept.zrg"), QString()};
    dlg.saveFormAs();
    dlg.openForm();
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
    EXPECT_EQ(dlg.document().path(), NativePath("kept.zrg"));
}

TEST_F(FormWindowTest, AFailedSaveIsReportedAndKeepsTheEdits) {
    FormWindow& dlg = StartNew();
    FillValid();
    dlg.document().SetModified(true);
    for (bool viaSaveAs : {true, false}) {
        QString target;
        if (viaSaveAs) {
            target = Path("no-such-folder/form.zrg");
            prompts_.fileAnswers = {target};
            prompts_.messageAnswers = {MessageResult::Ok};
            dlg.saveFormAs();
            EXPECT_TRUE(dlg.document().path().empty()) << "the failed name is not taken";
        } else {
            // Saved once into a folder that is gone by the next Save.
            target = Path("gone/form.zrg");
            fs::create_directory(dir_ / "gone");
            prompts_.fileAnswers = {target};
            dlg.saveFormAs();
            fs::remove_all(dir_ / "gone");
            dlg.document().SetModified(true);
            prompts_.messageAnswers = {MessageResult::Ok};
            dlg.saveForm();
            EXPECT_EQ(dlg.document().path(), NativePath("gone/form.zrg"));
        }
        ASSERT_FALSE(prompts_.messages.empty());
        const MessageCall& box = prompts_.messages.back();
        EXPECT_TRUE(box.text.contains(target)) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
            << box.text.toStdString();
        EXPECT_EQ(box.caption, U("ｴﾗｰﾒｯｾｰｼﾞ"));
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_TRUE(dlg.document().modified());
    }
    EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
    EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

// ---- the save prompt ------------------------------------------------------------------------

TEST_F(FormWindowTest, NoPromptWithoutEdits) {
    FormWindow& dlg = StartNew();
    dlg.newForm();
    prompts_.fileAnswers = {QString()};
    dlg.openForm();
    dlg.close();
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(FormWindowTest, PromptNamesTheFormOrItsFile) {
    FormWindow& dlg = StartNew();
    dlg.document().SetModified(true);
    prompts_.messageAnswers = {MessageResult::Cancel, MessageResult::Cancel};
    dlg.newForm();
    prompts_.fileAnswers = {Path("named.zrg")};
    dlg.saveFormAs();
    dlg.document().SetModified(true);
    dlg.newForm();
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[0].text, U("新規申請ﾌｫｰﾑへの変更を保存しますか？"));
    EXPECT_EQ(prompts_.messages[1].text, Path("named.zrg") + U("への変更を保存しますか？"));
    for (const MessageCall& box : prompts_.messages) {
        EXPECT_EQ(box.caption, U("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"));
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_EQ(box.buttons, MessageButtons::YesNoCancel);
    }
}

TEST_F(FormWindowTest, PromptAnswersDecideWhetherNewGoesOn) {
    struct Case {
        const char* what;
        std::vector<MessageResult> answers;
        std::vector<QString> files;
        bool goesOn;
        bool saved;
    };
    const Case cases[] = {
        {"cancel", {MessageResult::Cancel}, {}, false, false},
        {"no", {MessageResult::No}, {}, true, false},
        {"yes, saved", {MessageResult::Yes}, {QStringLiteral("kept")}, true, true},
        {"yes, save as cancelled", {MessageResult::Yes}, {QString()}, false, false},
        {"yes, save failed",
         {MessageResult::Yes, MessageResult::Ok},
         {QStringLiteral("missing/kept")},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormWindow& dlg = StartNew();
        SetWidgetText(Line(dlg, Field::Name), U("作業中"));
        dlg.document().SetModified(true);
        prompts_.messageAnswers.assign(c.answers.begin(), c.answers.end());
        for (const QString& f : c.files)
            prompts_.fileAnswers.push_back(f.isEmpty() ? f : Path(f.toStdString()));
        dlg.newForm();
        EXPECT_EQ(Line(dlg, Field::Name)->text(), c.goesOn ? QString() : U("作業中"));
        EXPECT_EQ(dlg.document().modified(), !c.goesOn);
        EXPECT_EQ(fs::exists(dir_ / "kept.zrg"), c.saved);
        fs::remove(dir_ / "kept.zrg");
        prompts_.ExpectAllAnswersUsed();
    }
}

TEST_F(FormWindowTest, YesWithNothingToSaveGoesOn) {
    FormWindow& dlg = Start();
    ASSERT_EQ(dlg.document().state(), DocState::None);
    dlg.document().SetModified(true);
    prompts_.messageAnswers = {MessageResult::Yes};
    dlg.newForm();
    EXPECT_EQ(prompts_.messages.back().text, U("新規申請ﾌｫｰﾑへの変更を保存しますか？"));
    EXPECT_TRUE(prompts_.fileDialogs.empty()) << "nothing to save";
    EXPECT_EQ(dlg.document().state(), DocState::Fresh);
}

TEST_F(FormWindowTest, ClosingAsksAndACancelledSaveKeepsTheWindowOpen) {
    FormWindow& dlg = StartNew();
    dlg.document().SetModified(true);
    // The close box, then the Exit command of the menu: the same road.
    prompts_.messageAnswers = {MessageResult::Cancel, MessageResult::Yes, MessageResult::Yes};
    prompts_.fileAnswers = {QString(), Path("closing")};
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());
    MenuAction(dlg.menuBar(), "actionQuit")->trigger();
    EXPECT_TRUE(dlg.isVisible()) << "Save As cancelled: the edits stay";
    EXPECT_TRUE(dlg.document().modified());
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(fs::exists(dir_ / "closing.zrg"));
    EXPECT_EQ(prompts_.messages.size(), 3u);
}

}  // namespace
}  // namespace quendal
