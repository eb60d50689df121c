// Any byte stream as a server's replies: the client delivers cleanly or throws MailException,
// and never waits past its time-out.
//
// A loopback listener made once per process; for each input a server thread accepts the one
// connection, sends the input in segments (split at each 0xFF byte, which CP932 never uses;
// after a segment that ends a line it gives the client a moment to answer), then closes its
// side and reads until the client has gone. Everything the client sent is kept and checked against
// the exchange it must have made.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mail/mail_request.h"
#include "tests/support/server_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kClientTimeout = 200ms;
// Generous for a loaded machine; the point is that no wait is unbounded.
constexpr auto kLongestDelivery = 3s;
constexpr size_t kMostSegments = 16;
constexpr int kAnswerWaitMs = 1;

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "smtp_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

quendal::MailRequest Request(const std::string& server) {
    quendal::MailRequest request;
    request.from = "author@example.jp";
    request.to = "submit@example.jp";
    request.subject = "subject";
    request.body = "line one\r\n.dot line\r\n";
    request.account.server = server;
    request.deadline = kClientTimeout;
    return request;
}

// The mail data as it must arrive, dot-stuffed, up to its end mark.
constexpr std::string_view kDataTail =
    "Subject: subject \r\n\r\nline one\r\n..dot line\r\n\r\n.\r\n";

const quendal::testing::ListeningSocket& TheListener() {
    static const quendal::testing::ListeningSocket listener;
    return listener;
}

// The lowest free descriptor: it moves up when a run leaves a socket open.
int LowestFreeFd() {
    int fd = dup(0);
    if (fd >= 0) close(fd);
    return fd;
}

struct ServerRun {
    std::string received;
    bool connected = false;
    // The client's side ended with an orderly close. After a reset (the client closed with our
    // bytes unread) the kernel may drop what it had received, so `received` may lack a tail.
    bool cleanEnd = false;
    bool reset = false;

    // Takes what the client has sent; waits up to `waitMs` for the first byte. False once the
    // client has closed or reset the connection.
    bool Drain(int client, int waitMs) {
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) return true;
        for (;;) {
            char buffer[4096];
            ssize_t n = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                received.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) {
                cleanEnd = !reset;
                return false;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
            reset = true;
            return false;
        }
    }

    void Serve(const std::vector<std::string_view>& segments) {
        pollfd p{TheListener().fd(), POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) return;
        int client = accept4(TheListener().fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        connected = true;
        int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval sendLimit{1, 0};
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        bool open = true;
        for (size_t i = 0; open && i < segments.size(); ++i) {
            std::string_view s = segments[i];
            while (!s.empty()) {
                ssize_t n = send(client, s.data(), s.size(), MSG_NOSIGNAL);
                if (n <= 0) {
                    reset = true;
                    open = false;
                    break;
                }
                s.remove_prefix(static_cast<size_t>(n));
            }
            // Only a segment that ends a line can draw an answer; for any other there is
            // nothing to wait for.
            const bool endsLine = !segments[i].empty() && segments[i].back() == '\n';
            if (open && i + 1 < segments.size()) open = Drain(client, endsLine ? kAnswerWaitMs : 0);
        }
        shutdown(client, SHUT_WR);
        // The client closes when its delivery ends; the wait bound only guards against a hang.
        const auto giveUp = Clock::now() + kLongestDelivery + 2s;
        while (Clock::now() < giveUp && Drain(client, 100)) {
        }
        close(client);
    }
};

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// What a plain route can meet; certificates, settings and a missing module cannot come up.
bool KnownFailure(quendal::MailFailure kind) {
    using quendal::MailFailure;
    switch (kind) {
        case MailFailure::ConnectionLost:
        case MailFailure::Timeout:
        case MailFailure::Refused:
        case MailFailure::SignInRequired:
        case MailFailure::TlsRequired:
            return true;
        default:
            return false;
    }
}

bool Clean(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> segments;
    std::string_view rest = input;
    while (segments.size() + 1 < kMostSegments) {
        size_t cut = rest.find('\xff');
        if (cut == std::string_view::npos) break;
        segments.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    segments.push_back(rest);

    const std::string server = "127.0.0.1:" + std::to_string(TheListener().port());
    const int freeFdBefore = LowestFreeFd();
    ServerRun run;
    std::thread serverThread([&] { run.Serve(segments); });

    bool delivered = false;
    std::string failure;
    const auto start = Clock::now();
    try {
        Request(server).Send();
        delivered = true;
    } catch (const quendal::MailException& e) {
        failure = e.what();
        if (!KnownFailure(e.kind())) Fail("unexpected failure:", failure);
        if (!Clean(e.reply()) || !Clean(e.detail())) Fail("server text not cleaned:", failure);
    } catch (...) {
        Fail("an exception other than MailException");
    }
    const auto took = Clock::now() - start;
    serverThread.join();

    if (took > kLongestDelivery) Fail("the delivery outlasted every time-out");
    if (!run.connected) Fail("the client never connected");
    if (LowestFreeFd() != freeFdBefore) Fail("a socket was left open");

    // The greeting is always EHLO; a mail counts as delivered only after a go-ahead, and
    // then the whole data went out.
    std::string_view sent = run.received;
    if (!sent.empty() && !StartsWith(sent, "EHLO [127.0.0.1]\r\n")) {
        Fail("the client did not begin with EHLO:", run.received);
    }
    if (delivered) {
        std::string stream;
        for (std::string_view segment : segments) stream.append(segment);
        if (stream.find("354") == std::string::npos) Fail("delivered without a go-ahead");
        if (run.cleanEnd && sent.find(kDataTail) == std::string_view::npos) {
            Fail("delivered an incomplete mail:", run.received);
        }
    }
    return 0;
}
