/*
 * Pins the program's own version record to literals, so changing one means changing both.
 */
#include "res/version_info.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"

namespace quendal {
namespace {

TEST(VersionInfo, OwnVersionHoldsTheProductValues) {
    const ProgramVersion& own = OwnVersion();
    // The literal is UTF-8 and productName holds CP932 bytes, hence the conversion.
    EXPECT_EQ(own.productName, Cp932FromUtf8("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"));
    EXPECT_EQ(own.versionText, "1, 0, 0, 1");
    EXPECT_NE(own.rights.find("Copyright"), std::string::npos);
    const uint16_t expected[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(own.numbers[i], expected[i]);
}

}  // namespace
}  // namespace quendal
