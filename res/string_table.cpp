/*
 * Keeps the texts as UTF-8 literals and converts them to CP932 once, on the first lookup; later
 * lookups return references into the same unchanging map, or to one shared empty string.
 */
#include "res/string_table.h"

#include <map>

#include "platform/cp932.h"

namespace quendal {
namespace {

const std::map<int, std::string>& Table() {
    static const std::map<int, std::string> table = [] {
        const std::pair<int, const char*> utf8[] = {
            {kIdsMemoryFormat, "%lu KB"},
            {kIdsVersionMismatch,
             "このﾌｧｲﾙは対応したﾊﾞｰｼﾞｮﾝではありません。\n"
             "\u3000\u3000\u3000\u3000ｿﾌﾄﾊﾞｰｼﾞｮﾝ  ：%s\n"
             "        ﾌｧｲﾙﾊﾞｰｼﾞｮﾝ：%s"},
        };
        std::map<int, std::string> out;
        // emplace keeps the first text if an id is listed twice.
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
