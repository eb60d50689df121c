// The one CP932 table against glibc's converter, every byte sequence and every code point: on
// Linux and under Wine alike, through the mappings scripts/gen-cp932-table wrote from glibc
// at build time (QUENDAL_CP932_REFERENCE).
#include "platform/cp932.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace quendal {
namespace {

std::string Utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string BytesOfHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

struct Reference {
    std::map<std::string, char32_t> decode;  // byte sequence -> character
    std::map<char32_t, std::string> encode;  // character -> bytes ("" for none written)
};

const Reference& GlibcReference() {
    static const Reference reference = [] {
        Reference r;
        const char* path = std::getenv("QUENDAL_CP932_REFERENCE");
        if (!path) throw std::runtime_error("QUENDAL_CP932_REFERENCE is not set");
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error(std::string("cannot read ") + path);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string kind, a, b;
            fields >> kind >> a >> b;
            if (kind == "d")
                r.decode[BytesOfHex(a)] = static_cast<char32_t>(std::stoul(b, nullptr, 16));
            if (kind == "e")
                r.encode[static_cast<char32_t>(std::stoul(a, nullptr, 16))] =
                    b == "-" ? "" : BytesOfHex(b);
        }
        return r;
    }();
    return reference;
}

TEST(Cp932Table, ReferenceHoldsAllOfGlibcsCp932) {
    const Reference& r = GlibcReference();
    // Not a figure to keep, only proof that the file is the whole table and not a stub.
    EXPECT_GT(r.decode.size(), 9000u);
    EXPECT_GT(r.encode.size(), 9000u);
}

TEST(Cp932Table, EveryByteSequenceDecodesAsGlibcDecodesIt) {
    const Reference& r = GlibcReference();
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const auto single = r.decode.find(one);
        const std::string alone = single != r.decode.end() ? Utf8Of(single->second) : "\uFFFD";
        EXPECT_EQ(DecodeCp932(one), alone) << std::hex << b;
        if (!IsCp932LeadByte(static_cast<unsigned char>(b))) continue;
        for (int t = 0; t < 256; ++t) {
            const std::string pair{static_cast<char>(b), static_cast<char>(t)};
            const auto it = r.decode.find(pair);
            // A pair glibc refuses loses only its first byte; the second starts afresh.
            const std::string expected =
                it != r.decode.end() ? Utf8Of(it->second) : "\uFFFD" + DecodeCp932(pair.substr(1));
            ASSERT_EQ(DecodeCp932(pair), expected) << std::hex << b << ' ' << t;
        }
    }
}

TEST(Cp932Table, EveryCodePointEncodesAsGlibcEncodesIt) {
    const Reference& r = GlibcReference();
    size_t refused = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string utf8 = Utf8Of(c);
        Cp932Failure failure;
        const auto bytes = EncodeCp932(utf8, &failure);
        const auto it = r.encode.find(c);
        if (it != r.encode.end()) {
            ASSERT_EQ(bytes, it->second) << std::hex << static_cast<uint32_t>(c);
        } else {
            ASSERT_FALSE(bytes.has_value()) << std::hex << static_cast<uint32_t>(c);
            ASSERT_EQ(failure.character, c);
            ASSERT_EQ(failure.utf8, utf8);
            ++refused;
        }
    }
    EXPECT_GT(refused, 0u);
}

// Where Windows' own converter would give other bytes than glibc's, pinned by name, so that a
// table regenerated from another source fails here and says which.
TEST(Cp932Table, KeepsGlibcsBytesWhereWindowsOwnConverterDiffers) {
    struct Case {
        const char* utf8;
        const char* bytes;
    };
    for (const Case& c :
         {Case{"\u301C", "\x81\x60"}, Case{"\u2014", "\x81\x5C"}, Case{"\u2212", "\x81\x7C"},
          Case{"\u00A5", "\x5C"}, Case{"\u203E", "\x7E"}, Case{"\u2016", "\x81\x61"}}) {
        EXPECT_EQ(EncodeCp932(c.utf8), std::string(c.bytes)) << c.utf8;
    }
    for (const char* refused : {"\x80", "\xA0", "\xFD", "\xFE", "\xFF", "\x85\x40", "\xEB\x40"}) {
        const std::string decoded = DecodeCp932(refused);
        EXPECT_EQ(decoded.substr(0, 3), "\uFFFD") << refused;
    }
    // The language tags are taken and write nothing, as glibc does.
    EXPECT_EQ(EncodeCp932("a\U000E0001b"), "ab");
}

}  // namespace
}  // namespace quendal
