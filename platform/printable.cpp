/*
 * Copies text byte by byte, turning control characters into visible escapes that a terminal shows
 * instead of obeying.
 */
#include "platform/printable.h"

#include <cstdio>

namespace quendal {

std::string Printable(std::string_view text, bool cp932) {
    std::string out;
    out.reserve(text.size());
    char escape[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", b);
            out += escape;
        } else if (!cp932 && b == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F: some terminals take U+009B as the start of a command.
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(text[++i]));
            out += escape;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

}  // namespace quendal
