// The module's bound on one exchange. libcurl's own time-outs cover most waits, but a few of
// its waits block inside it (the reply to the end of the data, the reply to QUIT) where no
// cancel can reach. So a thread holds the deadline and the cancel: when either comes, it shuts
// every socket of the exchange down, which ends any wait at once, and wakes libcurl's loop.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "smtp_module/smtp_module_abi.h"

namespace quendal::smtp {

using Clock = std::chrono::steady_clock;

enum class WatchdogStop { None, Deadline, Cancel };

namespace watchdog_system {
struct Rest;  // what the watch sleeps on, the system's own
struct RestClose {
    void operator()(Rest* rest) const noexcept;
};
}  // namespace watchdog_system

// Opens the exchange's sockets (libcurl's open and close callbacks come here) so that it can
// shut them down.
class Watchdog {
  public:
    // The job is borrowed for the watchdog's life.
    Watchdog(const QuendalSmtpJob& job, Clock::time_point deadline);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // The loop to wake when it stops; Forget() before the loop's handle goes.
    void SetMulti(CURLM* multi);
    void Forget() { SetMulti(nullptr); }

    WatchdogStop reason();

    curl_socket_t OpenSocket(curl_sockaddr* address);
    int CloseSocket(curl_socket_t socket);

  private:
    bool Cancelled() const;
    void Watch();
    void Stop(WatchdogStop reason);

    const QuendalSmtpJob& job_;
    Clock::time_point deadline_;
    std::mutex mutex_;
    std::vector<curl_socket_t> sockets_;
    CURLM* multi_ = nullptr;
    WatchdogStop reason_ = WatchdogStop::None;
    bool finished_ = false;
    std::unique_ptr<watchdog_system::Rest, watchdog_system::RestClose> rest_;
    std::thread thread_;
};

}  // namespace quendal::smtp
