#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "platform/file_error.h"
#include "tests/support/temp_folder.h"

#include "tests/support/as_user.h"

namespace quendal {
namespace {

struct ReadCase {
    const char* name;
    std::string text;
    // No value means that the key was not found; an empty string means that it is there with
    // nothing after the equals sign.
    std::optional<std::string> value;  // of key "Key" in section "Sec"
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class IniFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniFileRead, FindsTheValue) {
    EXPECT_EQ(FindIniValue(GetParam().text, "Sec", "Key"), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileRead,
    ::testing::Values(
        ReadCase{"Plain", "[Sec]\nKey=v\n", "v"}, ReadCase{"CrLf", "[Sec]\r\nKey=v\r\n", "v"},
        ReadCase{"NoFinalLineEnd", "[Sec]\nKey=v", "v"},
        ReadCase{"LetterCase", "[sEC]\nkEY=v\n", "v"},
        ReadCase{"BlanksAroundKeyAndEquals", "  [ Sec ]  \n \t Key \t= \t v w \t\n", "v w"},
        ReadCase{"Quoted", "[Sec]\nKey= \" v \" \n", " v "},
        ReadCase{"UnmatchedQuote", "[Sec]\nKey=\"v\n", "\"v"},
        ReadCase{"LoneQuote", "[Sec]\nKey=\"\n", "\""}, ReadCase{"EmptyValue", "[Sec]\nKey=\n", ""},
        ReadCase{"EqualsInValue", "[Sec]\nKey=a=b\n", "a=b"},
        ReadCase{"EndsAtANul", std::string("[Sec]\nKey=\"a\0b\"\n", 16), "a"},
        ReadCase{"EndsAtALoneCr", "[Sec]\nKey=a\rb=c\r\n", "a"},
        ReadCase{"FirstKeyWins", "[Sec]\nKey=1\nKey=2\n[Sec]\nKey=3\n", "1"},
        ReadCase{"KeyInARepeatedSection", "[Sec]\nOther=1\n[X]\nKey=no\n[Sec]\nKey=2\n", "2"},
        ReadCase{"OtherSection", "[Other]\nKey=v\n", std::nullopt},
        ReadCase{"KeyBeforeAnySection", "Key=v\n[Sec]\n", std::nullopt},
        ReadCase{"CommentedOut", "[Sec]\n;Key=v\n#Key=w\n", std::nullopt},
        ReadCase{"LineWithoutEquals", "[Sec]\nKey\n", std::nullopt},
        ReadCase{"NotAHeader", "[Other\nKey=v\n", std::nullopt},
        ReadCase{"Empty", "", std::nullopt}),
    [](const auto& p) { return p.param.name; });

TEST(IniFile, LetterCaseNeverFoldsTheSecondByteOfACharacter) {
    // 0x83 0x41 and 0x83 0x61 are two different katakana; only ASCII letters fold.
    EXPECT_EQ(FindIniValue("[\x83\x41]\nKey=v\n", "\x83\x41", "key"), "v");
    EXPECT_EQ(FindIniValue("[\x83\x61]\nKey=v\n", "\x83\x41", "key"), std::nullopt);
}

// A file without any line yet gets the system's line ends.
#ifdef _WIN32
const std::string kSystemEol = "\r\n";
#else
const std::string kSystemEol = "\n";
#endif

struct WriteCase {
    const char* name;
    std::string before;
    std::string after;  // with Key in Sec set to "new"
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IniFileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniFileWrite, ChangesOnlyWhatItMust) {
    EXPECT_EQ(WithIniValue(GetParam().before, "Sec", "Key", "new"), GetParam().after);
    // Reads the expected text back, so the reader and the writer are held to the same view of the
    // format.
    EXPECT_EQ(FindIniValue(GetParam().after, "Sec", "Key"), "new");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileWrite,
    ::testing::Values(
        WriteCase{"NewFileWithTheSystemsLineEnds", "",
                  "[Sec]" + kSystemEol + "Key=new" + kSystemEol},
        WriteCase{"ReplaceKeepsItsLineAsItWas", "; c\r\n[sec]\r\n  KEY = \"old\"  \r\nA=1\r\n",
                  "; c\r\n[sec]\r\n  KEY = new  \r\nA=1\r\n"},
        WriteCase{"ReplaceOnALastLineWithoutEnd", "[Sec]\nKey=old", "[Sec]\nKey=new"},
        WriteCase{"ReplaceEmpty", "[Sec]\nKey=\n", "[Sec]\nKey=new\n"},
        WriteCase{"AddToSectionBeforeTheBlankLine", "[Sec]\nA=1\n\n[B]\nKey=b\n",
                  "[Sec]\nA=1\nKey=new\n\n[B]\nKey=b\n"},
        WriteCase{"AddToSectionAtEndOfFile", "[A]\r\n[Sec]\r\nA=1",
                  "[A]\r\n[Sec]\r\nA=1\r\nKey=new\r\n"},
        WriteCase{"AddSectionWithTheFilesLineEnd", "[A]\r\nX=1\r\n",
                  "[A]\r\nX=1\r\n\r\n[Sec]\r\nKey=new\r\n"},
        WriteCase{"AddSectionAfterAnUnendedLine", "[A]\nX=1", "[A]\nX=1\n\n[Sec]\nKey=new\n"},
        WriteCase{"AddSectionAfterABlankLine", "[A]\n\n", "[A]\n\n[Sec]\nKey=new\n"},
        WriteCase{"AddToTheFirstOfTwoCopiesOfTheSection", "[Sec]\nA=1\n[X]\nB=2\n[sec]\nC=3\n",
                  "[Sec]\nA=1\nKey=new\n[X]\nB=2\n[sec]\nC=3\n"}),
    [](const auto& p) { return p.param.name; });

// Whatever is written reads back as it was, blanks and quotes around it too.
TEST(IniFile, ValuesReadBackAsWritten) {
    const struct {
        const char* value;
        const char* line;
    } cases[] = {
        {"plain value", "Key=plain value"},
        {" leading", "Key=\" leading\""},
        {"trailing\t", "Key=\"trailing\t\""},
        {"\"quoted\"", "Key=\"\"quoted\"\""},
        {"\"half", "Key=\"half"},
        {"", "Key="},
    };
    for (const auto& c : cases) {
        for (const std::string before : {"", "[Sec]\nKey=old\n"}) {
            const std::optional<std::string> written = WithIniValue(before, "Sec", "Key", c.value);
            ASSERT_TRUE(written) << c.value;
            EXPECT_NE(written->find(std::string(c.line) + "\n"), std::string::npos) << *written;
            EXPECT_EQ(FindIniValue(*written, "Sec", "Key"), c.value) << *written;
        }
    }
}

// A last line without a line end whose text ends in CR keeps that CR as text: ending the line
// with a lone LF would make it a CR LF and change another key's value.
TEST(IniFile, EndingAnUnendedLineKeepsItsFinalCr) {
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {"[Sec]\nA=1\r", "[Sec]\nA=1\r\r\nKey=new\n"},
        {"[Other]\nA=1\r", "[Other]\nA=1\r\r\n\n[Sec]\nKey=new\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        const auto section = c.before.substr(1, c.before.find(']') - 1);
        const auto written = WithIniValue(c.before, "Sec", "Key", "new");
        EXPECT_EQ(written, c.after);
        EXPECT_EQ(FindIniValue(c.after, section, "A"), FindIniValue(c.before, section, "A"));
        EXPECT_EQ(FindIniValue(c.after, "Sec", "Key"), "new");
    }
}

TEST(IniFile, RefusesWhatCannotBeOneLine) {
    // Written as it stands, this value would end its line and open a section of its own.
    EXPECT_FALSE(WithIniValue("", "Sec", "Key", "a\r\n[Other]"));
    EXPECT_FALSE(WithIniValue("", "Sec", "Key", "a\nb"));
    // The length is given because a plain literal would end at the NUL and pass as "a".
    EXPECT_FALSE(WithIniValue("", "Sec", "Key", std::string("a\0b", 3)));
    EXPECT_FALSE(WithIniValue("", "Sec", "K=ey", "v"));
    EXPECT_FALSE(WithIniValue("", "Sec", "[Key", "v"));
    EXPECT_FALSE(WithIniValue("", "S]ec", "Key", "v"));
    // The reader takes "[ Sec ]" as Sec, so a name that begins with a blank could have no header
    // of its own.
    EXPECT_FALSE(WithIniValue("", " Sec", "Key", "v"));
    EXPECT_FALSE(WithIniValue("", "Sec", "", "v"));
}

class IniFileOnDisk : public ::testing::Test {
  protected:
    std::string Slurp() { return testing::ReadBytes(path_); }

    // Must stay the first member: the two below are initialised from it, in order of declaration.
    testing::TempFolder folder_;
    const std::filesystem::path dir_ = folder_.path();
    const std::string path_ = folder_ / "q.ini";
};

TEST_F(IniFileOnDisk, MissingFileGivesTheDefaultAndWritingCreatesIt) {
    EXPECT_EQ(ReadIniValue(path_, "Sec", "Key", "dflt"), "dflt");
    ASSERT_NO_THROW(WriteIniValue(path_, "Sec", "Key", "v1"));
    ASSERT_NO_THROW(WriteIniValue(path_, "Sec", "Key", "v2"));
    EXPECT_EQ(Slurp(), "[Sec]\nKey=v2\n");
    EXPECT_EQ(ReadIniValue(path_, "Sec", "Key", "dflt"), "v2");
}

#ifndef _WIN32
TEST_F(IniFileOnDisk, WrittenForTheUserAloneAsItMayHoldASecret) {
    const mode_t saved = umask(022);
    WriteIniValue(path_, "Sec", "Key", "new");  // a new file
    testing::WriteBytes(dir_ / "old.ini", "[Sec]\n");
    ASSERT_EQ(chmod((dir_ / "old.ini").c_str(), 0644), 0);
    WriteIniValue((dir_ / "old.ini").string(), "OAuth", "ClientSecret", "s3cret");  // one there
    umask(saved);
    for (const std::string& path : {path_, (dir_ / "old.ini").string()}) {
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << path;
    }
}
#endif

TEST_F(IniFileOnDisk, ValuesAndDefaultsAreCutToTheLimit) {
    // 600 characters are more than the limit, so both the stored value and the default come back
    // cut. The last argument of ReadIniValue sets a smaller limit, here 3.
    std::string longValue(600, 'v');
    ASSERT_NO_THROW(WriteIniValue(path_, "Sec", "Key", longValue));
    EXPECT_EQ(ReadIniValue(path_, "Sec", "Key"), std::string(kIniValueLimit, 'v'));
    EXPECT_EQ(ReadIniValue(path_, "Sec", "None", std::string(600, 'd')),
              std::string(kIniValueLimit, 'd'));
    EXPECT_EQ(ReadIniValue(path_, "Sec", "Key", "", 3), "vvv");
}

TEST_F(IniFileOnDisk, UnwritableTargetLeavesThingsAsTheyWere) {
    std::filesystem::create_directory(path_);  // a folder where the file should be
    EXPECT_THROW(WriteIniValue(path_, "Sec", "Key", "v"), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(path_));
    // The missing folder is not made on the way; the write fails as a file error.
    EXPECT_THROW(WriteIniValue((dir_ / "missing" / "q.ini").string(), "Sec", "Key", "v"),
                 FileError);
}

TEST_F(IniFileOnDisk, RefusedValueLeavesTheFileUntouched) {
    ASSERT_NO_THROW(WriteIniValue(path_, "Sec", "Key", "v"));
    // A value that cannot be one line has its own exception, apart from FileError, so a caller can
    // tell bad input from a disk that refused.
    EXPECT_THROW(WriteIniValue(path_, "Sec", "Key", "x\n[Evil]"), IniValueRefused);
    EXPECT_EQ(Slurp(), "[Sec]\nKey=v\n");
}

// An ini that is a FIFO reads as the default and is never written, and nothing waits on it.
TEST_F(IniFileOnDisk, SpecialFileIsNeitherWaitedOnNorReplaced) {
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    EXPECT_EQ(quendal::testing::InChild([&] {
                  // Opening a FIFO for reading alone waits until a writer comes. Should a call get
                  // stuck like that, SIGALRM ends this process after 20 seconds instead of leaving
                  // the test hanging.
                  alarm(20);
                  std::string outcome = ReadIniValue(path_, "Sec", "Key", "dflt") + ",";
                  try {
                      WriteIniValue(path_, "Sec", "Key", "v");
                      outcome += "written";
                  } catch (const FileError&) {
                      outcome += "refused";
                  }
                  return outcome;
              }),
              "dflt,refused");
    struct stat st {};
    // lstat looks at the path itself, so a regular file or a link put in the FIFO's place would
    // show.
    ASSERT_EQ(lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace quendal

namespace quendal {
namespace {

// The ini beside the program only in a folder of the user's own; an installed program's folder
// (root's or another user's, whatever its permissions and whatever lies there) never, not even
// for root.
TEST(IniPath, BesideTheProgramOnlyInTheUsersOwnFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to others";
    testing::TempFolder folder;
    const std::filesystem::path dir = folder.path();
    const std::string config = (dir / "config").string();
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);  // the test's own folder, for the ordinary user
    const struct {
        const char* folder;
        uid_t owner;
        mode_t mode;
        bool asRoot;
        bool beside;
    } cases[] = {
        {"own", testing::kNobody, 0755, false, true},
        {"installed", 0, 0755, false, false},
        {"installed-open", 0, 0777, false, false},
        {"installed", 0, 0755, true, false},
        {"others", 1234, 0777, false, false},
        {"others", 1234, 0777, true, false},
        // One's own, but anyone (or the group) may have put the ini there.
        {"own-open", testing::kNobody, 0777, false, false},
        {"own-group", testing::kNobody, 0775, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.asRoot ? " as root" : ""));
        const std::filesystem::path bin = dir / c.folder;
        std::filesystem::create_directories(bin);
        ASSERT_EQ(chown(bin.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(bin.c_str(), c.mode), 0);
        testing::WriteBytes(bin / "quendal.ini", "[Server Section]\nMailServer=planted\n");
        const std::string exe = (bin / "quendal").string();
        auto where = [&] { return IniPathFor(exe, config); };
        const std::string found = c.asRoot ? where() : testing::AsNobody(where);
        EXPECT_EQ(found,
                  c.beside ? (bin / "quendal.ini").string() : config + "/quendal/quendal.ini");
    }
    EXPECT_EQ(IniPathFor((dir / "installed" / "quendal").string(), ""), "");
}

}  // namespace
}  // namespace quendal
