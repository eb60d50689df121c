#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <fstream>

#include "platform/file_error.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    size_t Entries() const {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    quendal::testing::TempFolder folder_;
    fs::path dir_ = folder_.path();
};

TEST_F(AtomicFile, CreatesAndReplaces) {
    WriteFileAtomically(Path("a"), std::string("one\0two", 7));
    EXPECT_EQ(ReadWholeFile(Path("a")), std::string("one\0two", 7));
    WriteFileAtomically(Path("a"), "x");
    EXPECT_EQ(ReadWholeFile(Path("a")), "x");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFile, KeepsTheModeOfTheFileItReplaces) {
    WriteFileAtomically(Path("m"), "1");
    ASSERT_EQ(chmod(Path("m").c_str(), 0640), 0);
    WriteFileAtomically(Path("m"), "2");
    struct stat st {};
    ASSERT_EQ(stat(Path("m").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(AtomicFile, FailureLeavesTheOldFileAndNoTemporary) {
    WriteFileAtomically(Path("keep"), "old");
    std::ofstream(Path("plain")) << "x";
    EXPECT_THROW(WriteFileAtomically(Path("plain/child"), "new"), FileError);
    fs::create_directory(Path("dir"));
    EXPECT_THROW(WriteFileAtomically(Path("dir"), "new"), FileError);
    EXPECT_THROW(WriteFileAtomically("", "new"), FileError);
    EXPECT_EQ(ReadWholeFile(Path("keep")), "old");
    EXPECT_EQ(Entries(), 3u);
}

TEST_F(AtomicFile, ReadWholeFileReportsWhatIsMissing) {
    try {
        ReadWholeFile(Path("absent"));
        FAIL() << "expected FileError";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), Path("absent"));
        EXPECT_EQ(e.reason(), "No such file or directory");
    }
}

}  // namespace
}  // namespace quendal
