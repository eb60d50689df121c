// Any bytes as an ini file, read, then written with one value and read again.
//
// Input: TEXT [NUL VALUE [NUL SECTION [NUL KEY]]]. The whole input, NULs and all, is the file
// that is read; TEXT is the text that is written to. CR and LF are taken out of VALUE, so that
// it can always be stored; SECTION and KEY default to the mail-server setting's names.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"
#include "tests/support/temp_folder.h"

namespace {

using quendal::FindIniValue;
using quendal::kIniValueLimit;
using quendal::WithIniValue;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "ini_file_fuzz: %s\n", what);
    std::abort();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// What a reader makes of a stored value: blanks around it go, then one pair of quotes.
std::string AsRead(std::string_view value) {
    value = Trim(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

bool HasAny(std::string_view s, std::string_view bytes) {
    return s.find_first_of(bytes) != std::string_view::npos;
}

// The names a writer promises to accept (see ini_file.h).
bool Writable(std::string_view section, std::string_view key) {
    const std::string_view breaks("\r\n\0", 3);
    auto name = [&](std::string_view n, std::string_view forbidden) {
        return !n.empty() && Trim(n) == n && !HasAny(n, breaks) && !HasAny(n, forbidden);
    };
    return name(section, "]") && name(key, "=") && key.front() != '[';
}

struct Line {
    std::string_view content;  // without CR LF or LF
    bool ended;                // has a line end
};

std::vector<Line> Lines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        bool ended = lf != std::string_view::npos;
        if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back({line, ended});
        text = ended ? text.substr(lf + 1) : std::string_view();
    }
    return lines;
}

// Lines outside the written one are the same, and only the last line of a text without a
// final line end may have gained one.
bool Kept(const Line& before, const Line& after, bool lastBefore) {
    return before.content == after.content &&
           (before.ended == after.ended || (lastBefore && !before.ended));
}

// The written text differs from the old one in one replaced key line (same bytes up to '='),
// or in one inserted "key=value" line, with a section header and blank lines in front of it
// only when the section was new.
void CheckOnlyOneLineChanged(std::string_view text, std::string_view written,
                             std::string_view section, std::string_view key,
                             std::string_view value) {
    std::vector<Line> o = Lines(text);
    std::vector<Line> r = Lines(written);
    size_t prefix = 0;
    while (prefix < o.size() && prefix < r.size() &&
           Kept(o[prefix], r[prefix], prefix + 1 == o.size())) {
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < o.size() - prefix && suffix < r.size() - prefix &&
           Kept(o[o.size() - 1 - suffix], r[r.size() - 1 - suffix], suffix == 0)) {
        ++suffix;
    }
    const size_t oldMiddle = o.size() - prefix - suffix;
    const size_t newMiddle = r.size() - prefix - suffix;
    if (oldMiddle > 1) Fail("more than one old line changed");
    if (oldMiddle == 1) {
        if (newMiddle != 1) Fail("a replaced line became several");
        std::string_view before = o[prefix].content;
        std::string_view after = r[prefix].content;
        size_t eq = before.find('=');
        if (eq == std::string_view::npos || after.substr(0, eq + 1) != before.substr(0, eq + 1)) {
            Fail("the replaced line is not the key's line");
        }
        if (AsRead(after.substr(eq + 1)) != value) Fail("the replaced line lost the value");
        return;
    }
    if (newMiddle == 0) return;  // the stored value was already exactly this one
    const std::string keyStart = std::string(key) + "=";
    const std::string header = "[" + std::string(section) + "]";
    bool sawKey = false;
    for (size_t i = prefix; i < prefix + newMiddle; ++i) {
        std::string_view line = r[i].content;
        if (!sawKey && line.substr(0, keyStart.size()) == keyStart &&
            AsRead(line.substr(keyStart.size())) == value) {
            sawKey = true;
        } else if (sawKey || (!line.empty() && line != header)) {
            Fail("an added line is neither the key, its section nor a blank");
        }
    }
    if (!sawKey) Fail("the added lines hold no key line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    std::string_view rest = input;
    while (parts.size() < 3) {
        size_t nul = rest.find('\0');
        if (nul == std::string_view::npos) break;
        parts.push_back(rest.substr(0, nul));
        rest.remove_prefix(nul + 1);
    }
    parts.push_back(rest);
    const std::string_view text = parts[0];
    std::string value;
    if (parts.size() > 1) {
        for (char c : parts[1]) {
            if (c != '\r' && c != '\n') value.push_back(c);
        }
    }
    const std::string_view section = parts.size() > 2 ? parts[2] : "Server Section";
    const std::string_view key = parts.size() > 3 ? parts[3] : "MailServer";

    // Reading the whole input as a file: the text-level value, cut to the limit.
    static const quendal::testing::TempFolder folder;
    static const std::string path = folder / "quendal.ini";
    quendal::testing::WriteBytes(path, input);
    std::optional<std::string> found = FindIniValue(input, section, key);
    if (found && found->find('\n') != std::string::npos) Fail("a value spans lines");
    const std::string read = quendal::ReadIniValue(path, section, key, "(none)");
    if (read.size() > kIniValueLimit) Fail("the read value is over the limit");
    if (read != (found ? *found : std::string("(none)")).substr(0, kIniValueLimit)) {
        Fail("the file read differs from the text read");
    }

    // Writing one value into TEXT.
    std::optional<std::string> written = WithIniValue(text, section, key, value);
    if (written.has_value() != Writable(section, key)) {
        Fail("writable names refused, or the reverse");
    }
    if (!written) return 0;
    std::optional<std::string> back = FindIniValue(*written, section, key);
    if (!back || *back != value) Fail("the written value does not read back");
    CheckOnlyOneLineChanged(text, *written, section, key, value);

    // Writing it again replaces the line it is in; nothing else moves.
    std::optional<std::string> again = WithIniValue(*written, section, key, value);
    if (!again || Lines(*again).size() != Lines(*written).size()) {
        Fail("a second write added lines");
    }
    if (FindIniValue(*again, section, key) != back) Fail("a second write changed the value");
    return 0;
}
