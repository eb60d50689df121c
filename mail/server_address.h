// The mail-server setting's syntax: "host", "host:port", "[v6-address]" or "[v6-address]:port".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendal {

struct ServerAddress {
    std::string host;   // what the name lookup gets, and what HELO carries
    uint16_t port = 0;  // 0 when the setting names none
};

// Nothing when the host is empty or holds a bracket, or the port is not a number from 1 to
// 65535. A bare IPv6
// address (more than one colon, no brackets) is all host.
std::optional<ServerAddress> ParseServerAddress(std::string_view server);

// Decimal digits alone, 1 to 65535.
std::optional<uint16_t> ParsePortNumber(std::string_view digits);

// The setting with its port replaced by `port`; unchanged when it cannot be parsed, so that
// the delivery reports it.
std::string ServerWithPort(std::string_view server, uint16_t port);
// "host:port", an IPv6 address in brackets.
std::string ServerWithPort(const ServerAddress& address, uint16_t port);

}  // namespace quendal
