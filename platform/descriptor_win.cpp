#include "platform/descriptor.h"

#include <io.h>

#include <algorithm>

namespace quendal {

long ReadSome(int fd, void* buffer, size_t bytes) {
    // The C runtime reads at most an unsigned int's worth at once.
    return _read(fd, buffer, static_cast<unsigned>(std::min<size_t>(bytes, 1u << 30)));
}

void CloseDescriptor(int fd) { _close(fd); }

}  // namespace quendal
