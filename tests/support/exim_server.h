// A second real mail server: Debian's exim4 with a private configuration in a temporary
// folder, listening on loopback with a STARTTLS port and a TLS port, sign-in required (PLAIN on
// the STARTTLS port, LOGIN on the TLS port). Delivered mails go to one file.
//
// Exim drops its privileges for a configuration of its own (-C) and then runs as Debian-exim,
// so the folders it writes are open to it. It can only be started as root; Available() says
// why not otherwise.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/server_process.h"
#include "tests/support/temp_folder.h"

namespace quendal::testing {

class EximServer {
  public:
    static constexpr const char* kProgram = "/usr/sbin/exim4";
    static constexpr const char* kUser = "taro";
    static constexpr const char* kPassword = "s3cret pass";

    EximServer(const std::string& certificate, const std::string& key) {
        if (geteuid() != 0) {
            problem_ = "exim4 starts only as root (the tests run as root in CI)";
            return;
        }
        if (access(kProgram, X_OK) != 0) {
            problem_ = std::string(kProgram) + " is not installed (exim4-daemon-light)";
            return;
        }
        const std::string dir = folder_.path();
        chmod(dir.c_str(), 0755);
        for (const char* sub : {"spool", "log", "mail"}) {
            const std::string path = folder_ / sub;
            mkdir(path.c_str(), 0777);
            chmod(path.c_str(), 0777);
        }
        std::filesystem::copy_file(certificate, folder_ / "server.pem");
        std::filesystem::copy_file(key, folder_ / "server.key");
        chmod((folder_ / "server.key").c_str(), 0644);
        // Exim binds its ports itself, so a port free when chosen may be taken by another test
        // before exim binds it; exim then ends, and another pair is tried.
        for (int attempt = 0; attempt < 5; ++attempt) {
            startTlsPort_ = FreeLoopbackPort();
            tlsPort_ = FreeLoopbackPort();
            WriteBytes(folder_ / "exim.conf", Configuration(dir));
            if (!process_.Start({kProgram, "-C", folder_ / "exim.conf", "-bdf"}, {},
                                folder_ / "log/stderr")) {
                problem_ = "cannot start exim4";
                return;
            }
            if (process_.WaitUntilListening({startTlsPort_, tlsPort_})) {
                problem_.clear();
                return;
            }
            process_.Stop();
            problem_ = "exim4 did not start: " + ReadBytes(folder_ / "log/paniclog") +
                       ReadBytes(folder_ / "log/mainlog");
        }
    }

    EximServer(const EximServer&) = delete;
    EximServer& operator=(const EximServer&) = delete;

    // Empty when the server runs; else why it does not (for GTEST_SKIP).
    const std::string& problem() const { return problem_; }
    std::string startTlsServer() const { return "localhost:" + std::to_string(startTlsPort_); }
    std::string tlsServer() const { return "localhost:" + std::to_string(tlsPort_); }

    // exim's main log: who signed in how ("A=plain:taro").
    std::string Log() const { return ReadBytes(folder_ / "log/mainlog"); }

    // Every mail delivered so far, as exim stored them (LF line ends), waiting up to `wait`
    // for the file to grow to `atLeast` mails.
    std::string Delivered(size_t atLeast = 1,
                          std::chrono::milliseconds wait = std::chrono::seconds(10)) const {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            std::string bytes = ReadBytes(folder_ / "mail/received");
            // Each mail begins with the Received line exim puts in front.
            size_t count = bytes.rfind("Received: ", 0) == 0 ? 1 : 0;
            for (size_t at = bytes.find("\nReceived: "); at != std::string::npos;
                 at = bytes.find("\nReceived: ", at + 1)) {
                ++count;
            }
            if (count >= atLeast || std::chrono::steady_clock::now() > until) return bytes;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

  private:
    std::string Configuration(const std::string& dir) const {
        const std::string p1 = std::to_string(startTlsPort_), p2 = std::to_string(tlsPort_);
        return "primary_hostname = localhost\n"
               "spool_directory = " +
               dir +
               "/spool\n"
               "log_file_path = " +
               dir +
               "/log/%slog\n"
               "pid_file_path = " +
               dir +
               "/exim.pid\n"
               "daemon_smtp_ports = " +
               p1 + " : " + p2 +
               "\n"
               "tls_on_connect_ports = " +
               p2 +
               "\n"
               "local_interfaces = <; 127.0.0.1." +
               p1 + " ; 127.0.0.1." + p2 +
               "\n"
               "tls_certificate = " +
               dir +
               "/server.pem\n"
               "tls_privatekey = " +
               dir +
               "/server.key\n"
               "tls_advertise_hosts = *\n"
               "auth_advertise_hosts = ${if eq{$tls_in_cipher}{}{}{*}}\n"
               "host_lookup =\n"
               "rfc1413_hosts =\n"
               "keep_environment =\n"
               "acl_smtp_mail = acl_check_mail\n"
               "acl_smtp_rcpt = acl_check_rcpt\n"
               "begin acl\n"
               "acl_check_mail:\n"
               "  deny message = 530 5.7.0 Authentication required\n"
               "       !authenticated = *\n"
               "  accept\n"
               "acl_check_rcpt:\n"
               "  accept\n"
               "begin routers\n"
               "all:\n"
               "  driver = accept\n"
               "  transport = store\n"
               "begin transports\n"
               "store:\n"
               "  driver = appendfile\n"
               "  file = " +
               dir +
               "/mail/received\n"
               "  user = Debian-exim\n"
               "  delivery_date_add = false\n"
               "  envelope_to_add = false\n"
               "  return_path_add = false\n"
               "  message_prefix =\n"
               "  message_suffix =\n"
               "  check_string =\n"
               "  escape_string =\n"
               "begin authenticators\n"
               "plain:\n"
               "  driver = plaintext\n"
               "  public_name = PLAIN\n"
               "  server_advertise_condition = ${if eq{$received_port}{" +
               p1 +
               "}}\n"
               "  server_prompts = :\n"
               "  server_condition = ${if and {{eq{$auth2}{" +
               std::string(kUser) + "}}{eq{$auth3}{" + kPassword +
               "}}}}\n"
               "  server_set_id = $auth2\n"
               "login:\n"
               "  driver = plaintext\n"
               "  public_name = LOGIN\n"
               "  server_advertise_condition = ${if eq{$received_port}{" +
               p2 +
               "}}\n"
               "  server_prompts = Username:: : Password::\n"
               "  server_condition = ${if and {{eq{$auth1}{" +
               std::string(kUser) + "}}{eq{$auth2}{" + kPassword +
               "}}}}\n"
               "  server_set_id = $auth1\n";
    }

    TempFolder folder_;
    uint16_t startTlsPort_ = 0;
    uint16_t tlsPort_ = 0;
    ServerProcess process_{SIGTERM};  // stopped before the folder goes
    std::string problem_;
};

}  // namespace quendal::testing
