// The service's template form_au.def: its lines (comments dropped) and the form version text.
#pragma once

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quendal {

inline constexpr const char* kTemplateFileName = "form_au.def";

struct FormTemplate {
    std::vector<std::string> lines;
    std::string versionText;

    // Reads "form_au.def" from the current directory. A missing or unreadable file leaves
    // both members empty, without a word.
    void Load();
    // The same from a given path; returns false when the file could not be opened or read
    // to its end (the lines read before a read error are kept).
    bool LoadFrom(const std::string& path);
};

// The last 11 bytes of the first line, less their last byte; bytes, not characters.
std::string DeriveVersionText(const std::vector<std::string>& lines);

// Hands `take` every line that the reader keeps from a template file's bytes, in file order,
// as views into `bytes`: a line ends at LF, a CR right before it goes with it, a last line
// without LF still counts, a line whose first byte is '#' is dropped. When `take` returns a
// bool, false stops the walk.
template <class Take>
void ForEachTemplateLine(std::string_view bytes, Take&& take) {
    const char* const end = bytes.data() + bytes.size();
    const char* start = bytes.data();
    // One line, [start, stop); false when `take` asks to stop.
    auto line = [&](const char* stop) {
        std::string_view text(start, static_cast<size_t>(stop - start));
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (!text.empty() && text.front() == '#') return true;
        if constexpr (std::is_same_v<std::invoke_result_t<Take&, std::string_view>, bool>) {
            return static_cast<bool>(take(text));
        } else {
            take(text);
            return true;
        }
    };
    const char* p = start;
#if defined(__SSE2__)
    // Large templates have short lines: sixteen bytes at a time beat a memchr per line.
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf)));
        for (; mask != 0; mask &= mask - 1) {
            const char* at = p + __builtin_ctz(mask);
            if (!line(at)) return;
            start = at + 1;
        }
    }
#endif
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
