/*
 * Checks a named lock between real processes, then the choice of the folder such locks live in. A
 * forked child takes a name and reports the outcome as one byte through a pipe, then keeps its
 * process alive while the parent tries the same name. The fixture gives each test a fresh folder,
 * handed to children by path and to in-process attempts as an open descriptor. The folder tests
 * compare the descriptor they get back with the expected path by device and inode.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;

using State = InstanceLock::State;

char StateByte(State s) {
    switch (s) {
        case State::Held:
            return 'H';
        case State::HeldElsewhere:
            return 'E';
        case State::Unavailable:
            break;
    }
    return 'U';
}

// Another process that tries to take a name in a folder and keeps it until told to go.
class Holder {
  public:
    // Wait leaves the child blocked on a pipe; Exec replaces its image right after the report, to
    // show what a started program inherits.
    enum class Then { Wait, Exec };

    // Returns only after the child has reported or ended, so the name is already taken or refused
    // when the test goes on.
    Holder(const std::string& folder, const std::string& name, Then then = Then::Wait) {
        int up[2], down[2];
        // Close-on-exec is what WaitForExec() relies on: the exec closes the child's report end
        // and the parent reads end of file.
        if (pipe2(up, O_CLOEXEC) != 0 || pipe2(down, O_CLOEXEC) != 0) std::abort();
        pid_ = fork();
        if (pid_ < 0) std::abort();
        if (pid_ == 0) {
            // Were the child to keep its copy of down[1], its own read below would never see end
            // of file and Stop() would hang.
            close(up[0]);
            close(down[1]);
            int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            InstanceLock lock = InstanceLock::AcquireIn(dir, name);
            char c = StateByte(lock.state());
            if (write(up[1], &c, 1) != 1) _exit(2);
            if (then == Then::Exec) {
                // The program goes on under another image, as when we start a browser.
                execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
                _exit(3);
            }
            char ignored;
            // Nothing is written to this pipe, so the read ends when the parent closes its end.
            // _exit runs no destructors: the name is freed by the end of the process, not by
            // InstanceLock.
            while (read(down[0], &ignored, 1) > 0) {
            }
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        fromChild_ = up[0];
        toChild_ = down[1];
        // A child that dies early gives end of file and leaves '?', which no test expects. That
        // works only because the parent closed up[1] first.
        if (read(fromChild_, &state_, 1) != 1) state_ = '?';
    }
    // Killing rather than stopping also ends a child that has become another program, so a test
    // that returns early leaves no process behind.
    ~Holder() { Kill(); }

    char state() const { return state_; }
    pid_t pid() const { return pid_; }

    // Blocks until the child has replaced its image (the pipe closes on exec).
    void WaitForExec() {
        char ignored;
        while (read(fromChild_, &ignored, 1) > 0) {
        }
    }
    // For a child in Wait mode. One that has exec'd no longer reads the pipe and would be waited
    // for until its 30 seconds are over.
    void Stop() {
        if (pid_ <= 0) return;
        close(toChild_);
        waitpid(pid_, nullptr, 0);
        Forget();
    }
    // Plays the crash: the child gets no chance to tidy up. Waiting for it ensures its descriptors
    // are closed before the name is tried again.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        close(toChild_);
        waitpid(pid_, nullptr, 0);
        Forget();
    }

  private:
    // With pid_ at -1 a later Stop() or Kill() returns at once, so no descriptor is closed twice
    // and kill() never gets -1, which would signal every process it may reach.
    void Forget() {
        close(fromChild_);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    char state_ = '?';
};

class InstanceLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dirFd_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dirFd_, 0);
    }
    void TearDown() override { close(dirFd_); }
    // The lock is a temporary that dies with the return statement, so a name taken here is free
    // again when the caller sees the state.
    State TakeHere(const std::string& name) {
        return InstanceLock::AcquireIn(dirFd_, name).state();
    }

    quendal::testing::TempFolder folder_;  // mode 0700, as a runtime folder is
    // Built from folder_, which must therefore stay declared above it.
    const fs::path root_ = folder_.path();
    int dirFd_ = -1;
};

TEST_F(InstanceLockTest, SecondHolderOfTheSameNameIsRefused) {
    Holder first(root_, "quendal");
    ASSERT_EQ(first.state(), 'H');
    EXPECT_EQ(TakeHere("quendal"), State::HeldElsewhere);
    Holder second(root_, "quendal");
    EXPECT_EQ(second.state(), 'E');
}

TEST_F(InstanceLockTest, NamesAreIndependentAndCaseMatters) {
    Holder first(root_, "quendal");
    ASSERT_EQ(first.state(), 'H');
    for (const char* other : {"quendal2", "Quendal", "QUENDAL", "quendal.lock"}) {
        SCOPED_TRACE(other);
        // The temporary Holder is killed at the end of this statement, before the next name is
        // tried.
        EXPECT_EQ(Holder(root_, other).state(), 'H');
    }
}

TEST_F(InstanceLockTest, NameIsFreeAgainOnceTheHolderEnds) {
    Holder first(root_, "quendal");
    ASSERT_EQ(first.state(), 'H');
    first.Stop();
    EXPECT_EQ(TakeHere("quendal"), State::Held);

    Holder crashed(root_, "other");
    ASSERT_EQ(crashed.state(), 'H');
    crashed.Kill();
    EXPECT_EQ(TakeHere("other"), State::Held);
}

TEST_F(InstanceLockTest, ReleasedWhenTheObjectGoes) {
    {
        InstanceLock lock = InstanceLock::AcquireIn(dirFd_, "quendal");
        ASSERT_TRUE(lock.held());
        // The move must hand the name over without a gap: the source no longer holds it, yet
        // another process is still refused until `moved` leaves the block.
        InstanceLock moved = std::move(lock);
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(Holder(root_, "quendal").state(), 'E');
    }
    EXPECT_EQ(Holder(root_, "quendal").state(), 'H');
}

TEST_F(InstanceLockTest, ProgramsStartedByTheHolderDoNotKeepTheName) {
    Holder first(root_, "quendal", Holder::Then::Exec);
    ASSERT_EQ(first.state(), 'H');
    // Before the exec the child still holds the name, so trying it earlier would be a race.
    first.WaitForExec();
    ASSERT_EQ(kill(first.pid(), 0), 0) << "the process itself still runs";
    EXPECT_EQ(TakeHere("quendal"), State::Held);
}

TEST_F(InstanceLockTest, UnusableNamesAreReportedNotHeld) {
    // The length 3 keeps the embedded NUL; without it the string would end there and be the usable
    // name "a".
    for (const std::string& name : {std::string(), std::string("a/b"), std::string("a\0b", 3)}) {
        InstanceLock lock = InstanceLock::AcquireIn(dirFd_, name);
        EXPECT_EQ(lock.state(), State::Unavailable);
        EXPECT_FALSE(lock.error().empty());
    }
    InstanceLock lock = InstanceLock::AcquireIn(-1, "quendal");
    EXPECT_EQ(lock.state(), State::Unavailable);
    EXPECT_FALSE(lock.error().empty());
}

// Identifies the folder behind a descriptor.
bool SameFolder(int fd, const fs::path& path) {
    struct stat a {
    }, b{};
    // A negative descriptor gives false here, so callers need no check of their own.
    return fd >= 0 && fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

TEST_F(InstanceLockTest, FallbackFolderIsMadePrivate) {
    const fs::path own = root_ / ("quendal-" + std::to_string(geteuid()));
    // An empty runtime folder selects the fallback under the given base, named by effective user
    // id: quendal-1000 for user 1000.
    int fd = OpenRuntimeFolder("", root_.string());
    EXPECT_TRUE(SameFolder(fd, own));
    close(fd);
    struct stat st {};
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    // The mask 07777 also covers the set-id and sticky bits, which must be clear.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // Opened up by someone with our rights: closed again rather than refused.
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    fd = OpenRuntimeFolder("", root_.string());
    EXPECT_TRUE(SameFolder(fd, own));
    close(fd);
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(InstanceLockTest, PlantedLinkIsRefused) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    // The target is private and our own, so being reached through a link is the one ground for
    // refusal.
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, root_ / ("quendal-" + std::to_string(geteuid())));
    std::string error;
    EXPECT_EQ(OpenRuntimeFolder("", root_.string(), &error), -1);
    EXPECT_FALSE(error.empty());
}

TEST_F(InstanceLockTest, FolderOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
    const fs::path own = root_ / ("quendal-" + std::to_string(geteuid()));
    fs::create_directory(own);
    fs::permissions(own, fs::perms::owner_all);
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    std::string error;
    EXPECT_EQ(OpenRuntimeFolder("", root_.string(), &error), -1);
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

TEST_F(InstanceLockTest, RuntimeDirIsUsedOnlyWhenPrivate) {
    const fs::path xdg = root_ / "run";
    fs::create_directory(xdg);
    fs::permissions(xdg, fs::perms::owner_all, fs::perm_options::replace);
    int fd = OpenRuntimeFolder(xdg.string(), root_.string());
    EXPECT_TRUE(SameFolder(fd, xdg));
    close(fd);

    fs::permissions(xdg, fs::perms::all, fs::perm_options::replace);
    fd = OpenRuntimeFolder(xdg.string(), root_.string());
    EXPECT_TRUE(SameFolder(fd, root_ / ("quendal-" + std::to_string(geteuid()))));
    close(fd);
    struct stat st {};
    ASSERT_EQ(stat(xdg.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u) << "a folder that is not ours to make is left alone";

    fd = OpenRuntimeFolder("relative/run", root_.string());
    EXPECT_TRUE(SameFolder(fd, root_ / ("quendal-" + std::to_string(geteuid()))));
    close(fd);
}

TEST_F(InstanceLockTest, RuntimeDirIsTakenOnlyAt0700) {
    const fs::path xdg = root_ / "run";
    const fs::path fallback = root_ / ("quendal-" + std::to_string(geteuid()));
    fs::create_directory(xdg);
    const struct {
        mode_t mode;
        bool taken;
    } cases[] = {{0700, true}, {0750, false}, {0770, false}, {0705, false}, {0777, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Unlike a mode given at creation, chmod is not cut down by the umask, so the folder has
        // exactly the listed bits.
        ASSERT_EQ(chmod(xdg.c_str(), c.mode), 0);
        int fd = OpenRuntimeFolder(xdg.string(), root_.string());
        EXPECT_TRUE(SameFolder(fd, c.taken ? xdg : fallback));
        close(fd);
    }
}

TEST_F(InstanceLockTest, AcquireUsesTheRuntimeDir) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the pointer from getenv. The checks below are
    // non-fatal so that the old value, or its absence, is put back.
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    {
        InstanceLock lock = InstanceLock::Acquire("quendal");
        EXPECT_TRUE(lock.held()) << lock.error();
        EXPECT_TRUE(fs::exists(root_ / "quendal.lock"));
        EXPECT_EQ(Holder(root_, "quendal").state(), 'E');
    }
    if (saved) {
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

}  // namespace
}  // namespace quendal
