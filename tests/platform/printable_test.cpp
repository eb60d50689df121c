#include "platform/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace quendal {
namespace {

TEST(Printable, EscapesWhatCouldSteerATerminalAndKeepsEveryOtherByte) {
    const struct {
        const char* what;
        std::string text;
        bool cp932;
        std::string shown;
    } cases[] = {
        {"plain", "/home/taro/form.zrg", false, "/home/taro/form.zrg"},
        {"escape sequence", "a\x1b[2Jb", false, "a\\x1B[2Jb"},
        {"line ends and tab", "\n\r\t", false, "\\x0A\\x0D\\x09"},
        {"NUL and DEL", std::string("x\0y\x7f", 4), false, "x\\x00y\\x7F"},
        {"C1 in UTF-8",
         "a\xc2\x9b"
         "1m\xc2\x80",
         false, "a\\u009B1m\\u0080"},
        {"the last C1 and the first character after", "\xc2\x9f\xc2\xa0", false, "\\u009F\xc2\xa0"},
        {"other UTF-8", "\xc2\xa0\xc3\xa9\xe8\xa6\x8b", false, "\xc2\xa0\xc3\xa9\xe8\xa6\x8b"},
        {"bytes that are not UTF-8", "\xff\xfe\xc2", false, "\xff\xfe\xc2"},
        // In CP932 0xC2 is a character and 0x9B leads one: no C1 there.
        {"CP932", "\xc2\x9b\x40\x82\xa0", true, "\xc2\x9b\x40\x82\xa0"},
        {"CP932 with an escape", "\x82\xa0\x1b", true, "\x82\xa0\\x1B"},
    };
    for (const auto& c : cases) EXPECT_EQ(Printable(c.text, c.cp932), c.shown) << c.what;
}

}  // namespace
}  // namespace quendal
