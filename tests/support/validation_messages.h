// Validation's messages as a person reads them (UTF-8), written out once for the tests that
// check them: the form core's and zrgtool's.
#pragma once

#include <string>
#include <vector>

namespace quendal::testing {

// The messages of the rules, in rule order: rule 1's is [0].
inline const char* const kValidationMessages[12] = {
    "・ﾗｲﾌﾞﾗﾘ作者番号が入力されていません。\n",
    "・名前が入力されていません。\n",
    "・名前(よみ)が入力されていません。\n",
    "・ハンドルが入力されていません。\n",
    "・名前とハンドルの両方は非公開には出来ません。\n",
    "・メールアドレスが入力されていません。\n",
    "・ホームページが入力されていません。\n",
    "・郵便番号が入力されていません。\n",
    "・都道府県が入力されていません。\n",
    "・市区町村が入力されていません。\n",
    "・町名番地が入力されていません。\n",
    "・電話番号が入力されていません。\n",
};

// The messages of the failed rules `codes`, in the order given.
inline std::string ValidationMessagesFor(const std::vector<int>& codes) {
    std::string out;
    for (int c : codes) out += kValidationMessages[c - 1];
    return out;
}

}  // namespace quendal::testing
