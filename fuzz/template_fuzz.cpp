// Any bytes as a template, built against a record taken from the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "form/form_file.h"
#include "form/form_template.h"
#include "form/submission_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quendal;
    static const std::string path =
        "/tmp/quendal-template-fuzz-" + std::to_string(getpid()) + ".def";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    FormTemplate t;
    if (!t.LoadFrom(path)) std::abort();
    if (t.versionText.size() > 10) std::abort();
    size_t kept = 0;
    for (const auto& line : t.lines) {
        if (!line.empty() && line[0] == '#') std::abort();
        kept += line.size();
    }
    if (kept > size) std::abort();

    FormVersionBlock version;
    FormRecord record;
    DecodeFormFile(std::string_view(reinterpret_cast<const char*>(data), size), version, record);
    SubmissionLines lines;
    BuildSubmission(t.lines, record, lines);
    // Every template line is copied and followed, at some point, by its separator.
    if (lines.size() < 2 * t.lines.size()) std::abort();
    if (!t.lines.empty() && !lines.back().empty()) std::abort();
    return 0;
}
