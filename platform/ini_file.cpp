#include "platform/ini_file.h"

#include <vector>

#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/exe_path.h"
#include "platform/file_error.h"
#include "platform/program_io.h"
#include "platform/user_folders.h"

namespace quendal {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Letter case is ignored for ASCII letters only, and never for the second byte of a
// double-byte character (those bytes overlap the ASCII letters).
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    bool trail = false;
    for (size_t i = 0; i < a.size(); ++i) {
        // `trail` is set when the byte before was a lead byte. 83 41 and 83 61 are thus different
        // characters, although 41 and 61 alone are "A" and "a".
        if (trail) {
            if (a[i] != b[i]) return false;
            trail = false;
            continue;
        }
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
        trail = IsCp932LeadByte(static_cast<unsigned char>(a[i]));
    }
    return true;
}

struct Line {
    size_t begin;       // first byte
    size_t contentEnd;  // end of the text, before CR LF or LF
    size_t end;         // after the line end (== contentEnd on a last line without one)
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    size_t pos = 0;
    // Text that ends in LF gets no empty line after it, and empty text gives no lines at all.
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        Line line{};
        line.begin = pos;
        if (lf == std::string_view::npos) {
            line.contentEnd = line.end = text.size();
        } else {
            line.end = lf + 1;
            // For "a=1\r\n" contentEnd is 3 and end is 5. The test against `pos` keeps an empty
            // line from looking at a byte before its own start.
            line.contentEnd = (lf > pos && text[lf - 1] == '\r') ? lf - 1 : lf;
        }
        lines.push_back(line);
        pos = line.end;
    }
    return lines;
}

std::string_view Content(std::string_view text, const Line& line) {
    return text.substr(line.begin, line.contentEnd - line.begin);
}

// The section name of a header line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view content) {
    std::string_view t = Trim(content);
    if (t.empty() || t.front() != '[') return std::nullopt;
    // The first "]" closes the name and whatever follows it is ignored. A line with "[" but no "]"
    // is no header and may still be read as a key line.
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    size_t valueBegin;  // offsets into the line's content: the trimmed value, quotes included
    size_t valueEnd;
};

std::optional<KeyLine> ParseKeyLine(std::string_view content) {
    size_t eq = content.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // Only the first "=" divides, so later ones belong to the value. A leading ";" has no special
    // meaning here: it stays part of the key, so ";k=1" does not match "k". For the content `k =
    // "x"` the value runs from 4 to 7.
    KeyLine k{Trim(content.substr(0, eq)), eq + 1, content.size()};
    while (k.valueBegin < k.valueEnd && IsBlank(content[k.valueBegin])) ++k.valueBegin;
    while (k.valueEnd > k.valueBegin && IsBlank(content[k.valueEnd - 1])) --k.valueEnd;
    return k;
}

std::string Unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    // A value ends at a NUL, as in the buffer it was once read into, or at a lone CR: no
    // writer stores either, so what is read can always be written back.
    return std::string(value.substr(0, value.find_first_of(std::string_view("\r\0", 2))));
}

// The value as it is written so that a reader gets it back whole: in quotes when the reader
// would otherwise take its surrounding blanks or quotes off.
std::string Stored(std::string_view value) {
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (!quoted && Trim(value) == value) return std::string(value);
    return "\"" + std::string(value) + "\"";
}

struct Location {
    std::optional<size_t> keyLine;      // index of the first matching key line
    std::optional<size_t> sectionLast;  // last non-blank line of the first matching section
};

// A section may occur more than once: the key is looked for in each of them, but only the first
// one sets sectionLast. With "[a]", "x=1", an empty line and "[b]", looking for "y" in "a" gives
// no keyLine and sectionLast 1, so a new key lands above the empty line.
Location Locate(std::string_view text, const std::vector<Line>& lines, std::string_view section,
                std::string_view key) {
    Location where;
    bool inSection = false;
    bool inFirstSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view content = Content(text, lines[i]);
        if (auto name = SectionName(content)) {
            inSection = SameName(*name, section);
            // Must be worked out before sectionLast is set below, because an unset sectionLast is
            // what marks the first match. The header itself then counts as the last line, so a
            // section without keys has a place too.
            inFirstSection = inSection && !where.sectionLast;
            if (inFirstSection) where.sectionLast = i;
            continue;
        }
        if (!inSection) continue;
        if (inFirstSection && !Trim(content).empty()) where.sectionLast = i;
        auto k = ParseKeyLine(content);
        if (k && SameName(k->key, key)) {
            where.keyLine = i;
            return where;
        }
    }
    return where;
}

bool HasAny(std::string_view s, std::string_view bytes) {
    return s.find_first_of(bytes) != std::string_view::npos;
}

// The length is given because the array holds a NUL, at which a view made from the bare pointer
// would end.
const std::string_view kLineBreaks("\r\n\0", 3);

// A name must come back from the parser unchanged: blanks at its ends would be trimmed, a line
// break would split it, and a forbidden byte would end it early.
bool WritableName(std::string_view name, std::string_view forbidden) {
    return !name.empty() && Trim(name) == name && !HasAny(name, kLineBreaks) &&
           !HasAny(name, forbidden);
}

// The file's own line end; a file without one yet gets the system's, as its editors write.
std::string LineEndOf(std::string_view text) {
    const size_t lf = text.find('\n');
    if (lf == std::string_view::npos) return SystemLineEnd();
    return lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

// The end for a last line that has none. A CR at its end is part of the line's text for a
// reader; a lone LF after it would turn it into a line end and cut it from the line.
std::string EndForUnendedLine(std::string_view text, const std::string& eol) {
    return !text.empty() && text.back() == '\r' ? "\r\n" : eol;
}

}  // namespace

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
    std::vector<Line> lines = SplitLines(text);
    Location where = Locate(text, lines, section, key);
    if (!where.keyLine) return std::nullopt;
    std::string_view content = Content(text, lines[*where.keyLine]);
    // Always holds a value, because Locate reports a key line only after parsing this same
    // content.
    KeyLine k = *ParseKeyLine(content);
    return Unquote(content.substr(k.valueBegin, k.valueEnd - k.valueBegin));
}

std::optional<std::string> WithIniValue(std::string_view text, std::string_view section,
                                        std::string_view key, std::string_view value) {
    if (!WritableName(section, "]") || !WritableName(key, "=") || key.front() == '[' ||
        HasAny(value, kLineBreaks)) {
        return std::nullopt;
    }
    std::vector<Line> lines = SplitLines(text);
    Location where = Locate(text, lines, section, key);
    const std::string eol = LineEndOf(text);
    std::string out;
    out.reserve(text.size() + section.size() + key.size() + value.size() + 8);

    if (where.keyLine) {
        const Line& line = lines[*where.keyLine];
        KeyLine k = *ParseKeyLine(Content(text, line));
        out.append(text.substr(0, line.begin + k.valueBegin));
        out.append(Stored(value));
        out.append(text.substr(line.begin + k.valueEnd));
        return out;
    }

    const std::string keyLine = std::string(key) + "=" + Stored(value) + eol;
    if (where.sectionLast) {
        const Line& last = lines[*where.sectionLast];
        out.append(text.substr(0, last.end));
        if (last.end == last.contentEnd) out.append(EndForUnendedLine(text, eol));
        out.append(keyLine);
        out.append(text.substr(last.end));
        return out;
    }

    out.append(text);
    if (!text.empty()) {
        if (text.back() != '\n') out.append(EndForUnendedLine(text, eol));
        if (!Trim(Content(text, lines.back())).empty()) out.append(eol);
    }
    out.append("[").append(section).append("]").append(eol);
    out.append(keyLine);
    return out;
}

std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view defaultValue, size_t limit) {
    std::string value(defaultValue);
    try {
        std::string text = ReadWholeFile(path);
        if (auto found = FindIniValue(text, section, key)) value = std::move(*found);
    } catch (const FileError&) {
        // A missing or unreadable file reads as the default.
    }
    // The limit is in bytes and cuts the default as well.
    if (value.size() > limit) value.resize(limit);
    return value;
}

IniValueRefused::IniValueRefused(std::string_view section, std::string_view key)
    : std::runtime_error("cannot store [" + std::string(section) + "] " + std::string(key) +
                         ": not one line") {}

void WriteIniValue(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value) {
    std::string text;
    try {
        text = ReadWholeFile(path);
    } catch (const FileError&) {
        // Only a file that is not there is begun anew; one that cannot be read is kept.
        if (Exists(path)) throw;
    }
    const std::optional<std::string> updated = WithIniValue(text, section, key, value);
    if (!updated) throw IniValueRefused(section, key);
    // It may hold an OAuth client secret.
    SaveFile(path, *updated, FileAccess::Private);
}

// For "/opt/q/quendal" the answer is "quendal.ini" beside the program if MayKeepSettingsIn allows
// that folder, otherwise "quendal/quendal.ini" under the config folder. Without a config folder
// the path is empty, so callers must expect that.
std::string IniPathFor(const std::string& executablePath, const std::string& configFolder) {
    std::string base = BaseNameOf(executablePath);
    if (base.empty()) base = "quendal";
    const std::string name = base + ".ini";
    if (!executablePath.empty()) {
        const std::string folder = FolderOf(executablePath);
        if (MayKeepSettingsIn(folder)) return JoinPath(folder, name);
    }
    if (configFolder.empty()) return {};
    return JoinPath(JoinPath(configFolder, base), name);
}

}  // namespace quendal
