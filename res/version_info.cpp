#include "res/version_info.h"

#include <cstdio>

#include "platform/cp932.h"
#include "res/version_config.h"

namespace quendal {

std::string StringFileInfoPrefix(std::span<const uint8_t> translation) {
    if (translation.size() != 4) return "\\StringFileInfo\\040904E4\\";
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%02x%02x%02x%02x\\", translation[1],
                  translation[0], translation[3], translation[2]);
    return prefix;
}

const VersionResource& OwnVersionResource() {
    static const VersionResource resource = [] {
        VersionResource r{};
        const uint16_t version[4] = {QUENDAL_VERSION_MAJOR, QUENDAL_VERSION_MINOR,
                                     QUENDAL_VERSION_PATCH, QUENDAL_VERSION_TWEAK};
        for (int i = 0; i < 4; ++i) r.fileVersion[i] = r.productVersion[i] = version[i];
        // Japanese (0x0411), Unicode (0x04B0).
        r.translation = {0x11, 0x04, 0xB0, 0x04};
        const std::string block = StringFileInfoPrefix(r.translation);
        const std::pair<const char*, const char*> values[] = {
            {"Comments", ""},
            {"CompanyName", ""},
            {"FileDescription", "Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"},
            {"FileVersion", QUENDAL_VERSION_TEXT},
            {"InternalName", "quendal"},
            {"LegalCopyright", "Copyright (C) 2026 quendal developers"},
            {"LegalTrademarks", ""},
            {"OriginalFilename", "quendal"},
            {"PrivateBuild", ""},
            {"ProductName", "Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"},
            {"ProductVersion", QUENDAL_VERSION_TEXT},
            {"SpecialBuild", ""},
        };
        for (const auto& [key, utf8] : values) r.strings.emplace(block + key, Cp932FromUtf8(utf8));
        return r;
    }();
    return resource;
}

std::optional<std::vector<uint8_t>> QueryTranslation(const VersionResource& resource) {
    if (resource.translation.empty()) return std::nullopt;
    return resource.translation;
}

std::optional<std::string> QueryVersionString(const VersionResource& resource,
                                              std::string_view path) {
    auto it = resource.strings.find(path);
    if (it == resource.strings.end()) return std::nullopt;
    return it->second;
}

}  // namespace quendal
