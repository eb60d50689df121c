// Linux only: streams mixing good and broken input, through the table and through glibc's
// iconv itself, where the byte-by-byte table test cannot see how a failure is placed.
#include "platform/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

namespace quendal {
namespace {

// How glibc stops on UTF-8 it cannot take: the offset of the first byte it did not convert.
std::optional<size_t> GlibcStop(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    char buffer[256];
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    if (rc != static_cast<size_t>(-1)) return std::nullopt;
    return static_cast<size_t>(in - utf8.data());
}

TEST(Cp932Glibc, BrokenUtf8StopsWhereGlibcStops) {
    for (const char* utf8 :
         {"ab\xC0\x80", "a\xC1\xBF", "a\xE0\x80\x80z", "a\xED\xA0\x80", "a\xED\xBF\xBF",
          "a\xF4\x90\x80\x80", "a\xF5\x80\x80\x80", "a\xF8\x88\x80\x80\x80", "a\x80", "a\xE3\x81",
          "a\xE3\x81z", "\xFF", "ok\xEF\xBF\xBE", "\xE3\x80\x9C\xF0\x9F\x98\x80"}) {
        Cp932Failure failure;
        const auto bytes = EncodeCp932(utf8, &failure);
        const auto stop = GlibcStop(utf8);
        ASSERT_TRUE(stop.has_value() || bytes.has_value()) << utf8;
        if (!stop) continue;
        EXPECT_FALSE(bytes.has_value()) << utf8;
        EXPECT_EQ(failure.offset, *stop) << utf8;
    }
}

}  // namespace
}  // namespace quendal
