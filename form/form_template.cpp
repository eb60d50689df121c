#include "form/form_template.h"

#include <cstdio>
#include <cstring>

namespace quendal {

void FormTemplate::Load() { LoadFrom(kTemplateFileName); }

bool FormTemplate::LoadFrom(const std::string& path) {
    lines.clear();
    versionText.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;

    // Lines end at LF, a CR right before it goes with it; a last line without LF still counts.
    std::string line;
    bool pending = false;
    auto finish = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] != '#') lines.push_back(std::move(line));
        line.clear();
        pending = false;
    };
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        const char* p = buffer;
        const char* end = buffer + n;
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!lf) {
                line.append(p, end);
                pending = true;
                break;
            }
            line.append(p, lf);
            finish();
            p = lf + 1;
        }
    }
    bool ok = !std::ferror(file);
    std::fclose(file);
    if (pending) finish();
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
