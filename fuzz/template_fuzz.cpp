// Any bytes as a template, built against a record taken from the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "form/form_file.h"
#include "form/form_template.h"
#include "form/submission_text.h"
#include "tests/support/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quendal;
    static const quendal::testing::TempFolder folder;
    static const std::string path = folder / "form_au.def";
    quendal::testing::WriteBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));

    FormTemplate t;
    t.LoadFrom(path);  // a FileError ends the run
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
