// The single instance on Windows: a named mutex in the session's own namespace ("Local\"), so
// one copy runs per user session, and the system drops it when the process ends, however it
// ends. The private folder and the folder-relative lock are POSIX ideas: here they say so and
// take nothing. The hand-over's pipe is checked once connected: the other end's user.
#include "platform/instance_lock.h"

#include <vector>

#include "platform/windows_text.h"

namespace quendal {
namespace {

// A handle in the int the lock keeps: Windows keeps handle values within 32 bits so that 32-
// and 64-bit processes can share them.
int HandleToInt(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }
HANDLE IntToHandle(int v) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(v)); }

int NotHere(std::string* error) {
    if (error) *error = "no private runtime folder on Windows";
    return -1;
}

// The TOKEN_USER of process `pid`; empty when it cannot be read.
std::vector<BYTE> ProcessUser(DWORD pid) {
    std::vector<BYTE> user;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return user;
    HANDLE token = nullptr;
    if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user.resize(size);
        if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size))
            user.clear();
        CloseHandle(token);
    }
    CloseHandle(process);
    return user;
}

}  // namespace

int OpenPrivateFolder(const std::string&, bool, std::string* error) { return NotHere(error); }

int OpenRuntimeFolder(const std::string&, const std::string&, std::string* error) {
    return NotHere(error);
}

int OpenRuntimeFolder(std::string* error) { return NotHere(error); }

std::string RuntimeFolderPath(std::string* error) {
    NotHere(error);
    return {};
}

// A pipe has no owner to look at before connecting; PeerIsSameUser checks the listener once
// connected.
bool IsOwnSocket(const std::string&) { return true; }

bool PeerIsSameUser(int fd) {
    const HANDLE pipe = IntToHandle(fd);
    DWORD flags = 0;
    if (!GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr)) return false;
    ULONG pid = 0;
    const BOOL known = (flags & PIPE_SERVER_END) ? GetNamedPipeClientProcessId(pipe, &pid)
                                                 : GetNamedPipeServerProcessId(pipe, &pid);
    if (!known) return false;
    const std::vector<BYTE> peer = ProcessUser(pid);
    const std::vector<BYTE> self = ProcessUser(GetCurrentProcessId());
    return !peer.empty() && !self.empty() &&
           EqualSid(reinterpret_cast<const TOKEN_USER*>(peer.data())->User.Sid,
                    reinterpret_cast<const TOKEN_USER*>(self.data())->User.Sid);
}

void InstanceLock::Release() {
    if (fd_ != -1) CloseHandle(IntToHandle(fd_));
    fd_ = -1;
}

InstanceLock InstanceLock::Acquire(const std::string& name) {
    InstanceLock lock;
    if (name.empty() || name.find_first_of(std::string("\\/\0", 3)) != std::string::npos) {
        lock.error_ = "not a usable name: " + name;
        return lock;
    }
    // Not inheritable: a program we start must not keep the name taken after we are gone.
    const std::wstring mutexName = L"Local\\quendal." + WideOf(name);
    HANDLE h = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (!h) {
        // Another user's object of that name in our session (only a service could make one).
        lock.error_ = name + ": " + ReasonOf(GetLastError());
        return lock;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        lock.state_ = State::HeldElsewhere;
        return lock;
    }
    lock.fd_ = HandleToInt(h);
    lock.state_ = State::Held;
    return lock;
}

InstanceLock InstanceLock::AcquireIn(int, const std::string& name) { return Acquire(name); }

}  // namespace quendal
