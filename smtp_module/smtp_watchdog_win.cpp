// Windows: the watch sleeps on a condition variable the end notifies; the cancel has no wait
// handle here, so it is looked at every 50 ms.
#include <winsock2.h>

#include <condition_variable>

#include "smtp_module/smtp_watchdog_system.h"

namespace quendal::smtp::watchdog_system {

struct Rest {
    std::condition_variable wake;
};

void RestClose::operator()(Rest* rest) const noexcept { delete rest; }

Rest* OpenRest(int /*cancelHandle*/) { return new Rest; }

bool WakesAtEnd(const Rest&) { return true; }
bool WakesAtCancel(const Rest&) { return false; }

Woken Sleep(Rest& rest, std::unique_lock<std::mutex>& lock, int ms) {
    rest.wake.wait_for(lock, std::chrono::milliseconds(ms));
    return Woken::Time;
}

void WakeAtEnd(Rest& rest) { rest.wake.notify_all(); }

curl_socket_t OpenSocket(const curl_sockaddr& address) {
    return WSASocketW(address.family, address.socktype, address.protocol, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

int CloseSocket(curl_socket_t socket) { return closesocket(socket); }

void ShutDown(curl_socket_t socket) { shutdown(socket, SD_BOTH); }

}  // namespace quendal::smtp::watchdog_system
