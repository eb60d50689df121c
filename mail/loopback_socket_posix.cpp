// POSIX: BSD sockets and poll.
#include "mail/loopback_socket.h"
#include "mail/loopback_socket_system.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quendal::loopback {

Socket Listen(uint16_t& port, std::string& reason) {
    // No SO_REUSEPORT: no other socket can listen at the same address and port. A fixed port
    // takes SO_REUSEADDR, which Linux grants only while nothing listens there, so that the last
    // sign-in's closed connections (TIME_WAIT) do not keep the next one out for a minute.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    if (fd >= 0 && port != 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);  // 0: the system's choice
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        reason = std::strerror(errno);
        if (fd >= 0) close(fd);
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return fd;
}

Socket Accept(Socket listener) {
    int fd = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return fd >= 0 ? fd : kNoSocket;
}

Received Receive(Socket socket, std::string& into) {
    char buffer[4096];
    ssize_t n = recv(static_cast<int>(socket), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return Received::Later;
    }
    if (n <= 0) return Received::Closed;
    into.append(buffer, static_cast<size_t>(n));
    return Received::Data;
}

namespace socket_system {

Sent SendSome(Socket socket, std::string_view bytes, size_t& count) {
    ssize_t n;
    do {
        n = send(static_cast<int>(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Sent::Full;
    if (n <= 0) return Sent::Failed;
    count = static_cast<size_t>(n);
    return Sent::Some;
}

bool WaitWritable(Socket socket, int ms) {
    pollfd out{static_cast<int>(socket), POLLOUT, 0};
    return poll(&out, 1, ms) > 0;
}

}  // namespace socket_system

void Close(Socket socket) {
    if (socket != kNoSocket) close(static_cast<int>(socket));
}

bool WaitReadable(const std::vector<Socket>& sockets, int cancelHandle, int ms,
                  std::vector<bool>& ready, std::string& reason) {
    std::vector<pollfd> fds;
    for (Socket s : sockets) fds.push_back({static_cast<int>(s), POLLIN, 0});
    fds.push_back({cancelHandle, POLLIN, 0});  // a negative descriptor is passed over
    ready.assign(sockets.size(), false);
    if (poll(fds.data(), fds.size(), ms) < 0) {
        if (errno == EINTR) return true;
        reason = std::strerror(errno);
        return false;
    }
    for (size_t i = 0; i < sockets.size(); ++i) ready[i] = fds[i].revents != 0;
    return true;
}

}  // namespace quendal::loopback
