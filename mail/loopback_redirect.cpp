#include "mail/loopback_redirect.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "mail/loopback_socket.h"
#include "mail/oauth.h"

namespace quendal {
namespace {

constexpr size_t kRequestLimit = 16384;
constexpr size_t kConnectionLimit = 16;
constexpr std::chrono::seconds kRequestTime{5};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes once, from left to right: "a%3Db+c" gives "a=b c" and "%2541" gives "%41", not "A". A
// '%' without two hex digits after it is copied as it stands.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

using loopback::Socket;

// `words` goes into the HTML unescaped, so callers pass fixed text, never anything from the
// request. The length is counted in bytes, as Content-Length needs for UTF-8. Closing the socket
// is left to the caller.
void Answer(Socket fd, const char* status, const std::string& words) {
    const std::string body =
        "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>quendal</title>"
        "</head><body><p>" +
        words + "</p></body></html>\n";
    std::string reply = std::string("HTTP/1.1 ") + status +
                        "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                        "Connection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
    loopback::SendAll(fd, reply);
}

struct Client {
    Socket fd;
    std::string request;
    std::chrono::steady_clock::time_point closeAt;
};

// Answers one whole request; the code when it is this sign-in's redirect. Anyone on this machine
// can reach the port, so a request that is not the redirect is answered and the wait goes on: only
// the provider's answer with our state ends it.
std::optional<std::string> Take(Socket fd, const std::string& request, const std::string& state,
                                const std::string& provider) {
    // "GET /?code=...&state=... HTTP/1.1"
    const std::string line = request.substr(0, request.find_first_of("\r\n"));
    const size_t space = line.find(' ');
    const std::string method = line.substr(0, space);
    const std::string target = space == std::string::npos
                                   ? std::string()
                                   : line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    if (method != "GET" || (target != "/" && target.rfind("/?", 0) != 0)) {
        // The browser's favicon, a probe.
        Answer(fd, "404 Not Found", "quendal");
        return std::nullopt;
    }
    if (QueryValue(target, "state") != state) {
        Answer(fd, "400 Bad Request",
               "このサインインは無効です。quendalでもう一度送信してください。");
        return std::nullopt;
    }
    if (std::optional<std::string> error = QueryValue(target, "error")) {
        Answer(fd, "200 OK",
               "サインインできませんでした。quendalに戻って、表示された内容を確認して"
               "ください。");
        std::string detail = *error;
        if (auto description = QueryValue(target, "error_description")) {
            detail += ": " + *description;
        }
        loopback::Close(fd);
        throw MailException(OAuthErrorKind(*error), provider, {}, detail);
    }
    std::optional<std::string> code = QueryValue(target, "code");
    if (!code || code->empty()) {
        Answer(fd, "400 Bad Request", "サインインの応答に認可コードがありません。");
        return std::nullopt;
    }
    Answer(fd, "200 OK",
           "サインインしました。quendalに戻ってください。このページは閉じてかまいません。");
    return code;
}

}  // namespace

// Splits at '&' and '=' before decoding, so an encoded separator stays inside its value:
// "/?code=a%26b&state=x" gives "a&b" for "code". The first matching key wins. A key without '='
// gives an empty string, which differs from nothing at all.
std::optional<std::string> QueryValue(std::string_view target, std::string_view key) {
    size_t question = target.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        size_t eq = pair.find('=');
        if (PercentDecoded(pair.substr(0, eq)) == key) {
            return eq == std::string_view::npos ? std::string()
                                                : PercentDecoded(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

LoopbackRedirect::LoopbackRedirect(uint16_t fixedPort) : port_(fixedPort) {
    std::string reason;
    fd_ = loopback::Listen(port_, reason);
    if (fd_ == loopback::kNoSocket) {
        throw MailException(MailFailure::ProviderFailed, "127.0.0.1", {},
                            "loopback listener" +
                                (fixedPort != 0 ? " at port " + std::to_string(fixedPort) : "") +
                                ": " + reason);
    }
}

LoopbackRedirect::~LoopbackRedirect() { loopback::Close(fd_); }

std::string LoopbackRedirect::RedirectUri() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string LoopbackRedirect::WaitForCode(const std::string& state,
                                          std::chrono::steady_clock::time_point until,
                                          const MailCancel* cancel, const std::string& provider) {
    using Clock = std::chrono::steady_clock;
    std::deque<Client> clients;  // oldest first
    struct Closer {
        std::deque<Client>& clients;
        ~Closer() {
            for (const Client& c : clients) loopback::Close(c.fd);
        }
    } closer{clients};
    const int cancelFd = cancel != nullptr ? cancel->WaitHandle() : -1;
    std::vector<Socket> sockets;
    std::vector<bool> ready;
    for (;;) {
        if (cancel != nullptr && cancel->IsCancelled()) {
            throw MailException(MailFailure::Cancelled, provider);
        }
        const Clock::time_point now = Clock::now();
        if (now >= until) throw MailException(MailFailure::SignInTimedOut, provider);
        // A connection gets a few seconds for its whole request, however slowly it sends.
        Clock::time_point wake = until;
        for (Client& c : clients) {
            if (c.closeAt <= now) {
                loopback::Close(c.fd);
                c.fd = loopback::kNoSocket;
            } else {
                wake = std::min(wake, c.closeAt);
            }
        }
        std::erase_if(clients, [](const Client& c) { return c.fd == loopback::kNoSocket; });
        sockets.assign(1, fd_);
        for (const Client& c : clients) sockets.push_back(c.fd);
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
        wait = std::min<long long>(wait, 1000);
        // A cancel without a wait handle is asked often instead.
        if (cancel != nullptr && cancelFd < 0) wait = std::min<long long>(wait, 50);
        std::string reason;
        if (!loopback::WaitReadable(sockets, cancelFd, static_cast<int>(wait), ready, reason)) {
            throw MailException(MailFailure::ProviderFailed, provider, {}, reason);
        }
        // Those already connected are read before new ones can push them out.
        for (size_t i = 1; i < ready.size(); ++i) {
            if (!ready[i]) continue;
            Client& client = clients[i - 1];
            const loopback::Received got = loopback::Receive(client.fd, client.request);
            if (got == loopback::Received::Later) continue;
            const bool whole = client.request.find("\r\n\r\n") != std::string::npos ||
                               client.request.find("\n\n") != std::string::npos;
            if (!whole && got == loopback::Received::Data && client.request.size() < kRequestLimit)
                continue;
            const Socket fd = client.fd;
            client.fd = loopback::kNoSocket;
            if (!whole) {  // closed half-way or too long: no request
                loopback::Close(fd);
                continue;
            }
            std::optional<std::string> code = Take(fd, client.request, state, provider);
            loopback::Close(fd);
            if (code) return *code;
        }
        std::erase_if(clients, [](const Client& c) { return c.fd == loopback::kNoSocket; });
        if (ready[0]) {
            // Everything waiting is taken, so that a flood cannot fill the system's queue; when
            // the list is full the oldest goes, so the browser's connection always gets in.
            for (Socket fd; (fd = loopback::Accept(fd_)) != loopback::kNoSocket;) {
                if (clients.size() == kConnectionLimit) {
                    loopback::Close(clients.front().fd);
                    clients.pop_front();
                }
                clients.push_back({fd, {}, Clock::now() + kRequestTime});
            }
        }
    }
}

}  // namespace quendal
