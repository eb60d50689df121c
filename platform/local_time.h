// The local time of a moment, with its distance from UTC (for a mail's Date header).
#pragma once

#include <ctime>

namespace quendal {

struct LocalTime {
    std::tm fields{};
    long utcOffsetSeconds = 0;  // east of UTC is positive
};

LocalTime LocalTimeOf(std::time_t moment);

}  // namespace quendal
