#include "res/string_table.h"

#include <map>

#include "platform/cp932.h"

namespace quendal {
namespace {

const std::map<int, std::string>& Table() {
    static const std::map<int, std::string> table = [] {
        const std::pair<int, const char*> utf8[] = {
            {101, "ﾊﾞｰｼﾞｮﾝ情報(&A)"},
            {102, "%lu KB"},
            {106,
             "このﾌｧｲﾙは対応したﾊﾞｰｼﾞｮﾝではありません。\n"
             "\u3000\u3000\u3000\u3000ｿﾌﾄﾊﾞｰｼﾞｮﾝ  ：%s\n"
             "        ﾌｧｲﾙﾊﾞｰｼﾞｮﾝ：%s"},
            {32773, "作業中の申請ﾌｫｰﾑをZovaro提出用に変換します。"},
            {57600, "新規に申請ﾌｫｰﾑを作成します。"},
            {57601, "既存の申請ﾌｫｰﾑを開きます。"},
            {57603, "作業中の申請ﾌｫｰﾑを保存します。"},
            {57604, "作業中の申請ﾌｫｰﾑを新しい名前で保存します。"},
            {57664, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
            {57665, "quendalを終了します。"},
            {57670, "ﾍﾙﾌﾟﾌｧｲﾙを表示します。"},
        };
        std::map<int, std::string> out;
        for (const auto& [id, text] : utf8) out.emplace(id, Cp932FromUtf8(text));
        return out;
    }();
    return table;
}

}  // namespace

const std::string& LoadResourceString(int id) {
    static const std::string empty;
    auto it = Table().find(id);
    return it == Table().end() ? empty : it->second;
}

const std::string& ErrorCaption() {
    static const std::string caption = Cp932FromUtf8("ｴﾗｰﾒｯｾｰｼﾞ");
    return caption;
}

}  // namespace quendal
