#include "form/form_template.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "form/template_search.h"
#include "platform/atomic_file.h"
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
    const int fd = OpenRegularFile(file);  // a FIFO or a device is refused, never waited on
    path = file;

    // The whole file in large reads, straight into place; a read error keeps what came before.
    struct stat st {};
    size_t size = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    std::string bytes(size + 1 < 65536 ? 65536 : size + 1, '\0');
    size_t used = 0;
    int error = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(2 * bytes.size());
        ssize_t n = read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) error = errno;
            break;
        }
        used += static_cast<size_t>(n);
    }
    bytes.resize(used);
    close(fd);

    lines.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    ForEachTemplateLine(bytes, [this](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    versionText = DeriveVersionText(lines);
    if (error != 0) throw FileError(FileError::Action::Read, path, std::strerror(error));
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
