/*
 * Compares TotalPhysicalMemory() with the MemTotal line of /proc/meminfo, parsed here
 * independently.
 */
#include "platform/memory_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace quendal {
namespace {

// The kernel's own figure, read the other way.
uint64_t MemTotalKiB() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemTotal:", 0) == 0) {
            // "MemTotal:" is 9 characters; extraction then skips the padding and stops before the
            // unit.
            std::istringstream fields(line.substr(9));
            uint64_t kib = 0;
            fields >> kib;
            return kib;
        }
    }
    return 0;
}

TEST(MemoryStatus, TotalPhysicalMemoryIsTheKernelsMemTotal) {
    const uint64_t kib = MemTotalKiB();
    ASSERT_GT(kib, 0u) << "no MemTotal in /proc/meminfo";
    // The shift turns bytes into KiB, the unit of that line.
    EXPECT_EQ(TotalPhysicalMemory() >> 10, kib);
}

}  // namespace
}  // namespace quendal
