// Any bytes as a template, streamed the way zrgtool convert streams it: the text (whose plain
// lines take the builder's fast path) must be the window's lines each followed by CR LF,
// handed on in chunks of whole lines, with the tool's read and chunk sizes and with small ones
// picked by the input (so that the pieces' and the chunks' edges fall anywhere). Convert, in
// both its forms, must then give that text, or refuse a template without a header in both
// forms and hand on nothing of it.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "form/convert.h"
#include "form/form_template.h"
#include "form/submission_text.h"
#include "form/template_source.h"
#include "platform/cp932.h"
#include "tests/support/sample_forms.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace quendal;

void Check(const std::string& path, const FormRecord& record, const std::string& expected,
           size_t blockBytes, size_t chunkBytes) {
    TemplateSource source;
    source.Open(path, blockBytes);  // a FileError ends the run
    std::string text;
    const bool done = BuildSubmissionText(
        source, record,
        [&](std::string_view chunk) {
            if (chunk.size() < 2 || chunk.substr(chunk.size() - 2) != "\r\n") std::abort();
            text += chunk;
            return true;
        },
        chunkBytes);
    if (!done || text != expected) std::abort();
}

// The use case on the same template: both forms agree, and a refusal writes nothing.
void CheckConvert(const std::string& path, const FormTemplate& t, const FormRecord& record,
                  const std::string& expected, size_t blockBytes, size_t chunkBytes) {
    SubmissionLines lines;
    const ConvertResult whole = Convert(record, t.versionText, t, lines);
    TemplateSource source;
    source.Open(path, blockBytes);
    std::string text;
    const ConvertResult streamed = Convert(
        record, source.VersionText(), &source,
        [&](std::string_view chunk) {
            text += chunk;
            return true;
        },
        chunkBytes);
    if (streamed.refusal == ConvertRefusal::None) {
        if (whole.refusal != ConvertRefusal::None || text != expected) std::abort();
        return;
    }
    // A file without lines is no template to the window, and no submission to zrgtool.
    const ConvertRefusal wholeRefusal =
        t.lines.empty() ? ConvertRefusal::NoTemplate : ConvertRefusal::NoHeader;
    if (streamed.refusal != ConvertRefusal::NoHeader || whole.refusal != wholeRefusal ||
        !text.empty() || !lines.empty())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const quendal::testing::TempFolder folder;
    static const std::string path = folder / "form_au.def";
    static const FormRecord record = quendal::testing::SampleFormUnderEveryHeader();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    quendal::testing::WriteBytes(path, bytes);

    FormTemplate t;
    t.LoadFrom(path);
    SubmissionLines lines;
    BuildSubmission(t.lines, record, lines);
    std::string expected;
    for (const auto& line : lines) expected += line + "\r\n";

    Check(path, record, expected, kTemplateBlockBytes, kSubmissionChunkBytes);
    if (size != 0) Check(path, record, expected, 1 + data[0] % 251, 1 + data[size - 1] % 509);
    CheckConvert(path, t, record, expected, kTemplateBlockBytes, kSubmissionChunkBytes);
    if (size != 0)
        CheckConvert(path, t, record, expected, 1 + data[0] % 251, 1 + data[size - 1] % 509);
    return 0;
}
