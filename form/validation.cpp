#include "form/validation.h"

#include <array>

#include "form/form_fields.h"
#include "platform/cp932.h"

namespace quendal {
namespace {

struct Rule {
    const char* messageUtf8;
    const char* focusField;  // the key of the field whose control takes the focus
};

constexpr std::array<Rule, 12> kRules = {{
    {"・ﾗｲﾌﾞﾗﾘ作者番号が入力されていません。\n", "authorNumber"},
    {"・名前が入力されていません。\n", "name"},
    {"・名前(よみ)が入力されていません。\n", "nameReading"},
    {"・ハンドルが入力されていません。\n", "handle1"},
    {"・名前とハンドルの両方は非公開には出来ません。\n", "nameHidden"},
    {"・メールアドレスが入力されていません。\n", "mail1"},
    {"・ホームページが入力されていません。\n", "url1"},
    {"・郵便番号が入力されていません。\n", "postalCode"},
    {"・都道府県が入力されていません。\n", "prefecture"},
    {"・市区町村が入力されていません。\n", "city"},
    {"・町名番地が入力されていません。\n", "street"},
    {"・電話番号が入力されていません。\n", "phone"},
}};

constexpr bool RulesNameFields() {
    for (const Rule& rule : kRules) {
        if (!FindFormField(rule.focusField)) return false;
    }
    return true;
}
static_assert(RulesNameFields());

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
    return FindFormField(kRules[code - 1].focusField)->control;
}

}  // namespace quendal
