/*
 * Applies a startup id to a window on X11. ActivateForStartup first sends the "remove" message to
 * the root window in pieces, then, if the id holds a time, a request to activate the window with
 * that time. The two helpers above it only work on bytes and build without X11. Its result tells
 * the caller whether ordinary activation is still needed.
 */
#include "app/x11_startup.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#ifdef QUENDAL_X11
#include <xcb/xcb.h>
#endif

namespace quendal {

uint32_t StartupIdTime(const QByteArray& id) {
    // The last match is taken, since the text before the time may itself hold "_TIME".
    const qsizetype at = id.lastIndexOf("_TIME");
    if (at < 0) return 0;
    const QByteArray digits = id.mid(at + 5);
    // UINT32_MAX, 4294967295, has ten digits. The limit also keeps the 64-bit sum from
    // overflowing.
    if (digits.isEmpty() || digits.size() > 10) return 0;
    uint64_t time = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        time = time * 10 + static_cast<uint64_t>(c - '0');
    }
    return time > UINT32_MAX ? 0 : static_cast<uint32_t>(time);
}

QByteArrayList StartupRemovePieces(const QByteArray& id) {
    QByteArray value;
    // An empty value has to be quoted, or nothing would stand after "ID=".
    bool quote = id.isEmpty();
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        // With no pieces the caller sends no "remove", but can still ask for activation.
        if (byte < 0x20 || byte == 0x7F) return {};
        if (c == ' ' || c == '"' || c == '\\') quote = true;
        if (c == '"' || c == '\\') value += '\\';
        value += c;
    }
    if (quote) value = '"' + value + '"';
    // The receiver reads up to the NUL, which may begin a piece of its own.
    const QByteArray message = "remove: ID=" + value + '\0';
    QByteArrayList pieces;
    // "remove: ID=" is 11 bytes, so the id "ab_TIME5" with its NUL makes exactly 20 and one piece;
    // one more digit puts the NUL alone in a second.
    for (qsizetype at = 0; at < message.size(); at += 20) pieces.append(message.mid(at, 20));
    return pieces;
}

#ifdef QUENDAL_X11
namespace {

// The 0 asks the server to create the atom if it does not exist yet. The reply is allocated by xcb
// and freed here; a failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    return root;
}

}  // namespace

bool ActivateForStartup(QWidget& window, const QByteArray& id) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr) return false;
    const auto target = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = RootOf(connection, target);
    if (root == XCB_WINDOW_NONE) return false;

    const QByteArrayList pieces = StartupRemovePieces(id);
    const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Zeroed for each piece, so a last piece shorter than 20 bytes is padded with NULs.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = target;
        // The first piece has its own type, by which a receiver tells a new message from the
        // continuation of one.
        event.type = i == 0 ? begin : more;
        std::memcpy(event.data.data8, pieces[i].constData(), static_cast<size_t>(pieces[i].size()));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }

    // Qt's own request carries the last time this program saw an event, older than the
    // person's launch, and a window manager that guards the focus refuses it.
    const uint32_t time = StartupIdTime(id);
    if (time != 0) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = target;
        event.type = Atom(connection, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 1;  // from an application
        event.data.data32[1] = time;
        // Window managers select these two masks on the root window, which is how the request
        // reaches them.
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    }
    // xcb only queues the events; without the flush they could wait in the buffer.
    xcb_flush(connection);
    return time != 0;
}

#else

// Without X11 support the caller is always sent to its ordinary activation.
bool ActivateForStartup(QWidget&, const QByteArray&) { return false; }

#endif

}  // namespace quendal
