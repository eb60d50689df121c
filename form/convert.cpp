#include "form/convert.h"

#include "form/form_file.h"
#include "form/form_template.h"
#include "form/template_source.h"

namespace quendal {
namespace {

// The rules before any text; kNone when the text may be built.
ConvertResult Check(const FormRecord& record, std::string_view formVersion,
                    std::string_view templateVersion, bool hasTemplate) {
    ConvertResult result;
    if (!VersionAccepted(formVersion, templateVersion)) {
        result.refusal = ConvertRefusal::kVersion;
        result.templateVersion = templateVersion;
        result.formVersion = formVersion;
    } else if (const auto control = FindControlCharacter(record)) {
        result.refusal = ConvertRefusal::kControlCharacter;
        result.control = *control;
    } else if ((result.rule = ValidateForm(record, result.messages)) != kRulesPassed) {
        result.refusal = ConvertRefusal::kInvalid;
    } else if (!hasTemplate) {
        result.refusal = ConvertRefusal::kNoTemplate;
    }
    return result;
}

}  // namespace

ConvertResult Convert(const FormRecord& record, std::string_view formVersion,
                      const FormTemplate& formTemplate, SubmissionLines& lines) {
    ConvertResult result =
        Check(record, formVersion, formTemplate.versionText, !formTemplate.lines.empty());
    if (result.refusal == ConvertRefusal::kNone) BuildSubmission(formTemplate.lines, record, lines);
    return result;
}

ConvertResult Convert(const FormRecord& record, std::string_view formVersion,
                      TemplateSource* source, const SubmissionTextBuilder::Take& take,
                      size_t chunkBytes) {
    ConvertResult result =
        Check(record, formVersion, source ? source->VersionText() : std::string(), source);
    if (result.refusal == ConvertRefusal::kNone)
        result.complete = BuildSubmissionText(*source, record, take, chunkBytes);
    return result;
}

}  // namespace quendal
