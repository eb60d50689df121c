#include "form/form_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "test_text.h"
#include "tests/support/sample_forms.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;
using test::Sj;

// gtest builds a fresh fixture for each test, so each one gets its own TempFolder and may reuse
// plain names such as f.zrg.
class FormFile : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // The path of a new file `name` holding `bytes`.
    std::string FileWith(const std::string& name, const std::string& bytes) const {
        testing::WriteBytes(Path(name), bytes);
        return Path(name);
    }

    // Members are initialised in the order they are declared and dir_ takes its value from
    // folder_, so folder_ must stay above it.
    quendal::testing::TempFolder folder_;
    fs::path dir_ = folder_.path();
};

// Compares whole records with memcmp, so the bytes behind a text's NUL and the alignment gaps
// count too. Two records with equal texts but different leftovers fail here, which is how the
// garbage test below proves that the reader clears them.
void ExpectSameFields(const FormRecord& a, const FormRecord& b) {
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << "records differ";
}

// One field as it must stand in the file: an int32 when width is 4, otherwise a text followed by
// NULs up to width. No text field is 4 bytes wide, which is what lets the width tell the two
// apart; the member that does not apply stays empty or 0.
struct At {
    size_t offset;
    size_t width;  // 4 for an int32
    std::string text;
    int32_t value;
};

// The expected bytes of SampleFormInEveryField saved under this version, in file order. Offsets
// include the alignment gaps: the text at 117 is 101 bytes wide and ends at 218, so the int32
// behind it starts at 220. A change to the sample record has to be repeated here. The table is
// built on the first call, while the tests run, so it does not depend on the start-up order of
// kPrefectures.
const std::vector<At>& Fields() {
    static const std::vector<At> fields = {
        {0, 104, Sj("01.02.27版"), 0},
        {104, 4, "", 2},
        {108, 9, "1234567", 0},
        {117, 101, Sj("見本工房"), 0},
        {220, 4, "", 1},
        {224, 101, Sj("みほんこうぼう"), 0},
        {328, 4, "", 0},
        {332, 101, "h1", 0},
        {436, 4, "", 1},
        {440, 101, "h2", 0},
        {544, 4, "", 0},
        {548, 101, "m1@example.jp", 0},
        {652, 4, "", 1},
        {656, 101, "m2@example.jp", 0},
        {760, 4, "", 0},
        {764, 101, "https://example.jp/1", 0},
        {868, 4, "", 0},
        {872, 101, "https://example.jp/2", 0},
        {976, 4, "", 1},
        {980, 251, "c0\r\nline", 0},
        {1231, 251, "c1", 0},
        {1482, 251, "c2", 0},
        {1733, 9, "1000001", 0},
        {1742, 101, kPrefectures[47], 0},
        {1843, 101, "city", 0},
        {1944, 101, "street", 0},
        {2045, 101, "bldg", 0},
        {2146, 16, "03-0000-0000", 0},
    };
    return fields;
}

TEST_F(FormFile, LayoutOfEveryField) {
    FormRecord r = testing::SampleFormInEveryField();
    WriteFormFile(Path("f.zrg"), Sj("01.02.27版"), r);
    std::string bytes = testing::ReadBytes(Path("f.zrg"));
    ASSERT_EQ(bytes.size(), 2164u);

    // Marks each byte that some field claims, so that the bytes left over can be checked as
    // alignment afterwards.
    std::vector<bool> covered(bytes.size(), false);
    for (const At& f : Fields()) {
        if (f.width == 4) {
            // The int32 is put together from its bytes, lowest first, so the test fixes
            // little-endian order whatever the host uses. The casts to unsigned char keep a byte
            // of 0x80 or more from being sign-extended into the higher ones.
            int32_t v = static_cast<int32_t>(static_cast<unsigned char>(bytes[f.offset]) |
                                             static_cast<unsigned char>(bytes[f.offset + 1]) << 8 |
                                             static_cast<unsigned char>(bytes[f.offset + 2]) << 16 |
                                             static_cast<unsigned char>(bytes[f.offset + 3]) << 24);
            EXPECT_EQ(v, f.value) << "int at " << f.offset;
        } else {
            // Checks the text and then the rest of its width. For the 7 bytes at 108 that leaves
            // offsets 115 and 116, which must be NUL.
            EXPECT_EQ(bytes.substr(f.offset, f.text.size()), f.text) << "text at " << f.offset;
            for (size_t i = f.offset + f.text.size(); i < f.offset + f.width; ++i)
                EXPECT_EQ(bytes[i], '\0') << "after the text at " << f.offset << ", byte " << i;
        }
        for (size_t i = f.offset; i < f.offset + f.width; ++i) covered[i] = true;
    }
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!covered[i]) {
            EXPECT_EQ(bytes[i], '\0') << "alignment byte " << i;
        }
    // The unclaimed bytes are 2 after the text ending at 218, 3 before each of the seven int32
    // fields from 328 to 976, and 2 after the last text, which ends at 2162: 25 in all. A wrong
    // width in the table would change this sum.
    size_t alignment = static_cast<size_t>(std::count(covered.begin(), covered.end(), false));
    EXPECT_EQ(alignment, 2u + 3u * 7 + 2u);
}

TEST_F(FormFile, RoundTrip) {
    FormRecord r = testing::SampleFormInEveryField();
    WriteFormFile(Path("f.zrg"), "v1", r);
    const StoredForm back = ReadFormFile(Path("f.zrg"));
    EXPECT_EQ(TextOf(back.version), "v1");
    ExpectSameFields(r, back.record);
}

TEST_F(FormFile, GarbageBehindNulsIsIgnoredAndWrittenBackAsZero) {
    const FormRecord r = testing::SampleFormInEveryField();
    const std::string clean = EncodeFormFile(Sj("01.02.27版"), r);
    // Starts from a file full of 0xEE and copies in just the bytes that carry meaning: 4 for an
    // int32, the text and one NUL for the others. The 10-byte version keeps 11 bytes, so offsets
    // 11 to 103 stay soiled.
    std::string dirty(clean.size(), '\xEE');  // every byte no field claims
    for (const At& f : Fields()) {
        size_t kept = f.width == 4 ? 4 : f.text.size() + 1;  // the text and its NUL
        dirty.replace(f.offset, kept, clean, f.offset, kept);
    }
    std::string path = FileWith("dirty.zrg", dirty);
    const StoredForm back = ReadFormFile(path);
    EXPECT_EQ(TextOf(back.version), Sj("01.02.27版"));
    ExpectSameFields(back.record, r);
    // Saving what was read has to give the clean file again, so garbage does not survive a read
    // and a save.
    WriteFormFile(path, TextOf(back.version), back.record);
    EXPECT_EQ(testing::ReadBytes(path), clean);
}

// A file given as raw bytes and the check to run on what ReadFormFile makes of it.
struct Crafted {
    const char* what;
    std::string bytes;
    std::function<void(const FormVersionBlock&, const FormRecord&)> check;
};

// gtest finds this overload by the argument's type and prints the label; without it a failing case
// would show up as a dump of the object's bytes.
void PrintTo(const Crafted& c, std::ostream* os) { *os << c.what; }

// Returns a copy of the bytes with an int32 written at offset, lowest byte first. The cast to
// unsigned makes the shifts well defined for negative values: -2 becomes FE FF FF FF.
std::string WithInt(std::string bytes, size_t offset, int32_t value) {
    auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return bytes;
}

// FormFile already derives from Test, so just the parameter interface is added; TestWithParam
// would bring in a second Test base.
class CraftedFile : public FormFile, public ::testing::WithParamInterface<Crafted> {};

TEST_P(CraftedFile, Reads) {
    const StoredForm stored = ReadFormFile(FileWith("c.zrg", GetParam().bytes));
    GetParam().check(stored.version, stored.record);
}

// A file of full size in which all texts are empty and all numbers are 0. The cases patch it at
// the offsets listed in Fields.
const std::string kZero(2164, '\0');

INSTANTIATE_TEST_SUITE_P(
    Files, CraftedFile,
    ::testing::Values(
        Crafted{"version only", std::string("1.0") + std::string(101, '\0'),
                [](const FormVersionBlock& v, const FormRecord& r) {
                    // 3 bytes of text and 101 NULs make exactly the version block. The file ends
                    // where the record would start, and the record must equal a fresh one.
                    EXPECT_EQ(TextOf(v), "1.0");
                    ExpectSameFields(r, FormRecord());
                }},
        Crafted{"short", WithInt(kZero, 104, 1).substr(0, 117) + "Tar",
                [](const FormVersionBlock&, const FormRecord& r) {
                    // The file has 120 bytes: the kind at 104 is complete and the name at 117 is
                    // cut after three letters. What the file does not reach reads as zero.
                    EXPECT_TRUE(IsNewRegistration(r.kind));
                    EXPECT_EQ(TextOf(r.name), "Tar");
                    EXPECT_EQ(TextOf(r.phone), "");
                }},
        Crafted{"long", WithInt(kZero, 104, 1) + "trailing bytes",
                [](const FormVersionBlock&, const FormRecord& r) {
                    // The 14 bytes past 2164 belong to no field and must not turn up in the last
                    // one, the phone.
                    EXPECT_TRUE(IsNewRegistration(r.kind));
                    EXPECT_EQ(TextOf(r.phone), "");
                }},
        Crafted{"kind 0", WithInt(kZero, 104, 0),
                [](const FormVersionBlock&, const FormRecord& r) {
                    EXPECT_FALSE(IsNewRegistration(r.kind));
                }},
        Crafted{"kind 7", WithInt(kZero, 104, 7),
                [](const FormVersionBlock&, const FormRecord& r) {
                    // An unknown kind is kept as the number it is, not replaced by a known one,
                    // and does not count as a new registration.
                    EXPECT_EQ(static_cast<int32_t>(r.kind), 7);
                    EXPECT_FALSE(IsNewRegistration(r.kind));
                }},
        Crafted{"kind negative", WithInt(kZero, 104, -2),
                [](const FormVersionBlock&, const FormRecord& r) {
                    EXPECT_EQ(static_cast<int32_t>(r.kind), -2);
                }},
        Crafted{"flag 2", WithInt(kZero, 220, 2),
                [](const FormVersionBlock&, const FormRecord& r) { EXPECT_EQ(r.nameHidden, 2); }},
        Crafted{"name without NUL",
                WithInt(kZero.substr(0, 117) + std::string(101, 'N') + kZero.substr(218), 220, 1),
                [](const FormVersionBlock&, const FormRecord& r) {
                    // The name fills offsets 117 to 217 without a NUL, so its text is the whole
                    // width; the flag at 220 still has to come through.
                    EXPECT_EQ(TextOf(r.name), std::string(101, 'N'));
                    EXPECT_EQ(r.nameHidden, 1);
                }},
        Crafted{"phone without NUL", kZero.substr(0, 2146) + std::string(18, 'P'),
                [](const FormVersionBlock&, const FormRecord& r) {
                    // The 18 letters fill the phone and the two alignment bytes behind it. The
                    // text must end at 16 all the same.
                    EXPECT_EQ(TextOf(r.phone), std::string(16, 'P'));
                }},
        Crafted{"version without NUL", std::string(104, 'V') + WithInt(kZero, 104, 1).substr(104),
                [](const FormVersionBlock& v, const FormRecord& r) {
                    // The kind's first byte, 1, follows the last V directly, so reading beyond 104
                    // bytes would add it to the version.
                    EXPECT_EQ(TextOf(v), std::string(104, 'V'));
                    EXPECT_TRUE(IsNewRegistration(r.kind));
                }}),
    test::CaseName());

// Files of another size are read, not refused, and fileSize tells the size on disk: 72164 for the
// long one, although fields take no more than the first 2164 bytes. The short one lacks a single
// alignment byte and has every field complete, yet still counts as of another size.
TEST_F(FormFile, KnowsTheSizeOfAFileOfAnotherSize) {
    const std::string whole = EncodeFormFile("1.0", testing::SampleFormInEveryField());
    const struct {
        const char* what;
        std::string bytes;
        size_t size;
    } cases[] = {
        {"one byte", "1", 1},
        {"short", whole.substr(0, 2163), 2163},
        {"whole", whole, 2164},
        {"long", whole + std::string(70000, 'x'), 72164},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StoredForm stored = ReadFormFile(FileWith("s.zrg", c.bytes));
        EXPECT_EQ(stored.fileSize, c.size);
        EXPECT_EQ(stored.OfAnotherSize(), c.size != kFormFileSize);
    }
}

// Zero bytes is the one length refused as no form file; the test above reads a file of a single
// byte. The refusal comes from ReadFormFile, since DecodeFormFile accepts the same input.
TEST_F(FormFile, AnEmptyFileIsNoFormFile) {
    const std::string path = FileWith("empty.zrg", "");
    try {
        ReadFormFile(path);
        FAIL() << "an empty file was read";
    } catch (const NotAFormFile& e) {
        EXPECT_EQ(e.path(), path);
    }
    // The bytes alone, as the fuzzer feeds them, still read as zeros.
    FormVersionBlock version;
    FormRecord record;
    DecodeFormFile("", version, record);
    EXPECT_EQ(TextOf(version), "");
}

// A damaged file may fill a text field to its last byte; the field's text is then its whole
// width, and saving it again keeps what fits with its NUL: the last byte goes.
TEST_F(FormFile, DamagedTextThatFillsItsFieldIsWrittenBackWithoutItsLastByte) {
    const struct {
        const char* what;
        size_t offset;
        size_t width;
    } fields[] = {{"version", 0, 104},
                  {"name", 117, 101},
                  {"comment slot 2", 1482, 251},
                  {"phone", 2146, 16}};
    std::string damaged(kFormFileSize, '\0');
    // Each replacement is as long as the range it covers, so the later offsets stay right.
    for (const auto& f : fields) damaged.replace(f.offset, f.width, f.width, 'N');
    const std::string path = FileWith("damaged.zrg", damaged);
    const StoredForm back = ReadFormFile(path);
    EXPECT_EQ(TextOf(back.version), std::string(104, 'N'));
    EXPECT_EQ(TextOf(back.record.name), std::string(101, 'N'));
    WriteFormFile(path, TextOf(back.version), back.record);
    const std::string written = testing::ReadBytes(path);
    ASSERT_EQ(written.size(), kFormFileSize);
    for (const auto& f : fields) {
        // The version's 104 letters come back as 103 and a NUL, the comment's 251 as 250 and a
        // NUL. Adding '\0' as a char makes the NUL part of the expected string; a string literal
        // would end before it.
        EXPECT_EQ(written.substr(f.offset, f.width), std::string(f.width - 1, 'N') + '\0')
            << f.what;
    }
}

// The reasons come from strerror, so the expected text follows the system's own wording. A folder
// is reported with EISDIR, and what() is made up of the path and that reason.
TEST_F(FormFile, UnreadableFileThrowsWithTheSystemsReason) {
    const struct {
        const char* what;
        std::string path;
        std::string reason;
    } cases[] = {{"absent", Path("absent.zrg"), std::strerror(ENOENT)},
                 {"a folder", dir_.string(), std::strerror(EISDIR)}};
    for (const auto& c : cases) {
        try {
            ReadFormFile(c.path);
            ADD_FAILURE() << c.what << ": expected FileError";
        } catch (const FileError& e) {
            EXPECT_EQ(e.action(), FileError::Action::Read) << c.what;
            EXPECT_EQ(e.path(), c.path) << c.what;
            EXPECT_EQ(e.reason(), c.reason) << c.what;
            EXPECT_EQ(std::string(e.what()), "cannot read " + c.path + ": " + c.reason) << c.what;
        }
    }
}

// Overwriting in place without cutting the file would leave 2836 old bytes behind the new form.
TEST_F(FormFile, WriteReplacesALongerFileWith2164Bytes) {
    std::string path = FileWith("long.zrg", std::string(5000, 'L'));
    WriteFormFile(path, "v", FormRecord());
    EXPECT_EQ(fs::file_size(path), 2164u);
}

TEST_F(FormFile, FailedWriteLeavesTheOldFileWholeAndIsReported) {
    std::string path = Path("keep.zrg");
    WriteFormFile(path, "old", testing::SampleFormInEveryField());
    const std::string before = testing::ReadBytes(path);
    // Root ignores permission bits; a path through a regular file fails for everyone.
    FileWith("plain", "x");
    // "plain" is a regular file, so no file can be created below it.
    EXPECT_THROW(WriteFormFile(Path("plain/sub.zrg"), "v", FormRecord()), FileError);
    // Replacing a folder by a file is refused too; the folder stays.
    fs::create_directories(Path("folder.zrg/inner"));
    // The folder holds another folder, so it is not empty and cannot make way for the new file.
    // The wording of the reason is left open; it just has to be there.
    try {
        WriteFormFile(Path("folder.zrg"), "v", FormRecord());
        ADD_FAILURE() << "expected FileError";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), Path("folder.zrg"));
        EXPECT_FALSE(e.reason().empty());
    }
    EXPECT_TRUE(fs::is_directory(Path("folder.zrg/inner")));
    EXPECT_EQ(testing::ReadBytes(path), before);
    // No temporary file is left behind.
    size_t entries = 0;
    // The iterator does not descend, so folder.zrg counts once and its inner folder not at all. A
    // leftover temporary file in this folder would make it four.
    for (const auto& e : fs::directory_iterator(dir_)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 3u);  // keep.zrg, plain, folder.zrg
}

TEST(VersionRule, ExactByteEquality) {
    // The block starts zeroed, so the text gets its NULs without storing them. The text must not
    // be longer than the block.
    auto block = [](const std::string& text) {
        FormVersionBlock b{};
        std::memcpy(b.data(), text.data(), text.size());
        return b;
    };
    EXPECT_TRUE(VersionAccepted(block(Sj("01.02.27版")), Sj("01.02.27版")));
    EXPECT_TRUE(VersionAccepted(block(""), ""));
    // A trailing space, or a full-width digit for a half-width one, is enough to refuse a file. An
    // empty version is no wildcard either: it matches just another empty one, whichever side it
    // stands on.
    EXPECT_FALSE(VersionAccepted(block(Sj("01.02.27版") + " "), Sj("01.02.27版")));
    EXPECT_FALSE(VersionAccepted(block(Sj("０1.02.27版")), Sj("01.02.27版")));
    EXPECT_FALSE(VersionAccepted(block("v1"), ""));
    EXPECT_FALSE(VersionAccepted(block(""), "v1"));
}

TEST(VersionRule, MismatchMessageNamesBothVersions) {
    const std::string expected = Sj("このﾌｧｲﾙは対応したﾊﾞｰｼﾞｮﾝではありません。\n") +
                                 "\x81\x40\x81\x40\x81\x40\x81\x40" + Sj("ｿﾌﾄﾊﾞｰｼﾞｮﾝ  ：") +
                                 "CUR\n" + "        " + Sj("ﾌｧｲﾙﾊﾞｰｼﾞｮﾝ：") + "OLD";
    EXPECT_EQ(VersionMismatchMessage("CUR", "OLD"), expected);
    const std::string empty = VersionMismatchMessage("CUR", "");
    EXPECT_EQ(empty.substr(empty.size() - 2), Sj("："));
}

}  // namespace
}  // namespace quendal
