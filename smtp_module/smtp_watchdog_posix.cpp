// POSIX: the watch polls a pipe the end writes to and the cancel's own handle.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "smtp_module/smtp_watchdog_system.h"

namespace quendal::smtp::watchdog_system {

struct Rest {
    int stopPipe[2] = {-1, -1};
    int cancelHandle = -1;
};

void RestClose::operator()(Rest* rest) const noexcept {
    for (int fd : rest->stopPipe) {
        if (fd >= 0) close(fd);
    }
    delete rest;
}

Rest* OpenRest(int cancelHandle) {
    auto* rest = new Rest;
    if (pipe(rest->stopPipe) != 0) rest->stopPipe[0] = rest->stopPipe[1] = -1;
    rest->cancelHandle = cancelHandle;
    return rest;
}

bool WakesAtEnd(const Rest& rest) { return rest.stopPipe[0] >= 0; }
bool WakesAtCancel(const Rest& rest) { return rest.cancelHandle >= 0; }

Woken Sleep(Rest& rest, std::unique_lock<std::mutex>& lock, int ms) {
    pollfd fds[2] = {{rest.stopPipe[0], POLLIN, 0}, {rest.cancelHandle, POLLIN, 0}};
    lock.unlock();
    const int n = poll(fds, 2, ms);
    lock.lock();
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP))) return Woken::End;
    if (n > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return Woken::Cancel;
    return Woken::Time;
}

void WakeAtEnd(Rest& rest) {
    if (rest.stopPipe[1] >= 0) {
        char c = 0;
        ssize_t ignored = write(rest.stopPipe[1], &c, 1);
        (void)ignored;
    }
}

curl_socket_t OpenSocket(const curl_sockaddr& address) {
    return socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
}

int CloseSocket(curl_socket_t socket) { return close(socket); }

void ShutDown(curl_socket_t socket) { shutdown(socket, SHUT_RDWR); }

}  // namespace quendal::smtp::watchdog_system
