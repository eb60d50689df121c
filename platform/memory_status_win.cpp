/*
 * Reads the physical memory total from GlobalMemoryStatusEx, which fails unless dwLength is set
 * beforehand.
 */
#include "platform/memory_status.h"

#include <windows.h>

namespace quendal {

uint64_t TotalPhysicalMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return status.ullTotalPhys;
}

}  // namespace quendal
