#include "res/version_info.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"

namespace quendal {
namespace {

TEST(VersionInfo, OneTranslationEntryNamesItsBlockInLowerCaseHex) {
    const struct {
        std::vector<uint8_t> translation;
        const char* prefix;
    } cases[] = {
        {{0x11, 0x04, 0xB0, 0x04}, "\\StringFileInfo\\041104b0\\"},
        {{0x09, 0x04, 0xE4, 0x04}, "\\StringFileInfo\\040904e4\\"},
        {{0xAB, 0xCD, 0x01, 0xEF}, "\\StringFileInfo\\cdabef01\\"},
        // Anything but exactly one entry: the fixed block.
        {{}, "\\StringFileInfo\\040904E4\\"},
        {{0x11, 0x04}, "\\StringFileInfo\\040904E4\\"},
        {{0x11, 0x04, 0xB0, 0x04, 0x09, 0x04, 0xE4, 0x04}, "\\StringFileInfo\\040904E4\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(StringFileInfoPrefix(c.translation), c.prefix);
}

TEST(VersionInfo, OwnResourceHoldsTheProductValuesUnderItsTranslation) {
    const VersionResource& own = OwnVersionResource();
    const auto translation = QueryTranslation(own);
    ASSERT_TRUE(translation);
    EXPECT_EQ(*translation, (std::vector<uint8_t>{0x11, 0x04, 0xB0, 0x04}));
    const std::string block = StringFileInfoPrefix(*translation);
    EXPECT_EQ(block, "\\StringFileInfo\\041104b0\\");

    EXPECT_EQ(QueryVersionString(own, block + "ProductName"),
              Cp932FromUtf8("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"));
    EXPECT_EQ(QueryVersionString(own, block + "ProductVersion"), "1, 0, 0, 1");
    EXPECT_EQ(QueryVersionString(own, block + "FileVersion"), "1, 0, 0, 1");
    const auto rights = QueryVersionString(own, block + "LegalCopyright");
    ASSERT_TRUE(rights);
    EXPECT_NE(rights->find("Copyright"), std::string::npos);
    EXPECT_EQ(QueryVersionString(own, "\\StringFileInfo\\040904E4\\ProductName"), std::nullopt);

    const uint16_t expected[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(own.fileVersion[i], expected[i]);
        EXPECT_EQ(own.productVersion[i], expected[i]);
    }
}

}  // namespace
}  // namespace quendal
