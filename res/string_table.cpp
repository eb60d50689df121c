#include "res/string_table.h"

#include <map>

#include "platform/cp932.h"

namespace quendal {
namespace {

const std::map<int, std::string>& Table() {
    static const std::map<int, std::string> table = [] {
        const std::pair<int, const char*> utf8[] = {
            {kIdsAboutMenu, "ﾊﾞｰｼﾞｮﾝ情報(&A)"},
            {kIdsMemoryFormat, "%lu KB"},
            {kIdsVersionMismatch,
             "このﾌｧｲﾙは対応したﾊﾞｰｼﾞｮﾝではありません。\n"
             "\u3000\u3000\u3000\u3000ｿﾌﾄﾊﾞｰｼﾞｮﾝ  ：%s\n"
             "        ﾌｧｲﾙﾊﾞｰｼﾞｮﾝ：%s"},
            {kCmdConvert, "作業中の申請ﾌｫｰﾑをZovaro提出用に変換します。"},
            {kCmdNewForm, "新規に申請ﾌｫｰﾑを作成します。"},
            {kCmdOpenForm, "既存の申請ﾌｫｰﾑを開きます。"},
            {kCmdSaveForm, "作業中の申請ﾌｫｰﾑを保存します。"},
            {kCmdSaveFormAs, "作業中の申請ﾌｫｰﾑを新しい名前で保存します。"},
            {kCmdAbout, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
            {kCmdPickTemplate, "使うﾃﾝﾌﾟﾚｰﾄ(form_au.def)を指定します。"},
            {kCmdExit, "quendalを終了します。"},
            {kCmdHelp, "ﾍﾙﾌﾟﾌｧｲﾙを表示します。"},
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
