#include "app/x11_startup.h"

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
    bool quote = id.isEmpty();
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return {};
        if (c == ' ' || c == '"' || c == '\\') quote = true;
        if (c == '"' || c == '\\') value += '\\';
        value += c;
    }
    if (quote) value = '"' + value + '"';
    // The receiver reads up to the NUL, which may begin a piece of its own.
    const QByteArray message = "remove: ID=" + value + '\0';
    QByteArrayList pieces;
    for (qsizetype at = 0; at < message.size(); at += 20) pieces.append(message.mid(at, 20));
    return pieces;
}

}  // namespace quendal
