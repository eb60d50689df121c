// Winsock and WSAPoll; the cancel has no wait handle here (MailCancel's is -1 on Windows), so
// the caller's wait is short and it asks the cancel itself.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>

#include "mail/loopback_socket.h"
#include "mail/loopback_socket_system.h"

namespace quendal::loopback {
namespace {

// Gives the number, followed by the system's text in UTF-8 when there is one. FormatMessageW
// allocates that text itself, which is why the address of `text` is passed and LocalFree follows.
std::string Reason(int code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = "Winsock error " + std::to_string(code);
    if (length > 0) {
        // The first call only measures. Since the length is passed explicitly, no terminating zero
        // is counted or written.
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        std::string words(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), words.data(), size, nullptr,
                            nullptr);
        while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) words.pop_back();
        reason += ": " + words;
    }
    if (text != nullptr) LocalFree(text);
    return reason;
}

// Winsock must be started before any socket call. The result is kept, so after a failed start each
// later call reports the same reason without trying again. WSAStartup returns its error directly
// rather than through WSAGetLastError.
bool Started(std::string& reason) {
    static std::once_flag once;
    static int startup = 0;
    std::call_once(once, [] {
        WSADATA data;
        startup = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (startup != 0) reason = Reason(startup);
    return startup == 0;
}

bool NonBlocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

}  // namespace

Socket Listen(uint16_t& port, std::string& reason) {
    if (!Started(reason)) return kNoSocket;
    SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        reason = Reason(WSAGetLastError());
        return kNoSocket;
    }
    // Windows lets another socket bind the same port with SO_REUSEADDR unless this one is
    // exclusive: the redirect must reach only this program.
    BOOL exclusive = TRUE;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);  // 0: the system's choice
    int length = sizeof address;
    if (setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof exclusive) != 0 ||
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(s, SOMAXCONN) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 || !NonBlocking(s)) {
        reason = Reason(WSAGetLastError());
        closesocket(s);
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return static_cast<Socket>(s);
}

Socket Accept(Socket listener) {
    SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return kNoSocket;
    // accept takes no flag for this, so inheritance is switched off afterwards.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    NonBlocking(s);
    return static_cast<Socket>(s);
}

Received Receive(Socket socket, std::string& into) {
    char buffer[4096];
    const int n = recv(static_cast<SOCKET>(socket), buffer, sizeof buffer, 0);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return Received::Later;
    // Covers both the orderly end (0) and any other error, as SOCKET_ERROR is negative; `into` is
    // then left as it was.
    if (n <= 0) return Received::Closed;
    into.append(buffer, static_cast<size_t>(n));
    return Received::Data;
}

namespace socket_system {

Sent SendSome(Socket socket, std::string_view bytes, size_t& count) {
    const int n = send(static_cast<SOCKET>(socket), bytes.data(),
                       static_cast<int>(std::min<size_t>(bytes.size(), 65536)), 0);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return Sent::Full;
    if (n <= 0) return Sent::Failed;
    count = static_cast<size_t>(n);
    return Sent::Some;
}

bool WaitWritable(Socket socket, int ms) {
    WSAPOLLFD out{static_cast<SOCKET>(socket), POLLWRNORM, 0};
    return WSAPoll(&out, 1, ms) > 0;
}

}  // namespace socket_system

void Close(Socket socket) {
    if (socket != kNoSocket) closesocket(static_cast<SOCKET>(socket));
}

// The cancel handle is ignored, so a cancel is noticed only when `ms` runs out or a socket wakes
// the wait. `sockets` must not be empty, because WSAPoll rejects an empty list; the redirect's
// listener is always in it.
bool WaitReadable(const std::vector<Socket>& sockets, int /*cancelHandle*/, int ms,
                  std::vector<bool>& ready, std::string& reason) {
    std::vector<WSAPOLLFD> fds;
    for (Socket s : sockets) fds.push_back({static_cast<SOCKET>(s), POLLRDNORM, 0});
    ready.assign(sockets.size(), false);
    if (WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), ms) == SOCKET_ERROR) {
        reason = Reason(WSAGetLastError());
        return false;
    }
    // After a time-out all entries are false and the call still returns true. Hang-ups and errors
    // count as ready, leaving it to Receive to report the connection closed.
    for (size_t i = 0; i < sockets.size(); ++i) ready[i] = fds[i].revents != 0;
    return true;
}

}  // namespace quendal::loopback
