// A loopback SMTP server on a thread that records every byte it receives and answers each
// step as scripted: split replies, multi-line replies, refusals, early closes, silence.
#pragma once

#include "tests/support/built_smtp_module.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quendal::testing {

// The steps the server answers: the greeting, each command by its first four letters ("EHLO",
// "STAR" for STARTTLS, "AUTH", ...), and the end of the mail data.
inline const char* const kGreeting = "GREETING";
inline const char* const kEndOfData = "END";

struct SmtpScript {
    // Each reply is a list of pieces sent as separate segments, a short pause between.
    std::map<std::string, std::vector<std::string>> replies{{kGreeting, {"220 scripted ready\r\n"}},
                                                            {"EHLO", {"250 hello\r\n"}},
                                                            {"HELO", {"250 hello\r\n"}},
                                                            {"NOOP", {"250 ok\r\n"}},
                                                            {"MAIL", {"250 sender ok\r\n"}},
                                                            {"RCPT", {"250 recipient ok\r\n"}},
                                                            {"DATA", {"354 go ahead\r\n"}},
                                                            {kEndOfData, {"250 queued\r\n"}},
                                                            {"QUIT", {"221 bye\r\n"}}};
    std::string closeAt;     // close the connection instead of answering this step
    std::string closeAfter;  // answer this step, then close the connection
    std::string silentAt;    // from this step on, read and record but never answer
    std::string stallAt;     // after answering this step, stop reading altogether
    // The pause between the pieces of a reply: one byte a second makes a trickling server.
    std::chrono::milliseconds pieceDelay{15};
};

// `text` as pieces of one byte each, for a server that trickles.
inline std::vector<std::string> BytePieces(const std::string& text) {
    std::vector<std::string> pieces;
    for (char c : text) pieces.emplace_back(1, c);
    return pieces;
}

class ScriptedSmtpServer {
  public:
    using Script = SmtpScript;

    // An IPv4 server listens on `v4Address` (host order) and `port`, 0 for a free one.
    explicit ScriptedSmtpServer(Script script = {}, int family = AF_INET,
                                uint32_t v4Address = INADDR_LOOPBACK, uint16_t port = 0)
        : script_(std::move(script)), family_(family) {
        listener_ = socket(family_, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::runtime_error("socket");
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_storage address{};
        socklen_t length;
        if (family_ == AF_INET6) {
            auto* a6 = reinterpret_cast<sockaddr_in6*>(&address);
            a6->sin6_family = AF_INET6;
            a6->sin6_addr = in6addr_loopback;
            length = sizeof *a6;
        } else {
            auto* a4 = reinterpret_cast<sockaddr_in*>(&address);
            a4->sin_family = AF_INET;
            a4->sin_addr.s_addr = htonl(v4Address);
            a4->sin_port = htons(port);
            length = sizeof *a4;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &a4->sin_addr, text, sizeof text);
            host_ = text;
        }
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(listener_);
            throw std::runtime_error("bind");
        }
        port_ = ntohs(family_ == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        thread_ = std::thread([this] { Run(); });
    }

    ~ScriptedSmtpServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }

    uint16_t port() const { return port_; }
    std::string server() const {
        return (family_ == AF_INET6 ? "[::1]" : host_) + ":" + std::to_string(port_);
    }

    // Every byte received, once the client has gone (or, for a stalled server, at once).
    std::string Transcript() {
        finishing_ = true;
        if (!script_.stallAt.empty()) stop_ = true;
        if (thread_.joinable()) thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        return transcript_;
    }
    int connections() const { return connections_; }

  private:
    void Run() {
        int client = -1;
        while (!stop_ && client < 0) {
            // Once the client is done, a connection it made is already queued, or none came.
            const bool last = finishing_;
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, last ? 0 : 20) > 0) {
                client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            } else if (last) {
                break;
            }
        }
        if (client < 0) return;
        ++connections_;
        int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Serve(client);
        close(client);
    }

    // False when the connection is to end here.
    bool Answer(int client, const std::string& step) {
        if (step == script_.closeAt) return false;
        if (step == script_.silentAt) silent_ = true;
        if (silent_) return true;
        auto it = script_.replies.find(step);
        std::vector<std::string> pieces =
            it != script_.replies.end() ? it->second : std::vector<std::string>{"500 what?\r\n"};
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(script_.pieceDelay);
            if (stop_ || finishing_) return false;
            if (send(client, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL) < 0) return false;
        }
        std::string whole;
        for (const auto& piece : pieces) whole += piece;
        if (step == "DATA" && whole.rfind("354", 0) == 0) inData_ = true;
        if (step == script_.stallAt) stalled_ = true;
        return step != script_.closeAfter;
    }

    void Serve(int client) {
        if (!Answer(client, kGreeting)) return;
        std::string pending;
        while (!stop_) {
            if (stalled_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[65536];
            ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                transcript_.append(buffer, static_cast<size_t>(n));
            }
            pending.append(buffer, static_cast<size_t>(n));
            if (!Process(client, pending)) return;
        }
    }

    bool Process(int client, std::string& pending) {
        for (;;) {
            if (stalled_) return true;
            if (inData_) {
                // The data ends at a line holding only a full stop; the data itself begins
                // at a line start, so look for it there too.
                size_t end = pending.rfind(".\r\n", 0) == 0 ? 0 : pending.find("\r\n.\r\n");
                if (end == std::string::npos) return true;
                pending.erase(0, end == 0 ? 3 : end + 5);
                inData_ = false;
                if (!Answer(client, kEndOfData)) return false;
                continue;
            }
            size_t lf = pending.find("\r\n");
            if (lf == std::string::npos) return true;
            std::string verb = pending.substr(0, std::min<size_t>(lf, 4));
            for (char& c : verb) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            pending.erase(0, lf + 2);
            if (!Answer(client, verb)) return false;
        }
    }

    Script script_;
    int family_;
    std::string host_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finishing_{false};
    std::atomic<int> connections_{0};
    bool silent_ = false;
    bool stalled_ = false;
    bool inData_ = false;
    std::mutex mutex_;
    std::string transcript_;
};

// A server on port 465 of a loopback address of its own (127.0.9.x), for what depends on the
// TLS port; nullptr where no such address is free or the port is not for this user to take.
inline std::unique_ptr<ScriptedSmtpServer> ScriptedServerOnTlsPort(const SmtpScript& script) {
    for (unsigned tries = 0; tries < 50; ++tries) {
        const unsigned last = 2 + (static_cast<unsigned>(getpid()) + tries * 37) % 250;
        try {
            return std::make_unique<ScriptedSmtpServer>(script, AF_INET, 0x7f000900u | last,
                                                        uint16_t{465});
        } catch (const std::runtime_error&) {
        }
    }
    return nullptr;
}

}  // namespace quendal::testing
