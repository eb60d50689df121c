#include "platform/local_time.h"

namespace quendal {

LocalTime LocalTimeOf(std::time_t moment) {
    LocalTime local;
    localtime_s(&local.fields, &moment);
    // The local fields read as if they were UTC, less the moment itself.
    std::tm copy = local.fields;
    local.utcOffsetSeconds = static_cast<long>(_mkgmtime(&copy) - moment);
    return local;
}

}  // namespace quendal
