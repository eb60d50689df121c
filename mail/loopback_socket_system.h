// Inside loopback_socket: the sends under loopback_socket.cpp's SendAll, defined in
// loopback_socket_posix.cpp and loopback_socket_win.cpp.
#pragma once

#include <cstddef>
#include <string_view>

#include "mail/loopback_socket.h"

namespace quendal::loopback::socket_system {

enum class Sent { Some, Full, Failed };
// Sends what the socket takes now from the front of `bytes` and sets `count` to it (Some);
// Full when it takes nothing yet.
Sent SendSome(Socket socket, std::string_view bytes, size_t& count);
// Whether the socket can take more within `ms`.
bool WaitWritable(Socket socket, int ms);

}  // namespace quendal::loopback::socket_system
