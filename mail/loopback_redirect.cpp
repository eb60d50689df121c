/*
 * Serves just enough HTTP on a loopback port to catch one browser redirect. The constructor opens
 * the listener and learns its port, from which RedirectUri builds the address to register with the
 * sign-in. WaitForCode then runs a single-threaded loop over the listener and its open
 * connections, gathers each request up to its blank line, and reads the target's query through
 * QueryValue. It ends by returning the code or by throwing. The listener stays open until the
 * object is destroyed, so the object must outlive the wait.
 */
#include "mail/loopback_redirect.h"

#include <algorithm>
#include <vector>

#include "mail/loopback_socket.h"
#include "mail/oauth.h"

namespace quendal {
namespace {

// Tested after each read, so a request may pass it by one read. A request that has its blank line
// by then is still taken.
constexpr size_t kRequestLimit = 16384;
constexpr size_t kConnectionLimit = 16;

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

// An `fd` of kNoSocket marks a connection that WaitForCode has finished with and will drop at the
// end of the round.
struct Client {
    Socket fd;
    std::string request;
};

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

LoopbackRedirect::LoopbackRedirect() {
    std::string reason;
    fd_ = loopback::Listen(port_, reason);
    // Listen has already closed its own socket on failure, which matters because the destructor
    // does not run after a throwing constructor.
    if (fd_ == loopback::kNoSocket) {
        throw MailException(MailFailure::ProviderFailed, "127.0.0.1", {},
                            "loopback listener: " + reason);
    }
}

LoopbackRedirect::~LoopbackRedirect() { loopback::Close(fd_); }

std::string LoopbackRedirect::RedirectUri() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string LoopbackRedirect::WaitForCode(const std::string& state,
                                          std::chrono::steady_clock::time_point until,
                                          const MailCancel* cancel, const std::string& provider) {
    std::vector<Client> clients;
    // Closes the remaining connections on every return and throw. It is declared after `clients`,
    // so it runs while the vector still exists.
    struct Closer {
        std::vector<Client>& clients;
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
        // The cast drops fractions, so less than a millisecond left counts as timed out instead of
        // looping on zero-length waits.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw MailException(MailFailure::SignInTimedOut, provider);
        // Rebuilt each round: index 0 is the listener and client k sits at k + 1, an order the
        // reads below rely on.
        sockets.assign(1, fd_);
        for (const Client& c : clients) sockets.push_back(c.fd);
        // With 90000 ms left the wait is 1000, or 50 for a cancel without a handle; with 30 left
        // it is 30. The minimum is taken before the cast, so a distant deadline cannot overflow
        // the int.
        int wait = static_cast<int>(std::min<long long>(left.count(), 1000));
        // A cancel without a wait handle is asked often instead.
        if (cancel != nullptr && cancelFd < 0) wait = std::min(wait, 50);
        std::string reason;
        if (!loopback::WaitReadable(sockets, cancelFd, wait, ready, reason)) {
            throw MailException(MailFailure::ProviderFailed, provider, {}, reason);
        }
        if (ready[0]) {
            const Socket fd = loopback::Accept(fd_);
            // A connection over the limit is still accepted and then closed; left in the queue it
            // would keep the listener readable and the loop spinning.
            if (fd != loopback::kNoSocket && clients.size() < kConnectionLimit) {
                clients.push_back({fd, {}});
            } else {
                loopback::Close(fd);
            }
        }
        // Bounded by `ready`, not `clients`: a connection accepted just above has no entry yet and
        // is read in the next round.
        for (size_t i = 1; i < ready.size(); ++i) {
            if (!ready[i]) continue;
            Client& client = clients[i - 1];
            const loopback::Received got = loopback::Receive(client.fd, client.request);
            if (got == loopback::Received::Later) continue;
            const bool whole = client.request.find("\r\n\r\n") != std::string::npos ||
                               client.request.find("\n\n") != std::string::npos;
            if (!whole && got == loopback::Received::Data && client.request.size() < kRequestLimit)
                continue;
            if (!whole) {
                // With the text gone the method is empty, so the test below rejects it and the
                // socket is closed without an answer. A cut-off request line can thus never pass
                // for the redirect.
                client.request.clear();  // closed half-way or too long: no request
            }
            // "GET /?code=...&state=... HTTP/1.1"
            const std::string line = client.request.substr(0, client.request.find_first_of("\r\n"));
            // For "GET /?code=c1&state=s1 HTTP/1.1" the spaces are at 3 and 22, so the target is
            // the 18 characters between them. Without a second space the length is huge and substr
            // stops at the end of the line.
            const size_t space = line.find(' ');
            const std::string method = line.substr(0, space);
            const std::string target =
                space == std::string::npos
                    ? std::string()
                    : line.substr(space + 1, line.find(' ', space + 1) - space - 1);
            const Socket fd = client.fd;
            // From here `fd` belongs to this pass, and each branch below closes it once. Clearing
            // the client's copy keeps Closer from closing it again.
            client.fd = loopback::kNoSocket;
            std::optional<std::string> gotState = QueryValue(target, "state");
            if (method != "GET" || target.substr(0, 1) != "/" || target.substr(0, 2) == "//" ||
                target.rfind("/?", 0) != 0 || !gotState) {
                // Not the redirect: the browser's favicon, a probe.
                if (whole) Answer(fd, "404 Not Found", "quendal");
                loopback::Close(fd);
                continue;
            }
            // Compared before `error` or `code` is read, so an answer to another sign-in can
            // supply neither. A missing state was only passed over above; a different one ends the
            // wait.
            if (*gotState != state) {
                Answer(fd, "400 Bad Request",
                       "このサインインは無効です。quendalでもう一度送信してください。");
                loopback::Close(fd);
                throw MailException(MailFailure::StateMismatch, provider);
            }
            if (std::optional<std::string> error = QueryValue(target, "error")) {
                Answer(fd, "200 OK",
                       "サインインできませんでした。quendalに戻って、表示された内容を確認して"
                       "ください。");
                loopback::Close(fd);
                std::string detail = *error;
                // "error=access_denied&error_description=Not+now" becomes the detail
                // "access_denied: Not now".
                if (auto description = QueryValue(target, "error_description")) {
                    detail += ": " + *description;
                }
                throw MailException(OAuthErrorKind(*error), provider, {}, detail);
            }
            std::optional<std::string> code = QueryValue(target, "code");
            if (!code || code->empty()) {
                Answer(fd, "400 Bad Request", "サインインの応答に認可コードがありません。");
                loopback::Close(fd);
                throw MailException(MailFailure::ProviderFailed, provider, {}, "no code");
            }
            Answer(fd, "200 OK",
                   "サインインしました。quendalに戻ってください。このページは閉じてかまいません。");
            loopback::Close(fd);
            return *code;
        }
        // Done after the loop, because erasing inside it would shift the clients away from their
        // `ready` indices.
        clients.erase(std::remove_if(clients.begin(), clients.end(),
                                     [](const Client& c) { return c.fd == loopback::kNoSocket; }),
                      clients.end());
    }
}

}  // namespace quendal
