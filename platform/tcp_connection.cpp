/*
 * Resolves a host, connects to the first address that answers and moves bytes over a non-blocking
 * socket with a time limit on each wait. Open tries the endpoints in order through ConnectOne;
 * SendAll and ReceiveSome try the call first and go to WaitFor only when the socket is not ready.
 * PollUntil does the waiting for all of them against a steady clock, so changes to the system time
 * do not matter. Failures are thrown as TcpError, whose TcpFailure kind tells the stage, and the
 * connection object is the sole owner of its descriptor.
 */
#include "platform/tcp_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace quendal {
namespace {

using Clock = std::chrono::steady_clock;

// Waits on one descriptor until `events`, retrying after signals with the time that is left.
// Returns the revents, 0 when the deadline passed, -1 when poll itself failed (errno set).
int PollUntil(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Rounded up: with 0.4 ms left, rounding down would give poll a wait of 0 and spin until
        // the deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const auto wait = std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX);
        pollfd p{fd, events, 0};
        int rc = poll(&p, 1, static_cast<int>(wait));
        if (rc > 0) return p.revents;
        if (rc == 0) {
            // The wait may have been cut to INT_MAX milliseconds, about 24 days, so poll's timeout
            // counts only once the deadline itself has passed.
            if (Clock::now() >= deadline) return 0;
            continue;
        }
        if (errno != EINTR) return -1;
    }
}

std::string Describe(int err) { return std::strerror(err); }

// One attempt at one address. Returns the connected descriptor, or -1 with `err` set
// (ETIMEDOUT when the wait ran out, `socketFailed` when no socket could be made).
int ConnectOne(const TcpEndpoint& endpoint, std::chrono::milliseconds timeout, int& err,
               bool& socketFailed) {
    socketFailed = false;
    int fd = socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err = errno;
        socketFailed = true;
        return -1;
    }
    // The deadline is set anew for each address: three silent addresses with a timeout of 5 s can
    // take 15 s.
    const auto deadline = Clock::now() + timeout;
    int rc = connect(fd, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length);
    // After EINPROGRESS or EINTR the connection attempt goes on in the background, so both are
    // waited for below instead of calling connect again.
    if (rc != 0 && errno != EINPROGRESS && errno != EINTR) {
        err = errno;
        close(fd);
        return -1;
    }
    if (rc != 0) {
        int revents = PollUntil(fd, POLLOUT, deadline);
        if (revents <= 0) {
            err = revents == 0 ? ETIMEDOUT : errno;
            close(fd);
            return -1;
        }
        // Writable means only that the attempt is over, not that it worked; SO_ERROR holds the
        // outcome, 0 for a connection.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
        if (soError != 0) {
            err = soError;
            close(fd);
            return -1;
        }
    }
    return fd;
}

}  // namespace

std::vector<TcpEndpoint> ResolveTcp(const std::string& host, uint16_t port) {
    addrinfo hints{};
    // IPv4 and IPv6 addresses are both wanted; the socket type below keeps an address from being
    // listed once per type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 || found == nullptr) {
        if (found != nullptr) freeaddrinfo(found);
        throw TcpError(TcpFailure::NameLookup, host + ": " + gai_strerror(rc));
    }
    std::vector<TcpEndpoint> endpoints;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // An address that would not fit the endpoint's storage is skipped, as the memcpy would
        // write past its end.
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        TcpEndpoint e;
        std::memcpy(&e.address, a->ai_addr, a->ai_addrlen);
        e.length = a->ai_addrlen;
        endpoints.push_back(e);
    }
    // The endpoints hold their own copies, so the list can go before the empty check throws.
    freeaddrinfo(found);
    if (endpoints.empty()) throw TcpError(TcpFailure::NameLookup, host + ": no address");
    return endpoints;
}

uint16_t ServicePort(const char* name) {
    servent entry{};
    servent* result = nullptr;
    char buffer[4096];
    if (getservbyname_r(name, nullptr, &entry, buffer, sizeof buffer, &result) != 0 ||
        result == nullptr) {
        return 0;
    }
    return ntohs(static_cast<uint16_t>(result->s_port));
}

// The timeout covers connecting only; the name lookup comes before it and takes its own time.
TcpConnection TcpConnection::Open(const std::string& host, uint16_t port,
                                  std::chrono::milliseconds timeout) {
    return Open(ResolveTcp(host, port), timeout);
}

TcpConnection TcpConnection::Open(const std::vector<TcpEndpoint>& endpoints,
                                  std::chrono::milliseconds timeout) {
    bool anySocket = false;
    bool anyTimeout = false;
    int lastErr = ECONNREFUSED;
    for (const TcpEndpoint& endpoint : endpoints) {
        int err = 0;
        bool socketFailed = false;
        int fd = ConnectOne(endpoint, timeout, err, socketFailed);
        if (fd >= 0) return TcpConnection(fd, timeout);
        // The error of a real attempt outranks a failure to make a socket. If IPv6 sockets are
        // unavailable and the IPv4 address refuses, the refusal is reported, in whichever order
        // the two come.
        if (!socketFailed) {
            anySocket = true;
            lastErr = err;
            if (err == ETIMEDOUT) anyTimeout = true;
        } else if (!anySocket) {
            lastErr = err;
        }
    }
    if (!anySocket) throw TcpError(TcpFailure::Socket, "socket: " + Describe(lastErr));
    // One timeout decides the kind even when a later address failed otherwise: timed out, then
    // refused, is reported as Timeout.
    if (anyTimeout) throw TcpError(TcpFailure::Timeout, "connect: timed out");
    throw TcpError(TcpFailure::Connect, "connect: " + Describe(lastErr));
}

TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : fd_(other.fd_), timeout_(other.timeout_) {
    // Leaves the source unconnected, so its destructor does not close the descriptor now owned
    // here.
    other.fd_ = -1;
}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        timeout_ = other.timeout_;
        other.fd_ = -1;
    }
    return *this;
}

TcpConnection::~TcpConnection() { Close(); }

void TcpConnection::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

void TcpConnection::WaitFor(short events, const char* what) {
    // Each wait gets the full timeout, so it limits silence, not the whole transfer: a slow peer
    // that keeps moving is not cut off.
    int revents = PollUntil(fd_, events, Clock::now() + timeout_);
    if (revents == 0) throw TcpError(TcpFailure::Timeout, std::string(what) + ": timed out");
    if (revents < 0) throw TcpError(TcpFailure::Closed, std::string(what) + ": " + Describe(errno));
    // Errors and hang-ups fall through: the next send or recv reports them precisely.
}

void TcpConnection::SendAll(std::string_view bytes) {
    if (fd_ < 0) throw TcpError(TcpFailure::Closed, "send: not connected");
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a broken connection into EPIPE here; otherwise SIGPIPE could end the
        // process.
        ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // The kernel may take only part: if 4 of 10 bytes go out, the loop continues with the
            // remaining 6.
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitFor(POLLOUT, "send");
            continue;
        }
        throw TcpError(TcpFailure::Closed, "send: " + Describe(n < 0 ? errno : EPIPE));
    }
}

size_t TcpConnection::ReceiveSome(char* buffer, size_t size) {
    if (fd_ < 0) throw TcpError(TcpFailure::Closed, "recv: not connected");
    for (;;) {
        ssize_t n = recv(fd_, buffer, size, 0);
        // For a non-zero `size`, 0 means the peer has finished sending; it is returned, not
        // thrown, so callers must check for it.
        if (n >= 0) return static_cast<size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitFor(POLLIN, "recv");
            continue;
        }
        throw TcpError(TcpFailure::Closed, "recv: " + Describe(errno));
    }
}

}  // namespace quendal
