// The program's version information, kept the way a version resource keeps it: string values
// under "\StringFileInfo\<language><code page>\" and the translation under
// "\VarFileInfo\Translation".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quendal {

struct VersionResource {
    uint16_t fileVersion[4];
    uint16_t productVersion[4];
    // Pairs of little-endian 16-bit words: language, then code page.
    std::vector<uint8_t> translation;
    // Full query path → value (CP932).
    std::map<std::string, std::string, std::less<>> strings;
};

// This program's own, built from the project version.
const VersionResource& OwnVersionResource();

// The bytes of "\VarFileInfo\Translation", or the text of a string value's path; nothing for a
// path the resource does not hold.
std::optional<std::vector<uint8_t>> QueryTranslation(const VersionResource& resource);
std::optional<std::string> QueryVersionString(const VersionResource& resource,
                                              std::string_view path);

// Where the string values are looked for: from exactly one translation entry (4 bytes) the
// block "\StringFileInfo\llllcccc\" (lower-case hex), for anything else
// "\StringFileInfo\040904E4\".
std::string StringFileInfoPrefix(std::span<const uint8_t> translation);

}  // namespace quendal
