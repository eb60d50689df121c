#include "form/validation.h"

#include <array>

#include "platform/cp932.h"

namespace quendal {
namespace {

struct Rule {
    const char* messageUtf8;
    int focusControl;
};

constexpr std::array<Rule, 12> kRules = {{
    {"・ﾗｲﾌﾞﾗﾘ作者番号が入力されていません。\n", 1002},
    {"・名前が入力されていません。\n", 1003},
    {"・名前(よみ)が入力されていません。\n", 1005},
    {"・ハンドルが入力されていません。\n", 1006},
    {"・名前とハンドルの両方は非公開には出来ません。\n", 1007},
    {"・メールアドレスが入力されていません。\n", 1012},
    {"・ホームページが入力されていません。\n", 1016},
    {"・郵便番号が入力されていません。\n", 1022},
    {"・都道府県が入力されていません。\n", 1028},
    {"・市区町村が入力されていません。\n", 1029},
    {"・町名番地が入力されていません。\n", 1025},
    {"・電話番号が入力されていません。\n", 1027},
}};

const std::array<std::string, 12>& Messages() {
    static const std::array<std::string, 12> messages = [] {
        std::array<std::string, 12> out;
        for (size_t i = 0; i < kRules.size(); ++i) out[i] = Cp932FromUtf8(kRules[i].messageUtf8);
        return out;
    }();
    return messages;
}

}  // namespace

ValidationCode ValidateForm(const FormRecord& r, std::string& messages) {
    const bool failed[12] = {
        r.kind == FormKind::Change && TextOf(r.authorNumber).empty(),
        TextOf(r.name).empty(),
        TextOf(r.nameReading).empty(),
        TextOf(r.handle1).empty() && TextOf(r.handle2).empty(),
        r.nameHidden != 0 && (r.handle1Hidden != 0 || r.handle2Hidden != 0),
        TextOf(r.mail1).empty() && TextOf(r.mail2).empty(),
        TextOf(r.url1).empty() && TextOf(r.url2).empty(),
        TextOf(r.postalCode).empty(),
        TextOf(r.prefecture).empty(),
        TextOf(r.city).empty(),
        TextOf(r.street).empty(),
        TextOf(r.phone).empty(),
    };
    messages.clear();
    ValidationCode code = 0;
    for (int i = 0; i < 12; ++i) {
        if (!failed[i]) continue;
        messages += Messages()[i];
        if (code == 0) code = i + 1;
    }
    return messages.empty() ? 0 : code;
}

int FocusControlFor(ValidationCode code) {
    if (code < 1 || code > 12) return 0;
    return kRules[code - 1].focusControl;
}

}  // namespace quendal
