// The loopback socket's rules, the same on every system; its calls are
// loopback_socket_posix.cpp's and loopback_socket_win.cpp's.
#include "mail/loopback_socket.h"

#include "mail/loopback_socket_system.h"

namespace quendal::loopback {

void SendAll(Socket socket, std::string_view bytes) {
    using socket_system::Sent;
    while (!bytes.empty()) {
        size_t count = 0;
        switch (socket_system::SendSome(socket, bytes, count)) {
            case Sent::Some:
                bytes.remove_prefix(count);
                break;
            case Sent::Full:
                // A browser that does not read its answer is not waited on long.
                if (!socket_system::WaitWritable(socket, 1000)) return;
                break;
            case Sent::Failed:
                return;
        }
    }
}

}  // namespace quendal::loopback
