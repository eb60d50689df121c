// One client TCP connection with a bound on every wait: connecting, each write, each read.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quendal {

enum class TcpFailure {
    NameLookup,  // the host name gave no address
    Socket,      // no socket could be made for any address
    Connect,     // every address refused or was unreachable
    Timeout,     // a connect, write or read waited longer than its bound
    Closed,      // the peer closed or reset the connection while we wrote or read
};

class TcpError : public std::runtime_error {
  public:
    TcpError(TcpFailure failure, const std::string& detail)
        : std::runtime_error(detail), failure_(failure) {}
    TcpFailure failure() const { return failure_; }

  private:
    TcpFailure failure_;
};

struct TcpEndpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// Every address of `host` (IPv4 and IPv6, in the resolver's order) at `port`.
// Throws TcpError(NameLookup) when there is none.
std::vector<TcpEndpoint> ResolveTcp(const std::string& host, uint16_t port);

// The port of a named service in the system's service database, any protocol; 0 when unknown.
uint16_t ServicePort(const char* name);

class TcpConnection {
  public:
    // Tries each address in turn until one connects; each attempt waits at most `timeout`,
    // and the same bound applies afterwards to every single write and read.
    static TcpConnection Open(const std::string& host, uint16_t port,
                              std::chrono::milliseconds timeout);
    static TcpConnection Open(const std::vector<TcpEndpoint>& endpoints,
                              std::chrono::milliseconds timeout);

    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection();

    // Writes every byte or throws (Timeout, Closed). Never raises SIGPIPE.
    void SendAll(std::string_view bytes);
    // Waits for some bytes and returns how many arrived (at most `size`); 0 when the peer has
    // closed its side. Throws Timeout, or Closed on a reset.
    size_t ReceiveSome(char* buffer, size_t size);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

  private:
    TcpConnection(int fd, std::chrono::milliseconds timeout) : fd_(fd), timeout_(timeout) {}
    void WaitFor(short events, const char* what);

    int fd_ = -1;
    std::chrono::milliseconds timeout_;
};

}  // namespace quendal
