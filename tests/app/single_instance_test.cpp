// The built program itself, started as a person would start it: copies under several names.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: a loaded machine may take long to start a Qt program; nothing here measures speed.
constexpr auto kPatience = 30s;

class Program {
  public:
    // With `uid`, the program runs as that user and group (we are root).
    Program(const fs::path& exe, const fs::path& cwd, const fs::path& runtime, const fs::path& log,
            std::optional<uid_t> uid = std::nullopt) {
        // The autosave folder beside the runtime folder, not in the developer's home.
        const std::string state = (runtime.parent_path() / "state").string();
        pid_ = fork();
        if (pid_ < 0) std::abort();
        if (pid_ == 0) {
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            if (uid && (setgroups(0, nullptr) != 0 || setgid(*uid) != 0 || setuid(*uid) != 0))
                _exit(122);
            if (chdir(cwd.c_str()) != 0) _exit(120);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("XDG_STATE_HOME", state.c_str(), 1);
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(121);
        }
    }
    ~Program() { Kill(); }

    // The exit status once the program has ended by itself; nothing while it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            int status = 0;
            pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
    }
    bool Running() const { return pid_ > 0 && kill(pid_, 0) == 0; }
    pid_t pid() const { return pid_; }
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

class SingleInstance : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "work");
        // A runtime folder of the test's own, so that a quendal the developer runs is not met.
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(fs::path(QUENDAL_SOURCE_DIR) / "res" / "form_au.def",
                      dir_ / "work" / "form_au.def");
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << "program output:\n" << testing::ReadBytes(dir_ / "log");
    }

    fs::path CopyAs(const std::string& name) {
        const fs::path copy = dir_ / "bin" / name;
        fs::copy_file(QUENDAL_EXECUTABLE, copy);
        return copy;
    }
    std::unique_ptr<Program> Start(const fs::path& exe) {
        return std::make_unique<Program>(exe, dir_ / "work", dir_ / "run", dir_ / "log");
    }
    // True once `program` holds the marker of `baseName`, that is, has passed start-up. Read
    // from the kernel's lock table: probing with a lock of our own would block the program.
    bool BecomesHeld(const std::string& baseName, const Program& program) {
        const fs::path file = dir_ / "run" / (baseName + ".lock");
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (program.Running() && std::chrono::steady_clock::now() < deadline) {
            struct stat st {};
            if (stat(file.c_str(), &st) == 0 && HoldsFlock(program.pid(), st.st_ino)) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    static bool HoldsFlock(pid_t pid, ino_t inode) {
        // "1: FLOCK  ADVISORY  WRITE 4242 00:2a:1234 0 EOF"
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line)) {
            std::istringstream fields(line);
            std::string number, type, mode, access, device;
            long holder = 0;
            if (!(fields >> number >> type)) continue;
            if (type == "->") fields >> type;  // a waiter
            if (!(fields >> mode >> access >> holder >> device)) continue;
            const auto colon = device.rfind(':');
            if (type == "FLOCK" && holder == pid && colon != std::string::npos &&
                std::stoull(device.substr(colon + 1)) == inode)
                return true;
        }
        return false;
    }

    // True once `program` has started its window system (the offscreen platform plugin is
    // loaded only by the QApplication that start-up makes after the single-instance rule).
    static bool StartsItsWindows(const Program& program) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (program.Running() && std::chrono::steady_clock::now() < deadline) {
            std::ifstream maps("/proc/" + std::to_string(program.pid()) + "/maps");
            std::string line;
            while (std::getline(maps, line)) {
                if (line.find("libqoffscreen") != std::string::npos) return true;
            }
            // A process in the middle of exec maps nothing for a moment; only a zombie has ended.
            if (Ended(program)) return false;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    static bool Ended(const Program& program) {
        std::ifstream stat("/proc/" + std::to_string(program.pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto paren = text.rfind(')');
        return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z';
    }

    testing::TempFolder folder_;
    const fs::path dir_ = folder_.path();
};

TEST_F(SingleInstance, SecondStartEndsAtOnceWhileTheFirstRuns) {
    const fs::path exe = CopyAs("quendal");
    auto first = Start(exe);
    ASSERT_TRUE(BecomesHeld("quendal", *first));

    auto second = Start(exe);
    EXPECT_EQ(second->WaitForExit(kPatience), 0);
    EXPECT_TRUE(first->Running());
    // Same base name: the extension is not part of it.
    auto third = Start(CopyAs("quendal.bin"));
    EXPECT_EQ(third->WaitForExit(kPatience), 0);

    // Once the first has gone, however it went, a new start runs.
    first->Kill();
    auto again = Start(exe);
    EXPECT_TRUE(BecomesHeld("quendal", *again));
    EXPECT_FALSE(again->WaitForExit(0ms).has_value());
}

TEST_F(SingleInstance, CopiesUnderOtherNamesRunSideBySide) {
    auto first = Start(CopyAs("quendal"));
    ASSERT_TRUE(BecomesHeld("quendal", *first));
    std::vector<std::unique_ptr<Program>> others;
    for (const char* name : {"quendal2", "Quendal"}) {
        SCOPED_TRACE(name);
        others.push_back(Start(CopyAs(name)));
        EXPECT_TRUE(BecomesHeld(name, *others.back()));
    }
    EXPECT_TRUE(first->Running());
    for (const auto& other : others) EXPECT_TRUE(other->Running());
}

// A marker that cannot be set up stops nobody: here a folder stands where its file belongs.
TEST_F(SingleInstance, StartsWhenTheMarkerCannotBeSetUp) {
    fs::create_directory(dir_ / "run" / "quendal.lock");
    const fs::path exe = CopyAs("quendal");
    auto first = Start(exe);
    EXPECT_TRUE(StartsItsWindows(*first));
    auto second = Start(exe);
    EXPECT_TRUE(StartsItsWindows(*second)) << "without a marker no copy is stopped";
    EXPECT_TRUE(first->Running());
}

// Another user has planted the fallback runtime folder under our name: the program still runs,
// and says on stderr that nothing now stops a second copy.
TEST_F(SingleInstance, AStartWithoutItsPrivateFolderSaysTheRuleIsOff) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a folder for another user";
    // A user of this run alone, so that a planted folder meets no other test.
    const uid_t uid = 60000 + static_cast<uid_t>(getpid() % 5000);
    const fs::path planted = "/tmp/quendal-" + std::to_string(uid);
    ASSERT_EQ(mkdir(planted.c_str(), 0700), 0) << planted;
    struct Cleanup {
        fs::path path;
        ~Cleanup() { rmdir(path.c_str()); }
    } cleanup{planted};
    ASSERT_EQ(chmod(planted.c_str(), 0755), 0);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::replace);
    ASSERT_EQ(chown((dir_ / "work").c_str(), uid, uid), 0);
    // The test's runtime folder is root's, so the program falls back to the planted one.
    Program program(CopyAs("quendal"), dir_ / "work", dir_ / "run", dir_ / "log", uid);
    const std::string said =
        "quendal: the single-instance rule is off: " + planted.string() + ": owned by another user";
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (testing::ReadBytes(dir_ / "log").find(said) == std::string::npos && program.Running() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(testing::ReadBytes(dir_ / "log").find(said), std::string::npos);
    EXPECT_TRUE(StartsItsWindows(program));
    EXPECT_TRUE(program.Running());
}

}  // namespace
}  // namespace quendal
