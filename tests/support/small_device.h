// A 16 KiB tmpfs of its own, for saves onto a full or a read-only device. Mounting needs the
// right to mount; a test asks mounted() and skips, saying why, where it is not given.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace quendal::testing {

class SmallDevice {
  public:
    SmallDevice() {
        if (mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, kOptions) == 0) {
            mounted_ = true;
        } else {
            error_ = std::strerror(errno);
        }
    }
    ~SmallDevice() {
        if (mounted_) umount2(folder_.path().c_str(), MNT_DETACH);
    }
    SmallDevice(const SmallDevice&) = delete;
    SmallDevice& operator=(const SmallDevice&) = delete;

    bool mounted() const { return mounted_; }
    // Why the mount failed.
    const std::string& error() const { return error_; }
    const std::string& path() const { return folder_.path(); }
    std::string operator/(const std::string& name) const { return folder_ / name; }

    // Takes what is left of the device, down to the last byte, with the file "filler".
    void Fill() const {
        std::ofstream filler(folder_ / "filler", std::ios::binary);
        const std::string block(1024, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }

    bool RemountReadOnly() const {
        return mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, kOptions) ==
               0;
    }

  private:
    static constexpr const char* kOptions = "size=16k";
    TempFolder folder_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace quendal::testing
