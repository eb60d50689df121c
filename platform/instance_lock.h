// The single-instance marker: an advisory lock on a file in a folder only this user can reach.
#pragma once

#include <string>

namespace quendal {

// Opens `folder` as a private folder of the effective user: a real folder (no symbolic link),
// owned by us, closed to group and others. With `create` a missing folder is made (0700) and a
// folder of ours with looser permissions is closed again. Returns the descriptor, or -1 with
// the reason in `error`.
int OpenPrivateFolder(const std::string& folder, bool create, std::string* error = nullptr);

// The folder for the markers: `xdgRuntimeDir` when it is a private folder of ours, else
// `tempRoot`/quendal-<uid>, made private. Returns the descriptor of the folder, or -1.
int OpenRuntimeFolder(const std::string& xdgRuntimeDir, const std::string& tempRoot,
                      std::string* error = nullptr);
// The same for $XDG_RUNTIME_DIR and /tmp.
int OpenRuntimeFolder(std::string* error = nullptr);
// The path of the folder OpenRuntimeFolder would open, checked the same way; empty on failure.
std::string RuntimeFolderPath(std::string* error = nullptr);

// True when `path` is a socket (not a link to one) owned by the effective user.
bool IsOwnSocket(const std::string& path);
// True when the process at the other end of the connected local socket `fd` runs as the
// effective user.
bool PeerIsSameUser(int fd);

// Holds the marker for one name while the object lives; the kernel drops it when the process
// ends, however it ends. Names are compared exactly (case matters).
class InstanceLock {
  public:
    enum class State {
        Held,           // this process holds the name
        HeldElsewhere,  // another process holds it
        Unavailable,    // the marker could not be set up (see error())
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the name in the runtime folder; never blocks. folder() then says which it is.
    static InstanceLock Acquire(const std::string& name);
    // Takes the name in the folder open as `folderFd` (not taken over).
    static InstanceLock AcquireIn(int folderFd, const std::string& name);

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }
    const std::string& error() const { return error_; }
    // The runtime folder the marker lives in; empty when there is none.
    const std::string& folder() const { return folder_; }

  private:
    void Release();

    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string error_;
    std::string folder_;
};

}  // namespace quendal
