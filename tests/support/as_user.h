// Runs a piece of a test in a child process, as an ordinary user where rights matter. Tests run as
// root, and root ignores the permission bits: a right is tested only by someone who lacks it.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace quendal::testing {

inline constexpr uid_t kNobody = 65534;

// Runs `body` in a forked child and returns the text it returned, or what went wrong with the
// child (a child that hangs can end itself with alarm()). With `asNobody`, the child runs as
// user and group 65534 when we are root.
inline std::string InChild(const std::function<std::string()>& body, bool asNobody = false) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        close(pipeFds[0]);
        std::string result;
        if (asNobody && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            result = "cannot become nobody";
        } else {
            try {
                result = body();
            } catch (const std::exception& e) {
                result = std::string("exception: ") + e.what();
            }
        }
        size_t done = 0;
        while (done < result.size()) {
            ssize_t n = write(pipeFds[1], result.data() + done, result.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "child died with signal " + std::to_string(WTERMSIG(status));
    return result;
}

inline std::string AsNobody(const std::function<std::string()>& body) {
    return InChild(body, true);
}

}  // namespace quendal::testing
