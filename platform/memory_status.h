// How much memory the machine has.
#pragma once

#include <cstdint>

namespace quendal {

// Total physical memory in bytes, in full 64 bits; 0 when the system does not say.
uint64_t TotalPhysicalMemory();

}  // namespace quendal
