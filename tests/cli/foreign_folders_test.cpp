// A copy of zrgtool in one's own private folder under a shared sticky folder (/tmp): what
// another user put above it, a module in lib/quendal and a template in share/quendal, is
// passed over with a line saying so, never loaded or read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/zrgtool_runner.h"
#include "tests/support/as_user.h"
#include "tests/support/temp_folder.h"

namespace quendal::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 1234;

class CopyInASharedFolder : public ZrgtoolTest {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
        ZrgtoolTest::SetUp();
        ASSERT_EQ(Run({"create", SourcePath("res/sample-form.json"), "-o", "sample.zrg"}).status,
                  0);
        ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
        ASSERT_EQ(chown(work_.c_str(), kNobody, kNobody), 0);
        fs::create_directories(shared_ + "/private");
        ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);
        ASSERT_EQ(chown((shared_ + "/private").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod((shared_ + "/private").c_str(), 0700), 0);
        // The ordinary user may not reach the checkout (a private clone, as CI makes).
        fs::copy_file(SourcePath("res/form_au.def"), work_ + "/sample.def");
        ASSERT_EQ(chmod((work_ + "/sample.def").c_str(), 0644), 0);
        fs::copy_file(ZRGTOOL_PATH, copy_);
        ASSERT_EQ(chown(copy_.c_str(), kNobody, kNobody), 0);
        // What the other user put in the shared folder, all theirs.
        fs::create_directories(shared_ + "/lib/quendal");
        fs::create_directories(shared_ + "/share/quendal");
        fs::copy_file(PLANTED_MODULE_PATH, module_);
        WriteBytes(shared_ + "/share/quendal/form_au.def", "[Planted 01]\n");
        for (const char* d : {"/lib", "/share"}) {
            for (const auto& entry : fs::recursive_directory_iterator(shared_ + d))
                ASSERT_EQ(lchown(entry.path().c_str(), kOtherUser, kOtherUser), 0);
            ASSERT_EQ(chown((shared_ + d).c_str(), kOtherUser, kOtherUser), 0);
        }
    }

    // The copy run as an ordinary user in the work folder.
    RunResult RunCopy(const std::vector<std::string>& args) const {
        RunResult result;
        const std::string out = work_ + "/out", err = work_ + "/err";
        pid_t child = fork();
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(125);
            if (chdir(work_.c_str()) != 0 || !freopen(out.c_str(), "w", stdout) ||
                !freopen(err.c_str(), "w", stderr))
                _exit(125);
            std::vector<std::string> env = ToolEnvironment();
            env.push_back("PLANTED_MARK=" + mark_);
            std::vector<char*> envp;
            for (auto& e : env)
                if (e.rfind("QUENDAL_SMTP_MODULE=", 0) != 0) envp.push_back(e.data());
            envp.push_back(nullptr);
            std::vector<std::string> all{copy_};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execve(copy_.c_str(), argv.data(), envp.data());
            _exit(126);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) return result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = ReadBytes(out);
        result.err = ReadBytes(err);
        return result;
    }

    const std::string shared_ = root_ + "/shared";
    const std::string copy_ = shared_ + "/private/zrgtool";
    const std::string module_ = shared_ + "/lib/quendal/libquendal_smtp.so";
    const std::string mark_ = work_ + "/planted-ran";
};

TEST_F(CopyInASharedFolder, AnotherUsersModuleIsNotLoaded) {
    const RunResult r = RunCopy({"send", "sample.zrg", "--template", "sample.def", "--server",
                                 "127.0.0.1:1", "--timeout", "5"});
    EXPECT_FALSE(fs::exists(mark_)) << "the planted module ran: " << ReadBytes(mark_);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("passed over " + module_ + ": it is owned by another user (uid 1234)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("libquendal_smtp.so"), std::string::npos) << r.err;
}

TEST_F(CopyInASharedFolder, AnotherUsersTemplateIsNotRead) {
    const RunResult r = RunCopy({"convert", "sample.zrg", "--utf8"});
    EXPECT_EQ(r.out.find("Planted"), std::string::npos) << r.out;
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("passed over " + shared_ +
                         "/share/quendal/form_au.def: it is owned by "
                         "another user (uid 1234)\n"),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace quendal::testing
