/*
 * Checks how a template file becomes lines and a version text. LoadFrom splits the bytes at LF,
 * drops comment lines and derives the version from the first line it keeps; a load that fails
 * leaves the template empty. The tests write small files into a temporary folder and compare the
 * result, and DeriveVersionText is also tried directly on single lines. The size limit is tested
 * with sparse files and, on Linux, with a /proc file that does not tell its size.
 */
#include "form/form_template.h"

#include "form/form_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "form/template_source.h"
#include "test_text.h"
#include "tests/support/sparse_file.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;
using test::Sj;

class TemplateFile : public ::testing::Test {
  protected:
    // The default name is the one Load looks for in the current directory, which the test of Load
    // relies on.
    std::string Write(const std::string& bytes, const std::string& name = "form_au.def") {
        std::string path = (dir_ / name).string();
        testing::WriteBytes(path, bytes);
        return path;
    }
    // A load that throws is recorded as a failure but the test goes on, with the template as the
    // load left it.
    FormTemplate LoadBytes(const std::string& bytes) {
        FormTemplate t;
        EXPECT_NO_THROW(t.LoadFrom(Write(bytes)));
        return t;
    }

    // Must stay above dir_, which is initialised from it.
    quendal::testing::TempFolder folder_;
    fs::path dir_ = folder_.path();
};

using Lines = std::vector<std::string>;

TEST_F(TemplateFile, CrLfAndLfReadAlike) {
    Lines expected = {"[a]", "", "free text", "last"};
    EXPECT_EQ(LoadBytes("[a]\r\n\r\nfree text\r\nlast\r\n").lines, expected);
    EXPECT_EQ(LoadBytes("[a]\n\nfree text\nlast\n").lines, expected);
    EXPECT_EQ(LoadBytes("[a]\n\r\nfree text\r\nlast").lines, expected);
}

// A line ends at LF; a CR is part of the line end only right before that LF.
TEST_F(TemplateFile, OnlyACrRightBeforeAnLfBelongsToTheLineEnd) {
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"a\r\nlast\r", {"a", "last\r"}},  // a CR at the very end without LF stays
        {"a\rb\n", {"a\rb"}},              // a lone CR ends nothing
        {"x\r\r\n", {"x\r"}},              // only the CR next to the LF goes
        {"x\n\r", {"x", "\r"}},
        {"\r", {"\r"}},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadBytes(c.bytes).lines, c.lines) << c.bytes;
}

// A line end closes a line and does not open another: "one\n\n" is two lines, not three.
TEST_F(TemplateFile, LastLineWithoutLineEndIsKeptAndNoEmptyTail) {
    EXPECT_EQ(LoadBytes("one\ntwo").lines, (Lines{"one", "two"}));
    EXPECT_EQ(LoadBytes("one\ntwo\n").lines, (Lines{"one", "two"}));
    EXPECT_EQ(LoadBytes("one\n\n").lines, (Lines{"one", ""}));
}

// Just a '#' as the very first byte makes a comment. Behind a space, or as the full-width sign, it
// is ordinary text. Trailing spaces stay as well, which matters because headers are matched byte
// for byte.
TEST_F(TemplateFile, CommentLinesDroppedOthersKeptAsTheyAre) {
    std::string dbcs = Sj("＃全角");
    auto t = LoadBytes("# comment\nkeep\n #indented\n" + dbcs + "\n#\n[h] \n");
    EXPECT_EQ(t.lines, (Lines{"keep", " #indented", dbcs, "[h] "}));
}

TEST_F(TemplateFile, ALongLineComesThroughWhole) {
    std::string longLine(100000, 'x');
    auto t = LoadBytes("v\n" + longLine + "\n");
    ASSERT_EQ(t.lines.size(), 2u);
    EXPECT_EQ(t.lines[1], longLine);
}

// The stale values show that LoadFrom clears the template even when it throws, so a caller cannot
// go on with the old lines.
TEST_F(TemplateFile, MissingFileGivesNothing) {
    FormTemplate t;
    t.lines = {"stale"};
    t.versionText = "stale";
    EXPECT_THROW(t.LoadFrom((dir_ / "absent.def").string()), FileError);
    EXPECT_TRUE(t.lines.empty());
    EXPECT_TRUE(t.versionText.empty());
}

// The template ends up as empty as after a missing file, but here nothing is thrown.
TEST_F(TemplateFile, OnlyCommentsIsLikeMissing) {
    auto t = LoadBytes("# a\n# b\n");
    EXPECT_TRUE(t.lines.empty());
    EXPECT_EQ(t.versionText, "");
}

TEST_F(TemplateFile, LoadReadsTheBareNameFromTheCurrentDirectory) {
    Write("Form 1.0\n[x]\n");
    // The current directory belongs to the whole process, so it is put back before the checks.
    auto previous = fs::current_path();
    fs::current_path(dir_);
    FormTemplate t;
    t.Load();
    fs::current_path(previous);
    EXPECT_EQ(t.lines, (Lines{"Form 1.0", "[x]"}));
    EXPECT_EQ(t.versionText, "Form 1.0");
}

struct VersionCase {
    const char* what;
    std::string firstLine;
    std::string version;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.what; }

class VersionText : public ::testing::TestWithParam<VersionCase> {};

// The second line is there to show that it has no influence.
TEST_P(VersionText, LastElevenBytesLessTheLast) {
    EXPECT_EQ(DeriveVersionText({GetParam().firstLine, "second"}), GetParam().version);
}

// The text up to its first NUL counts. Up to 10 bytes it is taken whole; from a longer one come
// the last 11 bytes without the final one, which drops a closing bracket. Of the 30 bytes in
// "thirty" these are bytes 19 to 28, "tuvwxyz012". Strings with a NUL inside are given their
// length, since the plain constructor would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Lengths, VersionText,
    ::testing::Values(
        VersionCase{"five", "12345", "12345"}, VersionCase{"ten", "1234567890", "1234567890"},
        VersionCase{"eleven", "1234567890X", "1234567890"},
        VersionCase{"thirty", "abcdefghijklmnopqrstuvwxyz0123", "tuvwxyz012"},
        VersionCase{"empty", "", ""},
        VersionCase{"edition with bracket", "Form [" + Sj("01.02.27版") + "]", Sj("01.02.27版")},
        // The cut counts bytes and may halve a double-byte character.
        VersionCase{"half character", Sj("版") + "1234567890",
                    "\xC5"
                    "123456789"},
        // The version is a NUL-ended text: the line counts as ending at a NUL.
        VersionCase{"NUL after five", std::string("v1.00\0junk]", 11), "v1.00"},
        VersionCase{"NUL first", std::string("\0abcdef", 7), ""},
        VersionCase{"NUL after twelve", std::string("0123456789AB\0x]", 15), "123456789A"},
        VersionCase{"two NULs", std::string("ab\0cd\0", 6), "ab"}),
    test::CaseName());

TEST_F(TemplateFile, VersionComesFromTheFirstKeptLine) {
    // The comment is skipped before the version is derived: of the 12 letters the last 11 count,
    // less the 'l'. An empty first line is a kept line, so it gives an empty version and the next
    // line is not tried.
    EXPECT_EQ(LoadBytes("# header comment\nabcdefghijkl\nnext\n").versionText, "bcdefghijk");
    EXPECT_EQ(LoadBytes("\n[not this]\n").versionText, "");
}

// A form saved under a version read from a line with a NUL opens again under it.
TEST_F(TemplateFile, AFormSavedUnderAVersionWithANulOpensAgain) {
    auto t = LoadBytes(std::string("Form [v2\0x]\nnext\n", 17));
    EXPECT_EQ(t.lines.front(), std::string("Form [v2\0x]", 11)) << "the line itself is kept";
    EXPECT_EQ(t.versionText, "Form [v2");
    FormVersionBlock stored;
    FormRecord record;
    // The stored block is read only up to its first NUL. A version that kept the NUL and the rest
    // would not equal what comes back from the file.
    DecodeFormFile(EncodeFormFile(t.versionText, FormRecord()), stored, record);
    EXPECT_TRUE(VersionAccepted(stored, t.versionText));
}

// Sparse files: the size is what counts, not the disk it takes.
TEST_F(TemplateFile, ATemplateHeldWholeIsAtMostTheLimit) {
    // These 24 bytes hold two lines. Growing the file adds zero bytes with no LF among them, so
    // they form a third line of size - 24 bytes.
    const std::string head = "[Form 2024.01.01]\r\n[x]\r\n";
    const struct {
        const char* what;
        uint64_t size;
        bool taken;
    } cases[] = {
        {"at the limit", kHeldTemplateLimit, true},
        {"a byte over", kHeldTemplateLimit + 1, false},
        {"four GiB", uint64_t{4} << 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Loads something first, so that the checks after a refusal can tell a cleared template
        // from one that was never filled.
        FormTemplate t = LoadBytes("[Old 2020.01.01]\n[x]\n");
        const std::string path = Write(head, "big.def");
        testing::SetFileSize(path, c.size);
        // The limit itself is still accepted. 4 GiB is 2 to the power of 32, a size that would
        // become 0 if it were held in 32 bits.
        if (c.taken) {
            ASSERT_NO_THROW(t.LoadFrom(path));
            EXPECT_EQ(t.versionText, "2024.01.01");
            ASSERT_EQ(t.lines.size(), 3u);
            EXPECT_EQ(t.lines[2].size(), c.size - head.size());
            continue;
        }
        try {
            t.LoadFrom(path);
            ADD_FAILURE() << "taken";
        } catch (const TemplateTooLarge& e) {
            EXPECT_EQ(e.path(), path);
        }
        EXPECT_TRUE(t.lines.empty());
        EXPECT_EQ(t.versionText, "");
        EXPECT_EQ(t.path, "");
    }
}

#ifdef __linux__
// /proc's files say they are empty: what is read is counted as well.
TEST(TemplateSourceLimit, AFileWhoseSizeIsNotToldIsCountedAsItIsRead) {
    TemplateSource source;
    // At Open, or later for a first line that is short.
    EXPECT_THROW(
        {
            source.Open("/proc/self/maps", 16, 64);
            source.ForEachPiece([](std::string_view) { return true; });
        },
        TemplateTooLarge);
    // The same source is opened again after it has thrown, now with a limit of 64 MiB.
    ASSERT_NO_THROW(source.Open("/proc/self/maps", 16, uint64_t{64} << 20));
    size_t bytes = 0;
    EXPECT_TRUE(source.ForEachPiece([&](std::string_view piece) {
        bytes += piece.size();
        return true;
    }));
    // More than 64 bytes shows that the first limit really was exceeded. The exact size is not
    // checked because a process's map can change between reads.
    EXPECT_GT(bytes, 64u);
}
#endif

// Ties the template in res to the version that the form file tests use.
TEST_F(TemplateFile, SampleTemplateGivesItsEdition) {
    FormTemplate t;
    ASSERT_NO_THROW(t.LoadFrom(QUENDAL_SOURCE_DIR "/res/form_au.def"));
    EXPECT_EQ(t.versionText, Sj("01.02.27版"));
}

}  // namespace
}  // namespace quendal
