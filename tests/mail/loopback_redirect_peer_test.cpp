// The loopback redirect against another user of the same machine, who can reach its port: wrong
// requests, a flood and slow senders, while the browser's redirect still gets through.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mail/loopback_redirect.h"
#include "tests/support/as_user.h"

namespace quendal {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int ConnectTo(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const timeval bound{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The answer's status line, or what happened instead.
std::string Ask(uint16_t port, const std::string& target) {
    const int fd = ConnectTo(port);
    if (fd < 0) return "no connection";
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    close(fd);
    return answer.empty() ? "closed unanswered" : answer.substr(0, answer.find("\r\n"));
}

bool ClosedByPeer(int fd) {
    pollfd in{fd, POLLIN, 0};
    char byte;
    return poll(&in, 1, 0) > 0 && recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

TEST(LoopbackRedirect, AnotherUsersRequestsFloodsAndSlowSendersLeaveTheWayToTheBrowser) {
    LoopbackRedirect redirect;
    const uint16_t port = redirect.port();
    std::optional<std::string> code;
    std::string failure;
    int started[2], flooded[2], release[2];
    ASSERT_EQ(pipe(started), 0);
    ASSERT_EQ(pipe(flooded), 0);
    ASSERT_EQ(pipe(release), 0);
    std::string seen;
    std::thread peer([&] {
        seen = testing::AsNobody([&]() -> std::string {
            alarm(100);
            (void)!write(started[1], "s", 1);
            std::string out;
            // A connection that says nothing and one that says its request a byte at a time.
            const int silent = ConnectTo(port);
            const int slow = ConnectTo(port);
            const std::string request = "GET /?code=X&state=WRONG HTTP/1.1\r\n\r\n";
            size_t sent = 0;
            const auto start = Clock::now();
            bool silentClosed = false, slowClosed = false;
            while ((!silentClosed || !slowClosed) && Clock::now() - start < 30s) {
                if (!slowClosed && sent < request.size()) {
                    send(slow, request.data() + sent++, 1, MSG_NOSIGNAL);
                }
                silentClosed = silentClosed || ClosedByPeer(silent);
                slowClosed = slowClosed || ClosedByPeer(slow);
                std::this_thread::sleep_for(300ms);
            }
            out += std::string("silent ") + (silentClosed ? "closed" : "kept") + "\n";
            out += std::string("slow ") + (slowClosed ? "closed" : "kept") + "\n";
            // Sixteen slow connections fill the list; each request after them still gets in.
            std::vector<int> held;
            for (int i = 0; i < 16; ++i) held.push_back(ConnectTo(port));
            for (const char* target : {"/?code=X&state=WRONG", "/?code=X", "/?state=S1",
                                       "/?state=S1&code=", "/favicon.ico"}) {
                out += std::string(target) + " " + Ask(port, target) + "\n";
            }
            for (int i = 0; i < 300; ++i) held.push_back(ConnectTo(port));
            (void)!write(flooded[1], "f", 1);
            char byte;
            (void)!read(release[0], &byte, 1);
            for (int fd : held) close(fd);
            close(silent);
            close(slow);
            return out;
        });
    });
    // The other user's process is forked before the redirect's thread starts: a child forked
    // while another thread holds a lock of the allocator could hang there (seen under ASan).
    char byte;
    ASSERT_EQ(read(started[0], &byte, 1), 1);
    std::thread waiting([&] {
        try {
            code = redirect.WaitForCode("S1", Clock::now() + 120s, nullptr, "login.example.jp");
        } catch (const MailException& e) {
            failure = e.what();
        }
    });
    pollfd flood{flooded[0], POLLIN, 0};
    EXPECT_EQ(poll(&flood, 1, 110000), 1) << "the other user never got its flood in";
    // The browser comes while the flood still holds its connections.
    const std::string answer = Ask(port, "/?code=C1&state=S1");
    (void)!write(release[1], "r", 1);
    peer.join();
    waiting.join();
    for (int fd : {started[0], started[1], flooded[0], flooded[1], release[0], release[1]})
        close(fd);
    EXPECT_EQ(seen,
              "silent closed\n"
              "slow closed\n"
              "/?code=X&state=WRONG HTTP/1.1 400 Bad Request\n"
              "/?code=X HTTP/1.1 400 Bad Request\n"
              "/?state=S1 HTTP/1.1 400 Bad Request\n"
              "/?state=S1&code= HTTP/1.1 400 Bad Request\n"
              "/favicon.ico HTTP/1.1 404 Not Found\n");
    EXPECT_EQ(answer, "HTTP/1.1 200 OK");
    EXPECT_EQ(code, "C1") << failure;
}

}  // namespace
}  // namespace quendal
