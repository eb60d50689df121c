// Inside the watchdog: what its watch sleeps on and the exchange's sockets, defined in
// smtp_watchdog_posix.cpp and smtp_watchdog_win.cpp. When to look, when to stop and what a
// stop does are smtp_watchdog.cpp's.
#pragma once

#include <curl/curl.h>

#include <mutex>

#include "smtp_module/smtp_watchdog.h"

namespace quendal::smtp::watchdog_system {

// `cancelHandle` is the cancel's wait handle, -1 for none.
Rest* OpenRest(int cancelHandle);
// Whether the end, or the cancel's handle, wakes a sleep; what does not, the watch looks for
// often instead.
bool WakesAtEnd(const Rest& rest);
bool WakesAtCancel(const Rest& rest);

enum class Woken { Time, End, Cancel };
// Sleeps up to `ms` or until woken. `lock` holds the watchdog's mutex before and after, never
// during the sleep.
Woken Sleep(Rest& rest, std::unique_lock<std::mutex>& lock, int ms);
// Wakes the sleep for good: the watchdog has finished.
void WakeAtEnd(Rest& rest);

// A socket for the exchange, not inheritable: a program started meanwhile must not keep the
// connection open. CURL_SOCKET_BAD when none is had.
curl_socket_t OpenSocket(const curl_sockaddr& address);
int CloseSocket(curl_socket_t socket);
// Ends any wait on the socket at once, both ways.
void ShutDown(curl_socket_t socket);

}  // namespace quendal::smtp::watchdog_system
