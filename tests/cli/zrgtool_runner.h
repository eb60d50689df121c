// Runs the real zrgtool in a fresh folder of its own and captures what it says.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace quendal::testing {

struct RunResult {
    int status = -1;  // the exit status, or 128 + the signal that ended the process
    std::string out;
    std::string err;
};

inline std::string SourcePath(const std::string& relative) {
    return std::string(QUENDAL_SOURCE_DIR) + "/" + relative;
}

class ZrgtoolTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directory(work_); }

    // A path in the folder the tool runs in.
    std::string At(const std::string& name) const { return work_ + "/" + name; }
    void Put(const std::string& name, const std::string& bytes) const {
        WriteBytes(At(name), bytes);
    }
    // The user's data folder that the tool sees ($XDG_DATA_HOME/quendal).
    std::string UserData() const { return root_ + "/data/quendal"; }
    std::string Get(const std::string& name) const { return ReadBytes(At(name)); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(At(name)); }

    RunResult Run(const std::vector<std::string>& args) const { return RunIn(work_, args); }

    // `stdoutPath` replaces the captured standard output (then `out` stays empty).
    // argv or envp of `strings`, which must outlive it: their pointers, then a null one.
    static std::vector<char*> Pointers(std::vector<std::string>& strings) {
        std::vector<char*> pointers;
        for (std::string& s : strings) pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    RunResult RunIn(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& stdoutPath = "") const {
        const std::string capture = root_ + "/stdout", errPath = root_ + "/stderr";
        const std::string outPath = stdoutPath.empty() ? capture : stdoutPath;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<std::string> all{ZRGTOOL_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv = Pointers(all);
        std::vector<std::string> env = ToolEnvironment();
        std::vector<char*> envp = Pointers(env);

        // A session of its own: no controlling terminal for the tool to ask a password on.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

        RunResult result;
        pid_t pid;
        int rc = posix_spawn(&pid, ZRGTOOL_PATH, &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << ZRGTOOL_PATH << ": " << rc;
            return result;
        }
        int wstatus = 0;
        while (waitpid(pid, &wstatus, 0) < 0) {
            if (errno != EINTR) {
                ADD_FAILURE() << "waitpid failed";
                return result;
            }
        }
        result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        if (stdoutPath.empty()) result.out = ReadBytes(outPath);
        result.err = ReadBytes(errPath);
        return result;
    }

    // The environment the tool runs in. A data folder of the test's own: a template the
    // developer keeps is not found, and a send's record stays out of the developer's.
    std::vector<std::string> ToolEnvironment() const {
        std::vector<std::string> env{"XDG_DATA_HOME=" + root_ + "/data", "HOME=" + root_};
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("HOME=", 0) != 0)
                env.emplace_back(entry);
        }
        return env;
    }

    TempFolder folder_;
    const std::string root_ = folder_.path();
    const std::string work_ = folder_ / "work";
};

}  // namespace quendal::testing
