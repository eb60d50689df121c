// The few socket calls the loopback redirect makes: their rules in loopback_socket.cpp, the
// system's calls in loopback_socket_posix.cpp (POSIX) and loopback_socket_win.cpp (Winsock).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendal::loopback {

using Socket = std::intptr_t;  // a descriptor, or a Winsock SOCKET
inline constexpr Socket kNoSocket = -1;

// A non-blocking listener on 127.0.0.1 at `port` (0: one the system chooses, and `port` is set to
// it), which no other program may share; kNoSocket and the system's reason when none can be had.
Socket Listen(uint16_t& port, std::string& reason);

// A connection that is waiting, non-blocking; kNoSocket when none is.
Socket Accept(Socket listener);

enum class Received { Data, Closed, Later };
// Appends what has come (at most a few kilobytes); Later when nothing has yet.
Received Receive(Socket socket, std::string& into);

void SendAll(Socket socket, std::string_view bytes);
void Close(Socket socket);

// Waits up to `ms` until one of `sockets` can be read or the cancel's wait handle (-1: none) is
// set; ready[i] says which. False and the reason when the wait itself fails.
bool WaitReadable(const std::vector<Socket>& sockets, int cancelHandle, int ms,
                  std::vector<bool>& ready, std::string& reason);

}  // namespace quendal::loopback
