/*
 * Checks the in-memory record and its fixed-width texts, then the prefecture table whose entries
 * are stored in it.
 */
#include "form/form_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_text.h"

namespace quendal {
namespace {

using test::Sj;

// Looks at raw bytes, alignment included, because other tests compare records with memcmp.
TEST(FormRecord, NewRecordIsAllZero) {
    FormRecord r;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    for (size_t i = 0; i < sizeof r; ++i) ASSERT_EQ(bytes[i], 0) << "offset " << i;
}

TEST(FormRecord, TextOfStopsAtNulOrWidth) {
    FormRecord r;
    // memcpy carries the NUL and the letters behind it; strcpy would stop at the NUL.
    std::memcpy(r.name, "abc\0xyz", 7);
    EXPECT_EQ(TextOf(r.name), "abc");
    std::memset(r.name, 'n', sizeof r.name);
    r.nameHidden = 1;
    EXPECT_EQ(TextOf(r.name), std::string(101, 'n'));
}

TEST(FormRecord, StoreTextRefusesWhatDoesNotFitWhole) {
    FormRecord r;
    // 100 bytes and a NUL fill the field's 101. One byte more is refused and the earlier text
    // stays, with nothing cut.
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
    // Four double-byte characters, as in entry 14.
    EXPECT_EQ(longest, 8u);
}

// Literal bytes, so Sj cannot shift along with the table unnoticed.
TEST(Prefectures, PinnedToTheirBytes) {
    // A codec change must not move these.
    EXPECT_EQ(kPrefectures[13], "\x93\x8C\x8B\x9E\x93\x73");          // 東京都
    EXPECT_EQ(kPrefectures[14], "\x90\x5F\x93\xDE\x90\xEC\x8C\xA7");  // 神奈川県
}

}  // namespace
}  // namespace quendal
