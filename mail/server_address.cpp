#include "mail/server_address.h"

namespace quendal {

std::optional<uint16_t> ParsePortNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::optional<ServerAddress> ParseServerAddress(std::string_view server) {
    ServerAddress result;
    std::string_view rest;
    if (!server.empty() && server.front() == '[') {
        size_t close = server.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        result.host = std::string(server.substr(1, close - 1));
        rest = server.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return std::nullopt;
    } else {
        size_t colon = server.find(':');
        if (colon != std::string_view::npos &&
            server.find(':', colon + 1) == std::string_view::npos) {
            result.host = std::string(server.substr(0, colon));
            rest = server.substr(colon);
        } else {
            result.host = std::string(server);
        }
    }
    // No name or address holds a bracket; one inside would read back as another server once
    // written in brackets with a port.
    if (result.host.empty() || result.host.find_first_of("[]") != std::string::npos)
        return std::nullopt;
    if (!rest.empty()) {
        auto port = ParsePortNumber(rest.substr(1));
        if (!port) return std::nullopt;
        result.port = *port;
    }
    return result;
}

std::string ServerWithPort(std::string_view server, uint16_t port) {
    auto parsed = ParseServerAddress(server);
    if (!parsed || port == 0) return std::string(server);
    return ServerWithPort(*parsed, port);
}

std::string ServerWithPort(const ServerAddress& address, uint16_t port) {
    std::string host =
        address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    return host + ":" + std::to_string(port);
}

}  // namespace quendal
