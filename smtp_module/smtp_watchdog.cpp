#include "smtp_module/smtp_watchdog.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace quendal::smtp {

Watchdog::Watchdog(const QuendalSmtpJob& job, Clock::time_point deadline)
    : job_(job), deadline_(deadline) {
    if (pipe(stopPipe_) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    thread_ = std::thread([this] { Watch(); });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        multi_ = nullptr;
    }
    if (stopPipe_[1] >= 0) {
        char c = 0;
        ssize_t ignored = write(stopPipe_[1], &c, 1);
        (void)ignored;
    }
    thread_.join();
    for (int fd : stopPipe_) {
        if (fd >= 0) close(fd);
    }
}

void Watchdog::SetMulti(CURLM* multi) {
    std::lock_guard<std::mutex> lock(mutex_);
    multi_ = multi;
}

WatchdogStop Watchdog::reason() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reason_;
}

curl_socket_t Watchdog::OpenSocket(curl_sockaddr* address) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reason_ != WatchdogStop::None) return CURL_SOCKET_BAD;
    int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd >= 0) sockets_.push_back(fd);
    return fd;
}

int Watchdog::CloseSocket(curl_socket_t fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), fd), sockets_.end());
    return close(fd);
}

bool Watchdog::Cancelled() const {
    return job_.isCancelled != nullptr && job_.isCancelled(job_.cancelContext) != 0;
}

void Watchdog::Watch() {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) return Stop(WatchdogStop::Deadline);
        pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {job_.cancelFd, POLLIN, 0}};
        int wait = static_cast<int>(std::min<long long>(left.count(), 1000));
        // Without a pipe to wake it, the watchdog looks often instead.
        if ((job_.cancelFd < 0 && job_.isCancelled != nullptr) || stopPipe_[0] < 0) {
            wait = std::min(wait, 50);
        }
        int n = poll(fds, 2, wait);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (finished_) return;
        }
        if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP))) return;
        if ((n > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) || Cancelled()) {
            return Stop(WatchdogStop::Cancel);
        }
    }
}

void Watchdog::Stop(WatchdogStop reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    reason_ = reason;
    for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

}  // namespace quendal::smtp
