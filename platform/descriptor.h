// Reading from a file descriptor that platform/ opened (OpenRegularFile).
#pragma once

#include <cstddef>

namespace quendal {

// Reads up to `bytes` bytes into `buffer`, going on after signals: the count read, 0 at the
// end, -1 with errno set. On Windows the descriptor is always in binary mode, so the bytes
// are the file's own.
long ReadSome(int fd, void* buffer, size_t bytes);

// Closes a descriptor platform/ opened.
void CloseDescriptor(int fd);

}  // namespace quendal
