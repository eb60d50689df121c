#include "platform/service_port.h"

#include <netdb.h>

#include <array>

namespace quendal {

std::optional<uint16_t> ServicePort(const char* service) {
    servent entry{};
    servent* found = nullptr;
    std::array<char, 1024> buffer{};
    if (getservbyname_r(service, nullptr, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        return ntohs(static_cast<uint16_t>(found->s_port));
    }
    return std::nullopt;
}

}  // namespace quendal
