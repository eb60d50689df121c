#include "form/form_template.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "form/line_scan.h"
#include "form/template_search.h"
#include "form/template_source.h"
#include "platform/file_error.h"

namespace quendal {

void FormTemplate::Load() {
    const std::string found = FindTemplate();
    if (found.empty()) {
        lines.clear();
        versionText.clear();
        path.clear();
        return;
    }
    try {
        LoadFrom(found);
    } catch (const FileError&) {
        // No template is no error here: the form then has no version and no text.
    }
}

void FormTemplate::LoadFrom(const std::string& file) {
    lines.clear();
    versionText.clear();
    path.clear();
    // Read as zrgtool reads it; a read error keeps the lines that came before it.
    TemplateSource source;
    std::optional<FileError> failed;
    try {
        source.Open(file, kTemplateBlockBytes, kHeldTemplateLimit);
    } catch (const FileError& e) {
        if (source.path().empty()) throw;  // not opened at all
        failed = e;
    }
    path = file;
    try {
        source.ForEachPiece([this](std::string_view piece) {
            ForEachTemplateLine(piece, [this](std::string_view line) {
                lines.emplace_back(line);
                return true;
            });
            return true;
        });
    } catch (const FileError& e) {
        failed = e;
    } catch (const TemplateTooLarge&) {
        // Grown past the limit while read: nothing of it is taken.
        lines = {};
        path.clear();
        throw;
    }
    versionText = DeriveVersionText(lines);
    if (failed) throw *failed;
}

std::string DeriveVersionText(const std::vector<std::string>& lines) {
    if (lines.empty()) return {};
    // The version is compared and stored as a NUL-ended text: the line ends at its first NUL.
    std::string_view line = lines.front();
    const std::string first(line.substr(0, line.find('\0')));
    std::string tail = first.size() > 11 ? first.substr(first.size() - 11) : first;
    return tail.substr(0, 10);
}

void ForEachTemplateLine(std::string_view bytes,
                         const std::function<bool(std::string_view)>& take) {
    const char* const end = bytes.data() + bytes.size();
    const char* start = bytes.data();
    // One line, [start, stop); false when `take` asks to stop.
    auto line = [&](const char* stop) {
        std::string_view text(start, static_cast<size_t>(stop - start));
        // Only a CR right before an LF is part of the line end; one at the very end of a file
        // without a final LF is text.
        if (stop != end && !text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (!text.empty() && text.front() == '#') return true;
        return take(text);
    };
    const char* p = start;
    // Large templates have short lines: 64 bytes at a time beat a memchr per line.
    for (; end - p >= 64; p += 64) {
        for (uint64_t mask = LineEndMask64(p); mask != 0; mask &= mask - 1) {
            const char* at = p + __builtin_ctzll(mask);
            if (!line(at)) return;
            start = at + 1;
        }
    }
    while (p < end) {
        const char* at =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!at) break;
        if (!line(at)) return;
        start = p = at + 1;
    }
    if (start < end) line(end);
}

}  // namespace quendal
