// Convert: a form, the version it stands under and the service's template into the submission
// text, or the reason it cannot be made. The window's Convert and zrgtool's convert and send
// all come here, so that the rules and their order are one: the version, then control
// characters, then validation, then the template, then what it holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "form/form_fields.h"
#include "form/form_record.h"
#include "form/submission_text.h"
#include "form/validation.h"

namespace quendal {

struct FormTemplate;

// What the streamed Convert holds before the template's first header.
inline constexpr size_t kHeldBeforeHeaderBytes = 1 << 20;
class TemplateSource;

enum class ConvertRefusal {
    None,
    Version,           // the form's version is not the template's
    ControlCharacter,  // a field holds a control character it may not (form/form_fields.h)
    Invalid,           // the form fails validation
    NoTemplate,        // there is no template to build the text from
    // The template holds none of the headers (form/submission_headers.h), so the text would
    // carry nothing of the form. Last: the form's own faults are the author's to mend first,
    // and the streamed form knows it only once the template has been read through.
    NoHeader,
};

struct ConvertResult {
    ConvertRefusal refusal = ConvertRefusal::None;
    // Version: the template's version text and the form's, CP932.
    std::string templateVersion;
    std::string formVersion;
    // ControlCharacter: the first field that holds one, and the byte.
    ControlCharacter control{};
    // Invalid: the first failed rule, and one CP932 line (ending in LF) per failed rule.
    ValidationRule rule = kRulesPassed;
    std::string messages;
    // None: false when the taker stopped the text before its end.
    bool complete = true;
};

// The text as lines (`lines` emptied first), from a template read whole; one without lines is
// none.
ConvertResult Convert(const FormRecord& record, std::string_view formVersion,
                      const FormTemplate& formTemplate, SubmissionLines& lines);

// The text streamed as BuildSubmissionText hands it on, from a template read as it goes;
// null is none. Nothing reaches `take` before the builder has met a header, so a refused
// template writes nothing: the text up to the first header is held, up to `holdBytes`; past
// that the template is read to its first header and then once more from its start (a file
// that cannot be read again throws FileError, as a read error does). A line of `holdBytes`
// or more is streamed in parts, so memory stays bounded by a few times `holdBytes`.
ConvertResult Convert(const FormRecord& record, std::string_view formVersion,
                      TemplateSource* source, const SubmissionTextBuilder::Take& take,
                      size_t chunkBytes = kSubmissionChunkBytes,
                      size_t holdBytes = kHeldBeforeHeaderBytes);

}  // namespace quendal
