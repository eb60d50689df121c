#include "form/convert.h"

#include <algorithm>

#include "form/form_file.h"
#include "form/form_template.h"
#include "form/template_source.h"

namespace quendal {
namespace {

// The rules before any text; None when the text may be built.
ConvertResult Check(const FormRecord& record, std::string_view formVersion,
                    std::string_view templateVersion, bool hasTemplate) {
    ConvertResult result;
    if (!VersionAccepted(formVersion, templateVersion)) {
        result.refusal = ConvertRefusal::Version;
        result.templateVersion = templateVersion;
        result.formVersion = formVersion;
    } else if (const auto control = FindControlCharacter(record)) {
        result.refusal = ConvertRefusal::ControlCharacter;
        result.control = *control;
    } else if ((result.rule = ValidateForm(record, result.messages)) != kRulesPassed) {
        result.refusal = ConvertRefusal::Invalid;
    } else if (!hasTemplate) {
        result.refusal = ConvertRefusal::NoTemplate;
    }
    return result;
}

}  // namespace

ConvertResult Convert(const FormRecord& record, std::string_view formVersion,
                      const FormTemplate& formTemplate, SubmissionLines& lines) {
    ConvertResult result =
        Check(record, formVersion, formTemplate.versionText, !formTemplate.lines.empty());
    if (result.refusal != ConvertRefusal::None) return result;
    if (std::none_of(formTemplate.lines.begin(), formTemplate.lines.end(), IsSubmissionHeader)) {
        result.refusal = ConvertRefusal::NoHeader;
        return result;
    }
    BuildSubmission(formTemplate.lines, record, lines);
    return result;
}

ConvertResult Convert(const FormRecord& record, std::string_view formVersion,
                      TemplateSource* source, const SubmissionTextBuilder::Take& take,
                      size_t chunkBytes, size_t holdBytes) {
    ConvertResult result =
        Check(record, formVersion, source ? source->VersionText() : std::string(), source);
    if (result.refusal != ConvertRefusal::None) return result;
    // Held back until a header shows that this is a submission. Past `holdBytes` the text is
    // dropped, the template read on to its first header and then read again, written as it
    // goes: memory stays bounded whatever comes before the headers.
    std::string held;
    bool dropped = false;
    const SubmissionTextBuilder* builder = nullptr;
    const auto holdUntilHeader = [&](std::string_view chunk) {
        if (!builder->metHeader()) {
            if (!dropped && held.size() + chunk.size() <= holdBytes) {
                held += chunk;
            } else if (!dropped) {
                dropped = true;
                std::string().swap(held);
            }
            return true;
        }
        if (dropped) return false;  // a header is there: the second pass writes the text
        if (!held.empty()) {
            const bool ok = take(held);
            std::string().swap(held);
            if (!ok) return false;
        }
        return take(chunk);
    };
    const auto pass = [&](SubmissionTextBuilder& text) {
        return source->ForEachPart(
                   [&](std::string_view piece, bool lineGoesOn) {
                       return lineGoesOn ? text.AddLinePart(piece) : text.AddPiece(piece);
                   },
                   holdBytes) &&
               text.Finish();
    };
    SubmissionTextBuilder text(record, holdUntilHeader, chunkBytes);
    builder = &text;
    result.complete = pass(text);
    if (!text.metHeader()) {
        result.refusal = ConvertRefusal::NoHeader;
    } else if (dropped) {
        source->Rewind();
        SubmissionTextBuilder again(record, take, chunkBytes);
        result.complete = pass(again);
    }
    return result;
}

}  // namespace quendal
