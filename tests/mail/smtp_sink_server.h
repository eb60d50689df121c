// A real SMTP server for the tests: aiosmtpd under the system's Python, on a free loopback
// port, keeping each mail's envelope and raw bytes in a fresh folder; plain, with STARTTLS or
// with TLS from the first byte, with sign-in required or not (tls_smtp_server.py).
#pragma once

#include "tests/mail/built_smtp_module.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace quendal::testing {

struct SinkOptions {
    const char* mode = "plain";  // plain, starttls, tls
    std::string certificate;     // PEM certificate and key, for starttls and tls
    std::string key;
    std::string user;  // sign-in required when set
    std::string password;
};

// A mail's data from its Subject line on: what stays byte for byte, without the headers that
// differ from mail to mail (Date, Message-ID).
inline std::string SubjectAndBody(const std::string& data) {
    size_t subject = data.rfind("\r\nSubject: ", data.find("\r\n\r\n"));
    return subject == std::string::npos ? data : data.substr(subject + 2);
}

class SmtpSinkServer {
  public:
    struct Mail {
        std::string from;
        std::vector<std::string> to;
        std::string data;
    };

    using Options = SinkOptions;

    explicit SmtpSinkServer(const Options& options = {}) {
        port_ = FreePort();
        const std::string pythonPath =
            std::string("PYTHONPATH=") + QUENDAL_SOURCE_DIR "/tests/mail";
        std::vector<std::string> args = {
            "/usr/bin/python3", QUENDAL_SOURCE_DIR "/tests/mail/tls_smtp_server.py",
            "127.0.0.1",        std::to_string(port_),
            folder_.path(),     options.mode};
        if (std::string(options.mode) != "plain") {
            args.push_back(options.certificate);
            args.push_back(options.key);
        }
        if (!options.user.empty()) {
            args.push_back(options.user);
            args.push_back(options.password);
        }
        std::vector<std::string> env = {pythonPath, "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8",
                                        "PYTHONDONTWRITEBYTECODE=1"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // The server's complaints about clients the tests make misbehave go to a file.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = folder_ / "server.log";
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        const int spawned =
            posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            throw std::runtime_error("cannot start /usr/bin/python3 tls_smtp_server.py");
        }
        WaitUntilListening();
    }

    ~SmtpSinkServer() {
        if (pid_ > 0) {
            kill(pid_, SIGINT);
            int status = 0;
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
    }

    SmtpSinkServer(const SmtpSinkServer&) = delete;
    SmtpSinkServer& operator=(const SmtpSinkServer&) = delete;

    uint16_t port() const { return port_; }
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    // By name, as a certificate names it.
    std::string named() const { return "localhost:" + std::to_string(port_); }

    // The mails received so far, in the order they arrived.
    std::vector<Mail> Mails() const {
        std::vector<Mail> mails;
        for (int n = 1;; ++n) {
            const std::string base = folder_ / std::to_string(n);
            std::ifstream envelope(base + ".envelope", std::ios::binary);
            if (!envelope) break;
            Mail mail;
            std::getline(envelope, mail.from);
            for (std::string line; std::getline(envelope, line);) mail.to.push_back(line);
            mail.data = ReadBytes(base + ".data");
            mails.push_back(std::move(mail));
        }
        return mails;
    }

  private:
    static uint16_t FreePort() {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (fd >= 0) close(fd);
            throw std::runtime_error("no free port");
        }
        close(fd);
        return ntohs(a.sin_port);
    }

    void WaitUntilListening() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("aiosmtpd ended at start-up");
            }
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port_);
            bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(fd);
            if (up) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("aiosmtpd did not start listening");
    }

    testing::TempFolder folder_;  // the sink writes each mail into it
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace quendal::testing
