// A real SMTP server for the tests: aiosmtpd under the system's Python, on a free loopback
// port, keeping each mail's envelope and raw bytes in a fresh folder; plain, with STARTTLS or
// with TLS from the first byte, with sign-in required or not (tls_smtp_server.py).
#pragma once

#include "tests/support/built_smtp_module.h"

#include <signal.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/server_process.h"
#include "tests/support/temp_folder.h"

namespace quendal::testing {

struct SinkOptions {
    const char* mode = "plain";  // plain, starttls, tls
    std::string certificate;     // PEM certificate and key, for starttls and tls
    std::string key;
    std::string user;  // sign-in required when set
    std::string password;
    // "xoauth2", "oauthbearer" or both, comma-separated: sign-in with an access token only,
    // `password` then the file of the tokens it takes.
    std::string bearers;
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
        port_ = listening_.port();
        const std::string pythonPath =
            std::string("PYTHONPATH=") + QUENDAL_SOURCE_DIR "/tests/support";
        std::vector<std::string> args = {
            "/usr/bin/python3", QUENDAL_SOURCE_DIR "/tests/support/tls_smtp_server.py",
            "127.0.0.1",        InheritedSocketArgument(),
            folder_.path(),     options.mode};
        if (std::string(options.mode) != "plain") {
            args.push_back(options.certificate);
            args.push_back(options.key);
        }
        if (!options.user.empty()) {
            args.push_back(options.user);
            args.push_back(options.password);
            if (!options.bearers.empty()) args.push_back(options.bearers);
        }
        std::vector<std::string> env = {pythonPath, "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8",
                                        "PYTHONDONTWRITEBYTECODE=1"};
        // The server's complaints about clients the tests make misbehave go to a file.
        if (!process_.Start(args, env, folder_ / "server.log", &listening_)) {
            throw std::runtime_error("cannot start /usr/bin/python3 tls_smtp_server.py");
        }
        if (!process_.WaitUntilReady()) {
            throw std::runtime_error("the SMTP test server did not start listening: " +
                                     ReadBytes(folder_ / "server.log"));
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

    // The bearer sign-ins so far, "MECHANISM USER ok|refused" each.
    std::vector<std::string> SignIns() const {
        std::ifstream in(folder_ / "auth.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

  private:
    testing::TempFolder folder_;  // the sink writes each mail into it
    ListeningSocket listening_;
    uint16_t port_ = 0;
    ServerProcess process_{SIGINT};  // stopped before the folder goes
};

}  // namespace quendal::testing
