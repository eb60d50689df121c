#include "form/form_template.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quendal {

void FormTemplate::Load() { LoadFrom(kTemplateFileName); }

bool FormTemplate::LoadFrom(const std::string& path) {
    lines.clear();
    versionText.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;

    // The whole file in large reads, straight into place; a read error keeps what came before.
    struct stat st {};
    size_t size = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    std::string bytes(size + 1 < 65536 ? 65536 : size + 1, '\0');
    size_t used = 0;
    bool ok = true;
    for (;;) {
        if (used == bytes.size()) bytes.resize(2 * bytes.size());
        ssize_t n = read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        used += static_cast<size_t>(n);
    }
    bytes.resize(used);
    close(fd);

    lines.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    ForEachTemplateLine(bytes, [this](std::string_view line) { lines.emplace_back(line); });
    versionText = DeriveVersionText(lines);
    return ok;
}

std::string DeriveVersionText(const std::vector<std::string>& lines) {
    if (lines.empty()) return {};
    const std::string& first = lines.front();
    std::string tail = first.size() > 11 ? first.substr(first.size() - 11) : first;
    return tail.substr(0, 10);
}

}  // namespace quendal
