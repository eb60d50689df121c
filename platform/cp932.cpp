/*
 * Converts text between CP932 bytes and UTF-8 with the help of the lookup tables in cp932_table.
 * Decoding looks a character up by lead and trail byte, or by its single byte, and appends it as
 * UTF-8. Encoding takes one checked UTF-8 sequence at a time, finds its code point by binary
 * search and gives up at the first one without bytes; Cp932FromUtf8 turns that into an abort.
 * Cp932Prefix works on bytes already encoded and needs only the lead byte ranges. No state is kept
 * between calls.
 */
#include "platform/cp932.h"

#include "platform/cp932_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quendal {
namespace {

// The character at the start of `s` and its length in bytes, or 0 when no well-formed UTF-8
// sequence starts there: overlong forms, surrogates and anything past U+10FFFF are refused,
// as glibc's converter refuses them.
size_t Utf8Length(std::string_view s, char32_t* cp) {
    // `s` must not be empty, as its first byte is read unchecked; EncodeCp932 calls only while
    // input remains.
    auto b = static_cast<unsigned char>(s[0]);
    size_t n;
    char32_t c;
    char32_t least;
    if (b < 0x80) {
        *cp = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        // C0 and C1 are left out because they could only begin overlong forms of ASCII. For C3 A9,
        // c starts as 3 and the loop makes it (3 << 6) | 0x29 = 0xE9.
        n = 2, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, c = b & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        auto t = static_cast<unsigned char>(s[i]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    // The lead byte alone does not settle these: E0 80 80 gives 0, below the least 0x800; ED A0 80
    // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *cp = c;
    return n;
}

// Writes three bytes at most, so `c` must be below 0x10000; the decoder passes only char16_t table
// values or U+FFFD.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char16_t DoubleByteCharacter(unsigned char lead, unsigned char trail) {
    if (trail < cp932_table::kTrailFirst) return cp932_table::kNone;
    // Closes the gap between the two lead ranges: 0x81 to 0x9F are rows 0 to 0x1E, and 0xE0 goes
    // on at row 0x1F. Any other lead would give a wrong row, so callers test IsCp932LeadByte
    // first.
    const size_t row = lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + 0x1Fu;
    return cp932_table::kDouble[row * cp932_table::kTrailCount +
                                (trail - cp932_table::kTrailFirst)];
}

// The bytes of `c`, one byte below 0x100; nothing when CP932 has no bytes for it.
std::optional<uint16_t> BytesOf(char32_t c) {
    if (c < 0x80) return static_cast<uint16_t>(c);
    const cp932_table::Pair* begin = cp932_table::kEncode;
    const cp932_table::Pair* end = begin + cp932_table::kEncodeCount;
    const auto* it = std::lower_bound(
        begin, end, c, [](const cp932_table::Pair& p, char32_t code) { return p.code < code; });
    // The search needs kEncode sorted by code and stops at the first entry not below `c`, which
    // may be a different character.
    if (it == end || it->code != c) return std::nullopt;
    return it->bytes;
}

}  // namespace

std::string DecodeCp932(std::string_view cp932) {
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    for (size_t i = 0; i < cp932.size();) {
        const auto b = static_cast<unsigned char>(cp932[i]);
        if (IsCp932LeadByte(b) && i + 1 < cp932.size()) {
            const char16_t c = DoubleByteCharacter(b, static_cast<unsigned char>(cp932[i + 1]));
            if (c != cp932_table::kNone) {
                AppendUtf8(out, c);
                i += 2;
                continue;
            }
        }
        // A byte that starts nothing valid is U+FFFD on its own; the next byte starts afresh.
        const char16_t c = cp932_table::kSingle[b];
        AppendUtf8(out, c != cp932_table::kNone ? c : char32_t{0xFFFD});
        ++i;
    }
    return out;
}

std::optional<std::string> EncodeCp932(std::string_view utf8, Cp932Failure* failure) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const size_t n = Utf8Length(utf8.substr(i), &c);
        std::optional<uint16_t> bytes;
        if (n != 0) {
            // Characters in this range vanish from the output without counting as a failure.
            if (c >= cp932_table::kDroppedFirst && c <= cp932_table::kDroppedLast) {
                i += n;
                continue;
            }
            bytes = BytesOf(c);
        }
        if (!bytes) {
            if (failure) {
                failure->offset = i;
                failure->character = n ? c : 0xFFFFFFFF;
                failure->utf8 = n ? std::string(utf8.substr(i, n)) : std::string("\xEF\xBF\xBD");
            }
            return std::nullopt;
        }
        // 0x82A0 goes out as 82 then A0; a value up to 0xFF is a single byte.
        if (*bytes > 0xFF) out += static_cast<char>(*bytes >> 8);
        out += static_cast<char>(*bytes & 0xFF);
        i += n;
    }
    return out;
}

std::string Cp932FromUtf8(std::string_view utf8) {
    auto bytes = EncodeCp932(utf8);
    if (!bytes) {
        std::fprintf(stderr, "internal constant not representable in CP932: %.*s\n",
                     static_cast<int>(utf8.size()), utf8.data());
        std::abort();
    }
    return *bytes;
}

std::string_view Cp932Prefix(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t i = 0;
    while (i < text.size()) {
        // The walk has to begin at the start, since a trail byte can look like a lead byte. With
        // 82 A0 82 A2 and maxBytes 3, the second character would end at 4, so two bytes are kept.
        size_t len =
            IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        if (i + len > maxBytes) break;
        i += len;
    }
    return text.substr(0, i);
}

}  // namespace quendal
