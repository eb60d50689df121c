/*
 * Takes a FormDocument through new, open and save on real files and checks its state, path,
 * modified flag and record after each step. A document is first given the current version, which
 * SaveAs and Save write and which Open demands of a file. Saving returns false when there is no
 * form or no path, and throws FileError when the write itself fails. The rule throughout is that a
 * step that fails leaves the document as it was, so the tests put unsaved edits at stake before
 * they provoke a failure.
 */
#include "form/form_document.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "form/form_file.h"
#include "platform/cp932.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

using testing::ReadBytes;
using testing::TempFolder;

const std::string kCurrent = Cp932FromUtf8("01.02.27版");

// Sets a kind and a number besides the name, so that comparing a saved file's bytes covers more
// than its text.
FormRecord Sample(const char* name) {
    FormRecord r;
    r.kind = FormKind::Change;
    StoreText(r.name, Cp932FromUtf8(name));
    r.url2Hidden = 1;
    return r;
}

// Has a version but no form yet: the state stays None until New or Open.
FormDocument Current() {
    FormDocument doc;
    doc.SetCurrentVersion(kCurrent);
    return doc;
}

TEST(FormDocument, WithoutAFormThereIsNothingToSave) {
    TempFolder dir;
    FormDocument doc = Current();
    EXPECT_EQ(doc.state(), DocState::None);
    EXPECT_FALSE(doc.modified());
    EXPECT_EQ(doc.path(), "");
    // The flag can be set even without a form, and the refused saves below must not clear it.
    doc.SetModified();
    EXPECT_FALSE(doc.Save());
    EXPECT_FALSE(doc.SaveAs(dir / "f.zrg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "f.zrg"));
    EXPECT_TRUE(doc.modified());
    EXPECT_EQ(doc.path(), "");
}

TEST(FormDocument, ANewFormIsSavedUnderTheCurrentVersionAndKeepsItsPath) {
    TempFolder dir;
    FormDocument doc = Current();
    doc.New();
    EXPECT_EQ(doc.state(), DocState::Fresh);
    EXPECT_FALSE(doc.Save()) << "no path yet: Save As must name one";
    doc.record() = Sample("見本");
    doc.SetModified();
    ASSERT_TRUE(doc.SaveAs(dir / "f.zrg"));
    EXPECT_EQ(doc.path(), dir / "f.zrg");
    EXPECT_FALSE(doc.modified());
    EXPECT_EQ(TextOf(doc.version()), kCurrent);
    // The whole file is compared, so both the version block and the record have to be right.
    EXPECT_EQ(ReadBytes(dir / "f.zrg"), EncodeFormFile(kCurrent, doc.record()));

    StoreText(doc.record().name, "B");
    doc.SetModified();
    ASSERT_TRUE(doc.Save());
    EXPECT_FALSE(doc.modified());
    EXPECT_EQ(ReadBytes(dir / "f.zrg"), EncodeFormFile(kCurrent, doc.record()));
    // Saving does not turn a new form into an opened one.
    EXPECT_EQ(doc.state(), DocState::Fresh);

    // New drops unsaved edits without asking and forgets the path, so a later Save cannot
    // overwrite the earlier file.
    doc.SetModified();
    doc.New();
    EXPECT_EQ(doc.path(), "");
    EXPECT_FALSE(doc.modified());
}

TEST(FormDocument, OpenAcceptsOnlyTheCurrentVersion) {
    struct Case {
        const char* stored;
        const char* current;
        bool accepted;
    };
    // The versions must be equal to the byte: one trailing space or a full-width zero is enough
    // for a refusal. Two empty versions are equal and pass, but an empty one on either side alone
    // does not.
    const Case cases[] = {
        {"01.02.27版", "01.02.27版", true},
        {"01.02.27版 ", "01.02.27版", false},
        {"０1.02.27版", "01.02.27版", false},
        {"", "", true},
        {"01.02.27版", "", false},
        {"", "01.02.27版", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TempFolder dir;
        const std::string stored = Cp932FromUtf8(c.stored);
        // Written directly and not through a document, which would put its own current version in
        // the file.
        WriteFormFile(dir / "f.zrg", stored, Sample("他人"));
        FormDocument doc;
        doc.SetCurrentVersion(Cp932FromUtf8(c.current));
        // Work in progress under another name: an accepted file must replace it, and a refused one
        // must leave it there.
        doc.New();
        doc.record() = Sample("作業中");
        doc.SetModified();
        if (c.accepted) {
            doc.Open(dir / "f.zrg");
            EXPECT_EQ(doc.state(), DocState::Opened);
            EXPECT_FALSE(doc.modified());
            EXPECT_EQ(TextOf(doc.record().name), Cp932FromUtf8("他人"));
            EXPECT_EQ(TextOf(doc.version()), stored);
        } else {
            // Caught by hand, because the test also reads the two versions and the message from
            // the exception.
            try {
                doc.Open(dir / "f.zrg");
                ADD_FAILURE() << "accepted";
            } catch (const VersionRefused& e) {
                EXPECT_EQ(e.current(), Cp932FromUtf8(c.current));
                EXPECT_EQ(e.stored(), stored);
                EXPECT_EQ(e.Message(), VersionMismatchMessage(e.current(), stored));
            }
            // A refusal changes nothing: the form, its path, its state and its edits stay.
            EXPECT_EQ(doc.state(), DocState::Fresh);
            EXPECT_TRUE(doc.modified());
            EXPECT_EQ(TextOf(doc.record().name), Cp932FromUtf8("作業中"));
        }
        // The document was never saved, so after a refusal its path is still empty.
        EXPECT_EQ(doc.path(), c.accepted ? dir / "f.zrg" : std::string());
    }
}

TEST(FormDocument, AFileThatCannotBeReadChangesNothing) {
    TempFolder dir;
    std::filesystem::create_directory(dir / "folder.zrg");
    FormDocument doc = Current();
    doc.New();
    doc.record() = Sample("作業中");
    // Gives the document a path that the failed opens could wrongly replace. The save clears the
    // modified flag, so it is set again afterwards.
    ASSERT_TRUE(doc.SaveAs(dir / "mine.zrg"));
    doc.SetModified();
    // One name does not exist, the other exists but is a folder; both must end in a FileError that
    // carries the path and some reason.
    for (const char* name : {"missing.zrg", "folder.zrg"}) {
        SCOPED_TRACE(name);
        try {
            doc.Open(dir / name);
            ADD_FAILURE() << "opened";
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), dir / name);
            EXPECT_FALSE(e.reason().empty());
        }
        EXPECT_EQ(doc.state(), DocState::Fresh);
        EXPECT_EQ(doc.path(), dir / "mine.zrg");
        EXPECT_TRUE(doc.modified());
        EXPECT_EQ(TextOf(doc.record().name), Cp932FromUtf8("作業中"));
    }
}

TEST(FormDocument, AFailedWriteKeepsThePathAndTheEdits) {
    TempFolder dir;
    FormDocument doc = Current();
    doc.New();
    doc.SetModified();
    try {
        // SaveAs does not create the missing folder, so the write fails with ENOENT.
        doc.SaveAs(dir / "no-such-folder/f.zrg");
        ADD_FAILURE() << "written";
    } catch (const FileError& e) {
        EXPECT_EQ(e.reason(), std::strerror(ENOENT));
    }
    EXPECT_EQ(doc.path(), "") << "the failed name is not taken";
    EXPECT_TRUE(doc.modified());

    std::filesystem::create_directory(dir / "gone");
    ASSERT_TRUE(doc.SaveAs(dir / "gone/f.zrg"));
    // The path was good when SaveAs took it and fails only now. Save must keep it and the edits,
    // so that the user can try again.
    std::filesystem::remove_all(dir / "gone");
    doc.SetModified();
    EXPECT_THROW(doc.Save(), FileError);
    EXPECT_EQ(doc.path(), dir / "gone/f.zrg");
    EXPECT_TRUE(doc.modified());
}

}  // namespace
}  // namespace quendal
