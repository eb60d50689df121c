/*
 * Drives TcpConnection against loopback sockets owned by the test, so both ends of each exchange
 * run in one thread. That works because the kernel finishes handshakes and buffers data without
 * the peer's help. Failures are provoked for real, by closed ports, silent or resetting peers and
 * a full queue, and then sorted by the TcpFailure they carry.
 */
#include "platform/tcp_connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

namespace quendal {
namespace {

using namespace std::chrono_literals;

// A listening loopback socket; the kernel completes connections before anyone accepts.
class Listener {
  public:
    // No port is set, so bind picks a free one and getsockname has to read it back. The default
    // backlog leaves room for connections nobody accepts.
    explicit Listener(int backlog = 8) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), len), 0);
        EXPECT_EQ(listen(fd_, backlog), 0);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { Close(); }
    // Resetting fd_ makes a second call, such as the destructor's, do nothing.
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    uint16_t port() const { return port_; }
    // The next completed connection, or -1 when none is waiting.
    int Accept() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) return -1;
        return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// The listener closes on return, so the port was valid a moment ago but now refuses connections.
uint16_t ClosedPort() {
    Listener l;
    return l.port();
}

// An action that throws nothing is recorded as a failure here, because the returned Closed could
// equal what the caller expects. Exceptions of other types pass through.
TcpFailure FailureOf(auto&& action) {
    try {
        action();
    } catch (const TcpError& e) {
        return e.failure();
    }
    ADD_FAILURE() << "no TcpError";
    return TcpFailure::Closed;
}

TEST(TcpConnection, ExchangesBytesBothWays) {
    Listener listener;
    TcpConnection c = TcpConnection::Open("127.0.0.1", listener.port(), 2s);
    int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    c.SendAll("hello");
    char buffer[16] = {};
    ASSERT_EQ(recv(peer, buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    ASSERT_EQ(send(peer, "answer", 6, 0), 6);
    // The six bytes of "answer" are read as 3 and 3: what the first call leaves must still be
    // there for the second.
    size_t n = c.ReceiveSome(buffer, 3);
    EXPECT_EQ(std::string(buffer, n), "ans");  // never more than asked for
    n = c.ReceiveSome(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n), "wer");
    close(peer);
    EXPECT_EQ(c.ReceiveSome(buffer, sizeof buffer), 0u);  // orderly close
}

TEST(TcpConnection, TriesEachAddressInTurn) {
    Listener listener;
    auto refused = ResolveTcp("127.0.0.1", ClosedPort());
    auto good = ResolveTcp("127.0.0.1", listener.port());
    // Two refusals come before the good address, so giving up after one retry would show.
    std::vector<TcpEndpoint> both = {refused[0], refused[0], good[0]};
    TcpConnection c = TcpConnection::Open(both, 2s);
    EXPECT_TRUE(c.IsOpen());
    EXPECT_GE(listener.Accept(), 0);
}

TEST(TcpConnection, FailuresAreTold) {
    EXPECT_EQ(FailureOf([] { TcpConnection::Open("127.0.0.1", ClosedPort(), 2s); }),
              TcpFailure::Connect);
    EXPECT_EQ(FailureOf([] { ResolveTcp("no-such-host.invalid", 25); }), TcpFailure::NameLookup);
    TcpEndpoint unsupported;
    unsupported.address.ss_family = 12345;  // no such address family
    unsupported.length = sizeof(sockaddr_in);
    // When no address gets as far as connecting, the socket failure itself is reported.
    EXPECT_EQ(FailureOf([&] { TcpConnection::Open({unsupported}, 2s); }), TcpFailure::Socket);
    // One family the system lacks among others that merely refuse: a connect failure.
    auto refused = ResolveTcp("127.0.0.1", ClosedPort());
    EXPECT_EQ(FailureOf([&] {
                  TcpConnection::Open({unsupported, refused[0]}, 2s);
              }),
              TcpFailure::Connect);
}

TEST(TcpConnection, ResolvesBothFamilies) {
    auto v4 = ResolveTcp("127.0.0.1", 25);
    ASSERT_FALSE(v4.empty());
    EXPECT_EQ(v4[0].address.ss_family, AF_INET);
    // Ports are kept in network order; without ntohs, 25 would read as 6400 on a little-endian
    // machine.
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(&v4[0].address)->sin_port), 25);
    auto v6 = ResolveTcp("::1", 2525);
    ASSERT_FALSE(v6.empty());
    EXPECT_EQ(v6[0].address.ss_family, AF_INET6);
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in6*>(&v6[0].address)->sin6_port), 2525);
}

TEST(TcpConnection, SilentPeerTimesOutTheRead) {
    Listener listener;
    // Open succeeds although nobody accepts, so the 300 ms run out in the read and not in the
    // connect.
    TcpConnection c = TcpConnection::Open("127.0.0.1", listener.port(), 300ms);
    char buffer[8];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureOf([&] { c.ReceiveSome(buffer, sizeof buffer); }), TcpFailure::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST(TcpConnection, PeerThatDoesNotReadTimesOutTheWrite) {
    Listener listener;
    TcpConnection c = TcpConnection::Open("127.0.0.1", listener.port(), 300ms);
    std::string lots(64 * 1024 * 1024, 'x');  // more than both socket buffers hold
    EXPECT_EQ(FailureOf([&] { c.SendAll(lots); }), TcpFailure::Timeout);
}

TEST(TcpConnection, WriteToAResetPeerFailsWithoutSigpipe) {
    Listener listener;
    TcpConnection c = TcpConnection::Open("127.0.0.1", listener.port(), 2s);
    int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    // Lingering switched on with zero seconds makes close() drop the connection with a reset
    // instead of an orderly end.
    linger hard{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(peer);  // sends a reset
    std::string chunk(4096, 'x');
    EXPECT_EQ(FailureOf([&] {
                  // The first sends may succeed before the reset is noticed, hence the loop. A
                  // SIGPIPE would end the whole test program, so reaching the comparison shows
                  // that none was raised.
                  for (int i = 0; i < 1000; ++i) c.SendAll(chunk);
              }),
              TcpFailure::Closed);
}

TEST(TcpConnection, ConnectGivesUpAfterItsBound) {
    // A listener whose queue is full drops further handshakes, so connecting hangs.
    Listener listener(0);
    // Keeps the connections open and unaccepted, so that the queue stays full for the next
    // attempt.
    std::vector<TcpConnection> queued;
    auto endpoints = ResolveTcp("127.0.0.1", listener.port());
    for (int i = 0; i < 8; ++i) {
        try {
            queued.push_back(TcpConnection::Open(endpoints, 300ms));
        } catch (const TcpError& e) {
            // The first attempt that fails settles the test; how many fit into a queue of backlog
            // 0 is up to the kernel.
            EXPECT_EQ(e.failure(), TcpFailure::Timeout);
            return;
        }
    }
    GTEST_SKIP() << "this kernel keeps accepting handshakes into a full queue";
}

TEST(TcpConnection, ServicePortFromTheServiceDatabase) {
    EXPECT_EQ(ServicePort("no-such-service-quendal"), 0);
    if (getservbyname("mail", nullptr) == nullptr) GTEST_SKIP() << "no \"mail\" service here";
    // s_port is an int holding a 16-bit port in network order, so it is narrowed before ntohs
    // swaps it.
    EXPECT_EQ(ServicePort("mail"),
              ntohs(static_cast<uint16_t>(getservbyname("mail", nullptr)->s_port)));
}

}  // namespace
}  // namespace quendal
