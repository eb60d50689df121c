#include "platform/autosave_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_error.h"
#include "tests/support/sparse_file.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;

class Autosave : public ::testing::Test {
  protected:
    // A child that keeps `bytes` and then lives until it is killed; its pid.
    pid_t KeeperThatStays(const std::string& bytes) {
        // The pipe holds the parent back until the child's Keep has returned; without it the test
        // could look into the folder before the file is there.
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            AutosaveFile file;
            file.Keep(dir_.path(), bytes);
            (void)!write(ready[1], "k", 1);
            // The child must not leave this loop: it would run the rest of the test a second time,
            // and its AutosaveFile would be destroyed.
            for (;;) pause();
        }
        // With the parent's write end closed, a child that dies early makes read return 0, which
        // fails the check instead of blocking for good.
        close(ready[1]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        return pid;
    }
    static void KillNine(pid_t pid) {
        kill(pid, SIGKILL);
        // Waiting also ensures that the child's descriptors, and any locks on them, are gone
        // before the caller looks into the folder.
        waitpid(pid, nullptr, 0);
    }

    testing::TempFolder dir_;
};

TEST_F(Autosave, ALiveCopysFileIsNotLeftAndAKilledCopysIs) {
    const pid_t keeper = KeeperThatStays("typed");
    ASSERT_EQ(testing::EntriesIn(dir_.path()), 1u);
    EXPECT_TRUE(LeftAutosaves(dir_.path()).empty());
    AutosaveFile other;
    std::string bytes;
    const std::string kept = fs::directory_iterator(dir_.path())->path().string();
    EXPECT_EQ(other.Adopt(kept, bytes), AutosaveFile::Adopted::Gone)
        << "taken from a copy that still runs";

    KillNine(keeper);
    const std::vector<std::string> left = LeftAutosaves(dir_.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], kept);
    ASSERT_EQ(other.Adopt(left[0], bytes), AutosaveFile::Adopted::Read);
    EXPECT_EQ(bytes, "typed");
    // Taken: held now, by this process, so no other start offers it too.
    EXPECT_TRUE(LeftAutosaves(dir_.path()).empty());
    AutosaveFile third;
    EXPECT_EQ(third.Adopt(left[0], bytes), AutosaveFile::Adopted::Gone);
}

TEST_F(Autosave, EachKeepReplacesTheLastUnderOneNameAndRemoveEndsIt) {
    AutosaveFile file;
    EXPECT_FALSE(file.kept());
    file.Keep(dir_.path(), "one");
    const std::string path = file.path();
    // rfind from position 0 can match at the very start alone, so 0 means that the path begins
    // with this prefix.
    EXPECT_EQ(path.rfind(dir_.path() + "/autosave-" + std::to_string(getpid()) + "-", 0), 0u)
        << path;
    file.Keep(dir_.path(), "two, longer");
    EXPECT_EQ(file.path(), path);
    EXPECT_EQ(testing::ReadBytes(path), "two, longer");
    EXPECT_EQ(testing::EntriesIn(dir_.path()), 1u);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    file.Remove();
    EXPECT_FALSE(file.kept());
    EXPECT_EQ(testing::EntriesIn(dir_.path()), 0u);
}

TEST_F(Autosave, AnAdoptedFileIsKeptOnUnderItsName) {
    const pid_t keeper = KeeperThatStays("before the crash");
    KillNine(keeper);
    AutosaveFile file;
    std::string bytes;
    ASSERT_EQ(file.Adopt(LeftAutosaves(dir_.path()).at(0), bytes), AutosaveFile::Adopted::Read);
    const std::string path = file.path();
    file.Keep(dir_.path(), "after");
    EXPECT_EQ(file.path(), path);
    EXPECT_EQ(testing::ReadBytes(path), "after");
    EXPECT_EQ(testing::EntriesIn(dir_.path()), 1u);
}

// An autosave is a few kilobytes: a left file of gigabytes is not read whole to find out, but
// taken over unread and set aside, kept whole where the person can look at it.
TEST_F(Autosave, AFileLargerThanAnyAutosaveIsSetAsideUnread) {
    std::string path;
    {
        AutosaveFile file;
        file.Keep(dir_.path(), "typed");
        path = file.path();
    }
    testing::SetFileSize(path, 3ull << 30);
    ASSERT_EQ(LeftAutosaves(dir_.path()), std::vector<std::string>{path});
    AutosaveFile other;
    std::string bytes = "stale";
    EXPECT_EQ(other.Adopt(path, bytes), AutosaveFile::Adopted::TooLarge);
    EXPECT_EQ(bytes, "");
    EXPECT_TRUE(other.kept()) << "held, so that no other start takes it meanwhile";
    const std::string aside = other.SetAside();
    EXPECT_EQ(aside, dir_ / ("unreadable-" + fs::path(path).filename().string()));
    EXPECT_FALSE(other.kept());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(fs::file_size(aside), 3ull << 30) << "kept whole";
    EXPECT_TRUE(LeftAutosaves(dir_.path()).empty()) << "never offered again";
}

TEST_F(Autosave, AHalfWrittenTemporaryOfADeadCopyIsRemovedAndALiveOnesIsNot) {
    testing::WriteBytes(dir_ / ".autosave-1-abcdef", "half");
    const int held = open((dir_ / ".autosave-2-ghijkl").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    // Another open file description: as another process's lock would be.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // Listing also does the clearing: this call deletes the unlocked temporary, and reports
    // neither of the two as an autosave.
    EXPECT_TRUE(LeftAutosaves(dir_.path()).empty());
    EXPECT_FALSE(fs::exists(dir_ / ".autosave-1-abcdef"));
    EXPECT_TRUE(fs::exists(dir_ / ".autosave-2-ghijkl"));
    close(held);
}

TEST_F(Autosave, AFolderThatTakesNoFileIsAFileErrorAndNothingIsKept) {
    AutosaveFile file;
    EXPECT_THROW(file.Keep(dir_ / "missing", "x"), FileError);
    EXPECT_FALSE(file.kept());
}

}  // namespace
}  // namespace quendal
