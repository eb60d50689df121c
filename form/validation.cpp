#include "form/validation.h"

#include <array>

#include "form/form_fields.h"
#include "platform/cp932.h"

namespace quendal {
namespace {

struct Rule {
    ValidationRule rule;
    const char* messageUtf8;
    Field mend;  // where the person puts it right
};

constexpr std::array<Rule, kValidationRuleCount> kRules = {{
    {kRuleAuthorNumber, "・ﾗｲﾌﾞﾗﾘ作者番号が入力されていません。\n", Field::AuthorNumber},
    {kRuleName, "・名前が入力されていません。\n", Field::Name},
    {kRuleNameReading, "・名前(よみ)が入力されていません。\n", Field::NameReading},
    {kRuleHandle, "・ハンドルが入力されていません。\n", Field::Handle1},
    {kRuleNotNameAndHandlePrivate, "・名前とハンドルの両方は非公開には出来ません。\n",
     Field::NameHidden},
    {kRuleMail, "・メールアドレスが入力されていません。\n", Field::Mail1},
    {kRuleUrl, "・ホームページが入力されていません。\n", Field::Url1},
    {kRulePostalCode, "・郵便番号が入力されていません。\n", Field::PostalCode},
    {kRulePrefecture, "・都道府県が入力されていません。\n", Field::Prefecture},
    {kRuleCity, "・市区町村が入力されていません。\n", Field::City},
    {kRuleStreet, "・町名番地が入力されていません。\n", Field::Street},
    {kRulePhone, "・電話番号が入力されていません。\n", Field::Phone},
}};

// Rule n sits at [n - 1].
constexpr bool RulesInOrder() {
    for (size_t i = 0; i < kRules.size(); ++i) {
        if (kRules[i].rule != static_cast<int>(i + 1)) return false;
    }
    return true;
}
static_assert(RulesInOrder());

// Converted once, on the first call, then shared by later ones.
const std::array<std::string, kValidationRuleCount>& Messages() {
    static const std::array<std::string, kValidationRuleCount> messages = [] {
        std::array<std::string, kValidationRuleCount> out;
        for (size_t i = 0; i < kRules.size(); ++i) out[i] = Cp932FromUtf8(kRules[i].messageUtf8);
        return out;
    }();
    return messages;
}

}  // namespace

// Entry i of `failed` belongs to kRules[i], so a new rule needs its place in both. With only name
// and phone empty, entries 1 and 11 are set: two messages are gathered and kRuleName (2) is
// returned.
ValidationRule ValidateForm(const FormRecord& r, std::string& messages) {
    // In rule order.
    const bool failed[kValidationRuleCount] = {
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
    ValidationRule first = kRulesPassed;
    for (size_t i = 0; i < kRules.size(); ++i) {
        if (!failed[i]) continue;
        messages += Messages()[i];
        // Later failures add their message but leave the first rule in place.
        if (first == kRulesPassed) first = kRules[i].rule;
    }
    return first;
}

std::optional<Field> FieldToMend(ValidationCode code) {
    if (code < 1 || code > kValidationRuleCount) return std::nullopt;
    return kRules[static_cast<size_t>(code - 1)].mend;
}

}  // namespace quendal
