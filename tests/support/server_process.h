// A test server in a child process of its own: a free loopback port to give it (or a socket
// already listening on one), the start with its standard error kept in a file, the wait until
// it listens, and the stop.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quendal::testing {

// A loopback socket listening on a port of the system's choosing, for a server to inherit: the
// port stays taken from the moment it is chosen, so no other test's server or client can take
// it before the server starts (a port merely free now may not be free a moment later).
class ListeningSocket {
  public:
    ListeningSocket() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            listen(fd_, 64) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (fd_ >= 0) close(fd_);
            throw std::runtime_error("no loopback socket to listen on");
        }
        port_ = ntohs(a.sin_port);
    }
    ~ListeningSocket() { close(fd_); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    int fd() const { return fd_; }
    uint16_t port() const { return port_; }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A loopback port nobody listens on at the moment, for a server that binds its port itself.
inline uint16_t FreeLoopbackPort() { return ListeningSocket().port(); }

// The descriptor a server started with `ServerProcess::Start(..., listening)` finds its
// listening socket on, as its argument names it ("fd:3"). Such a server writes "ready" on its
// standard output once it serves (listening.py): the socket takes connections from the start,
// so only the server can say it is up.
inline constexpr int kInheritedSocketFd = 3;
inline std::string InheritedSocketArgument() { return "fd:" + std::to_string(kInheritedSocketFd); }

// Whether something accepts connections on the loopback `port`.
inline bool ListensOnLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool up = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) close(fd);
    return up;
}

class ServerProcess {
  public:
    // `stopSignal` asks the server to end; SIGKILL follows when it has not within 2 s.
    explicit ServerProcess(int stopSignal) : stopSignal_(stopSignal) {}
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts args[0] (a full path) with `env` (the test's own environment when empty) and its
    // standard error written to `stderrPath`, and `listening` (when given) as descriptor
    // kInheritedSocketFd, its standard output then read by WaitUntilReady. False when it could
    // not be started.
    bool Start(std::vector<std::string> args, std::vector<std::string> env,
               const std::string& stderrPath, const ListeningSocket* listening = nullptr) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int said[2] = {-1, -1};
        if (listening && pipe2(said, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (listening) {
            // dup2 clears close-on-exec on the copies, so only these descriptors are inherited.
            posix_spawn_file_actions_adddup2(&actions, listening->fd(), kInheritedSocketFd);
            posix_spawn_file_actions_adddup2(&actions, said[1], 1);
        }
        // A process group of its own: the connections a server forks are stopped with it, and
        // none writes into the test's folder once the folder is gone.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(),
                                        env.empty() ? environ : envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) pid_ = -1;
        if (listening) {
            close(said[1]);
            said_ = said[0];
        }
        return spawned == 0;
    }

    // True once a server given a listening socket has said "ready"; false when it ended
    // first or 20 s went by.
    bool WaitUntilReady() {
        std::string words;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && said_ >= 0 && words.find("ready\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd waiting{said_, POLLIN, 0};
            if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char chunk[64];
            const ssize_t n = read(said_, chunk, sizeof chunk);
            if (n <= 0) return false;  // it ended without saying so
            words.append(chunk, static_cast<size_t>(n));
        }
        return words.find("ready\n") != std::string::npos;
    }

    // True once every one of `ports` takes connections; false when the server ended first or
    // 20 s went by.
    bool WaitUntilListening(std::initializer_list<uint16_t> ports) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            bool all = true;
            for (uint16_t port : ports) all = all && ListensOnLoopback(port);
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void Stop() {
        if (said_ >= 0) close(said_);
        said_ = -1;
        if (pid_ <= 0) return;
        kill(pid_, stopSignal_);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        // What it forked and left behind (exim's connection processes), until none runs.
        if (kill(-pid_, SIGKILL) == 0) {
            for (int i = 0; i < 250 && GroupRuns(pid_); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
    }

  private:
    // True while a process of group `group` runs (a zombie no longer does).
    static bool GroupRuns(pid_t group) {
        DIR* proc = opendir("/proc");
        if (!proc) return false;
        bool runs = false;
        while (dirent* entry = readdir(proc)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
            std::string stat((std::istreambuf_iterator<char>(in)), {});
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            int parent = 0, pgrp = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) == 3 &&
                pgrp == group && state != 'Z')
                runs = true;
        }
        closedir(proc);
        return runs;
    }

    int stopSignal_;
    pid_t pid_ = -1;
    int said_ = -1;  // the standard output of a server given a listening socket
};

}  // namespace quendal::testing
