// The watchdog's rules, the same on every system: the deadline, how often the cancel is looked
// at, and a stop that shuts every socket of the exchange down and wakes libcurl's loop.
#include "smtp_module/smtp_watchdog.h"

#include <algorithm>

#include "smtp_module/smtp_watchdog_system.h"

namespace quendal::smtp {

Watchdog::Watchdog(const QuendalSmtpJob& job, Clock::time_point deadline)
    : job_(job), deadline_(deadline), rest_(watchdog_system::OpenRest(job.cancelFd)) {
    thread_ = std::thread([this] { Watch(); });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        multi_ = nullptr;
    }
    watchdog_system::WakeAtEnd(*rest_);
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
    const curl_socket_t socket = watchdog_system::OpenSocket(*address);
    if (socket != CURL_SOCKET_BAD) sockets_.push_back(socket);
    return socket;
}

int Watchdog::CloseSocket(curl_socket_t socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), socket), sockets_.end());
    return watchdog_system::CloseSocket(socket);
}

bool Watchdog::Cancelled() const {
    return job_.isCancelled != nullptr && job_.isCancelled(job_.cancelContext) != 0;
}

void Watchdog::Watch() {
    using watchdog_system::Woken;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (finished_) return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) {
            lock.unlock();
            return Stop(WatchdogStop::Deadline);
        }
        int wait = static_cast<int>(std::min<long long>(left.count(), 1000));
        if ((job_.isCancelled != nullptr && !watchdog_system::WakesAtCancel(*rest_)) ||
            !watchdog_system::WakesAtEnd(*rest_)) {
            wait = std::min(wait, 50);
        }
        const Woken woken = watchdog_system::Sleep(*rest_, lock, wait);
        if (finished_ || woken == Woken::End) return;
        lock.unlock();
        if (woken == Woken::Cancel || Cancelled()) return Stop(WatchdogStop::Cancel);
        lock.lock();
    }
}

void Watchdog::Stop(WatchdogStop reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    reason_ = reason;
    for (curl_socket_t socket : sockets_) watchdog_system::ShutDown(socket);
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

}  // namespace quendal::smtp
