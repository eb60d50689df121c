#include "mail/loopback_redirect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "mail/oauth.h"

namespace quendal {
namespace {

constexpr size_t kRequestLimit = 16384;
constexpr size_t kConnectionLimit = 16;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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

void SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void Answer(int fd, const char* status, const std::string& words) {
    const std::string body =
        "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>quendal</title>"
        "</head><body><p>" +
        words + "</p></body></html>\n";
    std::string reply = std::string("HTTP/1.1 ") + status +
                        "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                        "Connection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
    SendAll(fd, reply);
}

struct Client {
    int fd;
    std::string request;
};

}  // namespace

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
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // the system's choice
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const std::string reason = std::string("loopback listener: ") + std::strerror(errno);
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        throw MailException(MailFailure::ProviderFailed, "127.0.0.1", {}, reason);
    }
    port_ = ntohs(address.sin_port);
}

LoopbackRedirect::~LoopbackRedirect() {
    if (fd_ >= 0) close(fd_);
}

std::string LoopbackRedirect::RedirectUri() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string LoopbackRedirect::WaitForCode(const std::string& state,
                                          std::chrono::steady_clock::time_point until,
                                          const MailCancel* cancel, const std::string& provider) {
    std::vector<Client> clients;
    struct Closer {
        std::vector<Client>& clients;
        ~Closer() {
            for (const Client& c : clients) close(c.fd);
        }
    } closer{clients};
    const int cancelFd = cancel != nullptr ? cancel->WaitHandle() : -1;
    for (;;) {
        if (cancel != nullptr && cancel->IsCancelled()) {
            throw MailException(MailFailure::Cancelled, provider);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw MailException(MailFailure::SignInTimedOut, provider);
        std::vector<pollfd> fds = {{fd_, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
        int wait = static_cast<int>(std::min<long long>(left.count(), 1000));
        if (cancel != nullptr && cancelFd < 0) wait = std::min(wait, 50);
        if (poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) {
            throw MailException(MailFailure::ProviderFailed, provider, {}, std::strerror(errno));
        }
        if (fds[0].revents & POLLIN) {
            int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0 && clients.size() < kConnectionLimit) {
                clients.push_back({fd, {}});
            } else if (fd >= 0) {
                close(fd);
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            Client& client = clients[i - 2];
            char buffer[4096];
            ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n > 0) client.request.append(buffer, static_cast<size_t>(n));
            const bool whole = client.request.find("\r\n\r\n") != std::string::npos ||
                               client.request.find("\n\n") != std::string::npos;
            if (!whole && n > 0 && client.request.size() < kRequestLimit) continue;
            if (!whole) {
                client.request.clear();  // closed half-way or too long: no request
            }
            // "GET /?code=...&state=... HTTP/1.1"
            const std::string line = client.request.substr(0, client.request.find_first_of("\r\n"));
            const size_t space = line.find(' ');
            const std::string method = line.substr(0, space);
            const std::string target =
                space == std::string::npos
                    ? std::string()
                    : line.substr(space + 1, line.find(' ', space + 1) - space - 1);
            const int fd = client.fd;
            client.fd = -1;
            std::optional<std::string> gotState = QueryValue(target, "state");
            if (method != "GET" || target.substr(0, 1) != "/" || target.substr(0, 2) == "//" ||
                target.rfind("/?", 0) != 0 || !gotState) {
                // Not the redirect: the browser's favicon, a probe.
                if (whole) Answer(fd, "404 Not Found", "quendal");
                close(fd);
                continue;
            }
            if (*gotState != state) {
                Answer(fd, "400 Bad Request",
                       "このサインインは無効です。quendalでもう一度送信してください。");
                close(fd);
                throw MailException(MailFailure::StateMismatch, provider);
            }
            if (std::optional<std::string> error = QueryValue(target, "error")) {
                Answer(fd, "200 OK",
                       "サインインできませんでした。quendalに戻って、表示された内容を確認して"
                       "ください。");
                close(fd);
                std::string detail = *error;
                if (auto description = QueryValue(target, "error_description")) {
                    detail += ": " + *description;
                }
                throw MailException(OAuthErrorKind(*error), provider, {}, detail);
            }
            std::optional<std::string> code = QueryValue(target, "code");
            if (!code || code->empty()) {
                Answer(fd, "400 Bad Request", "サインインの応答に認可コードがありません。");
                close(fd);
                throw MailException(MailFailure::ProviderFailed, provider, {}, "no code");
            }
            Answer(fd, "200 OK",
                   "サインインしました。quendalに戻ってください。このページは閉じてかまいません。");
            close(fd);
            return *code;
        }
        clients.erase(std::remove_if(clients.begin(), clients.end(),
                                     [](const Client& c) { return c.fd < 0; }),
                      clients.end());
    }
}

}  // namespace quendal
