// The one place where code-page-932 bytes meet Unicode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendal {

// CP932 bytes to UTF-8. Every byte that does not start a valid character becomes U+FFFD on its
// own, so nothing is dropped and the following bytes still decode.
std::string DecodeCp932(std::string_view cp932);

// The first character that CP932 cannot hold, and where it stands in the UTF-8 input.
struct Cp932Failure {
    char32_t character = 0;  // 0xFFFFFFFF when the input is not valid UTF-8
    size_t offset = 0;       // byte offset in the UTF-8 input
    std::string utf8;        // the character itself, for messages
};

// UTF-8 to CP932 bytes. Never substitutes: returns nothing and fills `failure` (when given) on
// the first character that CP932 cannot hold or on invalid UTF-8.
std::optional<std::string> EncodeCp932(std::string_view utf8, Cp932Failure* failure = nullptr);

// For the program's own constants, whose spelling is known to be CP932-safe; aborts otherwise.
std::string Cp932FromUtf8(std::string_view utf8);

// True for a byte that starts a double-byte CP932 character.
constexpr bool IsCp932LeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The longest prefix of `text` that fits in `maxBytes` without splitting a double-byte character.
std::string_view Cp932Prefix(std::string_view text, size_t maxBytes);

}  // namespace quendal
