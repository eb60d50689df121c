// What the marker is as an object, the same on every system; taking and letting go of it are
// instance_lock_posix.cpp's and instance_lock_win.cpp's.
#include "platform/instance_lock.h"

#include <utility>

namespace quendal {

InstanceLock::~InstanceLock() { Release(); }

// The source is left with -1 and Unavailable, so its destructor closes nothing and only one object
// owns the descriptor.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, State::Unavailable)),
      error_(std::move(other.error_)),
      folder_(std::move(other.folder_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far goes first; overwriting fd_ would leak it and keep its name taken.
        Release();
        fd_ = std::exchange(other.fd_, -1);
        state_ = std::exchange(other.state_, State::Unavailable);
        error_ = std::move(other.error_);
        folder_ = std::move(other.folder_);
    }
    return *this;
}

}  // namespace quendal
