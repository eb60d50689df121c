#include "platform/cp932.h"

#include <gtest/gtest.h>

namespace quendal {
namespace {

TEST(Cp932, DecodesAsciiKanaAndKanji) {
    EXPECT_EQ(DecodeCp932("abc"), "abc");
    EXPECT_EQ(DecodeCp932("\xB1\xB2"), "ｱｲ");
    EXPECT_EQ(DecodeCp932("\x8A\xBF\x8E\x9A"), "漢字");
    EXPECT_EQ(DecodeCp932(""), "");
}

TEST(Cp932, UndecodableBytesBecomeReplacementEachWithoutLosingTheRest) {
    // 0xA0 and 0xFD..0xFF are no characters; a lead byte at the end has no partner.
    EXPECT_EQ(DecodeCp932("a\xFF"
                          "b"),
              "a\uFFFD"
              "b");
    EXPECT_EQ(DecodeCp932("a\x81"), "a\uFFFD");
    EXPECT_EQ(DecodeCp932("\xFD\xFE\xFF"), "\uFFFD\uFFFD\uFFFD");
    // A lead byte before a byte that cannot follow it: only the lead byte is lost to U+FFFD.
    EXPECT_EQ(DecodeCp932("\x81\x0A"
                          "x"),
              "\uFFFD\nx");
}

TEST(Cp932, EncodesTheUsualVariantsToOneByteSequence) {
    // Wave dash and full-width tilde both become 0x8160.
    EXPECT_EQ(EncodeCp932("\u301C"), "\x81\x60");
    EXPECT_EQ(EncodeCp932("\uFF5E"), "\x81\x60");
    EXPECT_EQ(EncodeCp932("・"), "\x81\x45");
    EXPECT_EQ(EncodeCp932("\u3000"), "\x81\x40");
    EXPECT_EQ(EncodeCp932("ｴﾗｰ"), "\xB4\xD7\xB0");
    EXPECT_EQ(EncodeCp932("①"), "\x87\x40");  // NEC special row
}

TEST(Cp932, ReportsTheFirstCharacterItCannotHold) {
    struct Case {
        const char* utf8;
        char32_t character;
        size_t offset;
    };
    for (const Case& c :
         {Case{"ab\U0001F600cd", U'\U0001F600', 2}, Case{"\U00020BB7野家", U'\U00020BB7', 0},
          Case{"漢\u00E9", U'\u00E9', 3}}) {
        Cp932Failure failure;
        EXPECT_FALSE(EncodeCp932(c.utf8, &failure).has_value()) << c.utf8;
        EXPECT_EQ(failure.character, c.character) << c.utf8;
        EXPECT_EQ(failure.offset, c.offset) << c.utf8;
    }
    Cp932Failure bad;
    EXPECT_FALSE(EncodeCp932("a\xC3", &bad).has_value());  // broken UTF-8
    EXPECT_EQ(bad.offset, 1u);
}

TEST(Cp932, ValidTextSurvivesTheRoundTrip) {
    const std::string text = "見本工房 ﾐﾎﾝ mihon@example.jp 〒100-0001 東京都千代田区";
    auto bytes = EncodeCp932(text);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(DecodeCp932(*bytes), text);
}

TEST(Cp932, PrefixNeverSplitsADoubleByteCharacter) {
    const std::string kanji = "\x8A\xBF\x8E\x9A";  // 漢字
    EXPECT_EQ(Cp932Prefix("a" + kanji, 2), "a");
    EXPECT_EQ(Cp932Prefix("a" + kanji, 3), "a\x8A\xBF");
    EXPECT_EQ(Cp932Prefix(kanji, 10), kanji);
    EXPECT_EQ(Cp932Prefix("\xB1\xB2\xB3", 2), "\xB1\xB2");  // half-width kana are single bytes
    EXPECT_EQ(Cp932Prefix("ab\x81", 3), "ab\x81");          // a lone lead byte at the end stays
    // The lead bytes at the top of the range, 0xF0-0xFC (user-defined and IBM extensions such
    // as 髙 FB FC and 﨑 FA B1), pair up like the others.
    for (int lead = 0xF0; lead <= 0xFC; ++lead) {
        const std::string pair{static_cast<char>(lead), '\x40'};
        EXPECT_EQ(Cp932Prefix("a" + pair, 2), "a") << lead;
        EXPECT_EQ(Cp932Prefix("a" + pair, 3), "a" + pair) << lead;
    }
    EXPECT_EQ(Cp932FromUtf8("髙﨑"), "\xFB\xFC\xFA\xB1");
}

TEST(Cp932, LeadBytesEndWhereTheirRangesEnd) {
    const struct {
        unsigned char byte;
        bool lead;
    } edges[] = {{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
                 {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}};
    for (const auto& e : edges) {
        SCOPED_TRACE(static_cast<int>(e.byte));
        EXPECT_EQ(IsCp932LeadByte(e.byte), e.lead);
        // A lead byte takes the next byte with it; any other stands alone.
        const std::string text{'a', static_cast<char>(e.byte), '\x40'};
        EXPECT_EQ(Cp932Prefix(text, 2), e.lead ? "a" : text.substr(0, 2));
    }
    // 0x9F 0x40 (檗), at the top of the first lead range, is one character and never cut.
    const std::string kanji = "\x9F\x40";
    EXPECT_EQ(DecodeCp932(kanji).size(), 3u) << "one character, three UTF-8 bytes";
    EXPECT_EQ(Cp932Prefix("ab" + kanji + "c", 3), "ab");
    EXPECT_EQ(Cp932Prefix("ab" + kanji + "c", 4), "ab" + kanji);
}

}  // namespace
}  // namespace quendal
