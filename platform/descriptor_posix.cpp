#include "platform/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace quendal {

long ReadSome(int fd, void* buffer, size_t bytes) {
    for (;;) {
        ssize_t n = read(fd, buffer, bytes);
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

void CloseDescriptor(int fd) { close(fd); }

}  // namespace quendal
