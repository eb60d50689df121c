// Any bytes as a request some local program sends to the sign-in's loopback redirect.
//
// One listener for the whole run. For each input a first connection sends the input and
// closes its side, a second sends the browser's good redirect; the wait then ends, well before
// its time-out: with the input's code when the input is a redirect with this sign-in's state,
// with the sign-in refused when it is one with this state and an error, and otherwise with the
// good redirect's code, or a refusal for a redirect of another state or without a code.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "mail/loopback_redirect.h"
#include "mail/mail_request.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kState = "fuzz-state";
constexpr const char* kGoodRequest =
    "GET /?state=fuzz-state&code=good-code HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
constexpr auto kPatience = 5s;

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "loopback_redirect_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

int Connect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // From another loopback address each time: the redirect closes first, so each connection
    // leaves its ports in TIME_WAIT, and from one address the run would use them all up.
    static uint32_t next = 0;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl((127u << 24) | (1u + next++ % 0xFFFFFEu));
    if (fd >= 0) (void)bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0) Fail("no socket:", std::strerror(errno));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    // libFuzzer's timer may interrupt the wait; the connection goes on all the same.
    int error = errno;
    if (error == EINTR) {
        pollfd wait{fd, POLLOUT, 0};
        while (poll(&wait, 1, 5000) < 0 && errno == EINTR) {
        }
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error == 0 && (wait.revents & POLLOUT)) return fd;
    }
    Fail("cannot connect to the redirect:", std::strerror(error));
}

void Send(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;  // the redirect may close on a request it has read enough of
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

// The request line's target when the input is a GET of the redirect's path, else nothing.
std::optional<std::string> RedirectTarget(std::string_view request) {
    const size_t end = request.find_first_of("\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = request.substr(0, end);
    if (line.substr(0, 6) != "GET /?") return std::nullopt;
    const std::string_view target = line.substr(4, line.find(' ', 4) - 4);
    return std::string(target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quendal::LoopbackRedirect redirect;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const int first = Connect(redirect.port());
    Send(first, input);
    shutdown(first, SHUT_WR);
    const int second = Connect(redirect.port());
    Send(second, kGoodRequest);

    const auto start = std::chrono::steady_clock::now();
    std::string code;
    std::optional<quendal::MailFailure> failure;
    try {
        code = redirect.WaitForCode(kState, start + kPatience, nullptr, "provider.example");
    } catch (const quendal::MailException& e) {
        failure = e.kind();
    }
    close(first);
    close(second);
    if (std::chrono::steady_clock::now() - start >= kPatience) Fail("the wait ran to its end");
    if (failure == quendal::MailFailure::SignInTimedOut) Fail("timed out");

    // Only a whole request (its header ended) can be the redirect.
    const bool whole = input.find("\r\n\r\n") != std::string_view::npos ||
                       input.find("\n\n") != std::string_view::npos;
    const std::optional<std::string> target = whole ? RedirectTarget(input) : std::nullopt;
    const std::optional<std::string> state =
        target ? quendal::QueryValue(*target, "state") : std::nullopt;
    if (!state) {
        if (failure || code != "good-code") Fail("a request that is no redirect was taken");
        return 0;
    }
    if (*state == kState && quendal::QueryValue(*target, "error")) {
        if (!failure) Fail("a refused sign-in gave a code");
        return 0;
    }
    const std::optional<std::string> given = quendal::QueryValue(*target, "code");
    if (*state != kState || !given || given->empty()) {
        // Another sign-in's answer, or one without a code: refused, or passed over.
        if (failure ? *failure != quendal::MailFailure::StateMismatch &&
                          *failure != quendal::MailFailure::ProviderFailed
                    : code != "good-code")
            Fail("a redirect that is not this sign-in's gave a code");
        return 0;
    }
    if (failure || code != *given) Fail("the redirect's code was not the one given");
    return 0;
}
