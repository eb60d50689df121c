// The system's table of network services (/etc/services).
#pragma once

#include <cstdint>
#include <optional>

namespace quendal {

// The TCP port the system names for `service` ("mail"); nothing when it names none (Windows
// keeps its table for the socket library alone: nothing there).
std::optional<uint16_t> ServicePort(const char* service);

}  // namespace quendal
