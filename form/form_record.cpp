/*
 * Fills fixed-width record fields without ever cutting a text short, and builds the prefecture
 * list once, during static initialization, by converting UTF-8 literals to CP932.
 */
#include "form/form_record.h"

#include "platform/cp932.h"

namespace quendal {

bool StoreText(char* field, size_t width, std::string_view text) {
    if (text.size() > width - 1) return false;
    // Zeroing the whole width first erases the old text's tail and supplies the closing NUL: 8
    // bytes stored in a 9-byte field leave the last byte zero.
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), text.size());
    return true;
}

namespace {
std::array<std::string, 48> MakePrefectures() {
    static const char* const kUtf8[48] = {
        "",       "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県",   "福島県",
        "茨城県", "栃木県", "群馬県", "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県",
        "富山県", "石川県", "福井県", "山梨県", "長野県", "岐阜県", "静岡県",   "愛知県",
        "三重県", "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県", "鳥取県",
        "島根県", "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県",   "高知県",
        "福岡県", "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県",
    };
    std::array<std::string, 48> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = Cp932FromUtf8(kUtf8[i]);
    return out;
}
}  // namespace

const std::array<std::string, 48> kPrefectures = MakePrefectures();

}  // namespace quendal
