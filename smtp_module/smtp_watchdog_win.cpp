// Windows: the watch sleeps on a condition variable, and the cancel is asked for every 50 ms
// (no pipe to wait on); a stop shuts the sockets down as on POSIX.
#include <winsock2.h>

#include <algorithm>

#include "smtp_module/smtp_watchdog.h"

namespace quendal::smtp {

Watchdog::Watchdog(const QuendalSmtpJob& job, Clock::time_point deadline)
    : job_(job), deadline_(deadline) {
    thread_ = std::thread([this] { Watch(); });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        multi_ = nullptr;
    }
    wake_.notify_all();
    thread_.join();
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
    // Not inheritable: a program started meanwhile must not keep the connection open.
    SOCKET s = WSASocketW(address->family, address->socktype, address->protocol, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s != INVALID_SOCKET) sockets_.push_back(s);
    return s;
}

int Watchdog::CloseSocket(curl_socket_t s) {
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), s), sockets_.end());
    return closesocket(s);
}

bool Watchdog::Cancelled() const {
    return job_.isCancelled != nullptr && job_.isCancelled(job_.cancelContext) != 0;
}

void Watchdog::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (finished_) return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) {
            lock.unlock();
            return Stop(WatchdogStop::Deadline);
        }
        const auto wait = std::min<long long>(left.count(), job_.isCancelled ? 50 : 1000);
        wake_.wait_for(lock, std::chrono::milliseconds(wait));
        if (finished_) return;
        lock.unlock();
        if (Cancelled()) return Stop(WatchdogStop::Cancel);
        lock.lock();
    }
}

void Watchdog::Stop(WatchdogStop reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    reason_ = reason;
    for (curl_socket_t s : sockets_) shutdown(s, SD_BOTH);
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

}  // namespace quendal::smtp
