#include "form/form_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_text.h"

namespace quendal {
namespace {

using test::Sj;

TEST(FormRecord, NewRecordIsAllZero) {
    FormRecord r;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    for (size_t i = 0; i < sizeof r; ++i) ASSERT_EQ(bytes[i], 0) << "offset " << i;
}

TEST(FormRecord, TextOfStopsAtNulOrWidth) {
    FormRecord r;
    std::memcpy(r.name, "abc\0xyz", 7);
    EXPECT_EQ(TextOf(r.name), "abc");
    std::memset(r.name, 'n', sizeof r.name);
    r.nameHidden = 1;
    EXPECT_EQ(TextOf(r.name), std::string(101, 'n'));
}

struct CutCase {
    const char* what;
    size_t width;
    std::string typed;
    std::string stored;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.what; }

class WindowCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(WindowCut, StoresAtMostWidthLessTwoBytes) {
    const CutCase& c = GetParam();
    std::vector<char> field(c.width, '\0');
    StoreTypedText(field.data(), c.width, c.typed);
    EXPECT_EQ(std::string(field.data()), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, WindowCut,
    ::testing::Values(
        CutCase{"name 100 bytes", 101, std::string(100, 'a'), std::string(99, 'a')},
        CutCase{"name 99 bytes", 101, std::string(99, 'a'), std::string(99, 'a')},
        CutCase{"name empty", 101, "", ""}, CutCase{"postal 7", 9, "1234567", "1234567"},
        CutCase{"postal 8", 9, "12345678", "1234567"},
        CutCase{"author PA and six digits", 9, "PA123456", "PA12345"},
        CutCase{"phone 14", 16, std::string(14, '9'), std::string(14, '9')},
        CutCase{"phone 15", 16, std::string(15, '9'), std::string(14, '9')},
        CutCase{"comment 249 with CR LF", 251,
                std::string(100, 'x') + "\r\n" + std::string(147, 'y'),
                std::string(100, 'x') + "\r\n" + std::string(147, 'y')},
        CutCase{"comment 250", 251, std::string(250, 'c'), std::string(249, 'c')},
        // 98 single bytes then a double-byte character whose second byte would be the 100th.
        CutCase{"name double byte at the edge", 101, std::string(98, 'a') + Sj("漢"),
                std::string(98, 'a')},
        CutCase{"name double byte fits", 101, std::string(97, 'a') + Sj("漢"),
                std::string(97, 'a') + Sj("漢")},
        CutCase{"phone kanji run", 16, Sj("一二三四五六七八"), Sj("一二三四五六七")},
        // Lead bytes 0xF0-0xFC (髙 is FB FC, 﨑 is FA B1) are double-byte too.
        CutCase{"name lead FB at the edge", 101, std::string(98, 'a') + Sj("髙"),
                std::string(98, 'a')},
        CutCase{"name lead FA fits", 101, std::string(97, 'a') + Sj("﨑"),
                std::string(97, 'a') + Sj("﨑")},
        CutCase{"phone lead FB run", 16, Sj("髙髙髙髙髙髙髙髙"), Sj("髙髙髙髙髙髙髙")}),
    test::CaseName());

TEST(FormRecord, WindowCutLeavesBytesBehindTheNul) {
    FormRecord r;
    std::memset(r.city, 'z', sizeof r.city);
    StoreTypedText(r.city, "ab");
    EXPECT_EQ(TextOf(r.city), "ab");
    EXPECT_EQ(r.city[3], 'z');
}

TEST(FormRecord, StoreTextRefusesWhatDoesNotFitWhole) {
    FormRecord r;
    EXPECT_TRUE(StoreText(r.name, std::string(100, 'a')));
    EXPECT_EQ(TextOf(r.name).size(), 100u);
    EXPECT_FALSE(StoreText(r.name, std::string(101, 'b')));
    EXPECT_EQ(TextOf(r.name), std::string(100, 'a'));
}

TEST(Prefectures, FortyEightEntriesInJisOrder) {
    ASSERT_EQ(kPrefectures.size(), 48u);
    EXPECT_EQ(kPrefectures[0], "");
    EXPECT_EQ(kPrefectures[1], Sj("北海道"));
    EXPECT_EQ(kPrefectures[13], Sj("東京都"));
    EXPECT_EQ(kPrefectures[47], Sj("沖縄県"));
    size_t longest = 0;
    for (const auto& p : kPrefectures) longest = std::max(longest, p.size());
    EXPECT_EQ(longest, 8u);
}

TEST(Prefectures, PinnedToTheirBytes) {
    // A codec change must not move these.
    EXPECT_EQ(kPrefectures[13], "\x93\x8C\x8B\x9E\x93\x73");          // 東京都
    EXPECT_EQ(kPrefectures[14], "\x90\x5F\x93\xDE\x90\xEC\x8C\xA7");  // 神奈川県
}

}  // namespace
}  // namespace quendal
