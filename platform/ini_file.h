// Ini files: "[section]" lines, "key=value" lines, CP932 text.
//
// Reading: section and key names match whatever their letter case; blanks around the key and
// around '=' do not count; the value is trimmed of surrounding blanks, loses one pair of
// enclosing double quotes and ends at a NUL or a lone CR. The first matching key of the first
// matching section wins. Writing: replaces the value of that key, or adds the key to the end of its
// section, or adds the section to the end of the file; every other byte of the file stays as it
// was. A value that a reader would trim or unquote is written in quotes, so that it reads back as
// it was.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quendal {

// A value is read into a 512-byte buffer with its terminating NUL: at most 511 bytes.
inline constexpr size_t kIniValueLimit = 511;

// The value of `key` in `section` of ini text; nothing when the section or key is missing.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key);

// The ini text with `key` in `section` set to `value`. Nothing when the names or the value
// cannot be written as one line each (line breaks, NUL, '=' in a key, ']' in a section,
// surrounding blanks in a name).
std::optional<std::string> WithIniValue(std::string_view text, std::string_view section,
                                        std::string_view key, std::string_view value);

// The value from the file at `path`, cut to `limit` bytes; `defaultValue` (cut the same way)
// when the file, the section or the key is missing or the file cannot be read.
std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view defaultValue = {}, size_t limit = kIniValueLimit);

// A name or value that cannot be written as one line (see WithIniValue).
class IniValueRefused : public std::runtime_error {
  public:
    IniValueRefused(std::string_view section, std::string_view key);
};

// Where the program at `executablePath` keeps its ini file, <base name>.ini: beside it when
// the user owns its folder and is not root (a copy unpacked in one's own folder; the rule is
// MayKeepSettingsIn's, platform/user_folders.h), else
// `configFolder`/<base name>/<base name>.ini. An installed program's folder is never used, not
// even by root: an ini planted there would steer every user's program. Empty when the ini is
// not to be beside it and `configFolder` is empty.
std::string IniPathFor(const std::string& executablePath, const std::string& configFolder);

// Stores the value, creating the file (not its folder), the section and the key as needed; the
// file is replaced atomically and for the user alone (FileAccess::Private). Throws FileError when
// the file could not be read or written and IniValueRefused when the value cannot be stored; the
// file is then left as it was.
void WriteIniValue(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value);

}  // namespace quendal
