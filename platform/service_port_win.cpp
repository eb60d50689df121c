/*
 * Answers every name with nothing, without consulting any table.
 */
#include "platform/service_port.h"

namespace quendal {

std::optional<uint16_t> ServicePort(const char*) { return std::nullopt; }

}  // namespace quendal
