#include "cli/convert.h"

#include "form/convert.h"
#include "form/form_document.h"
#include "form/form_fields.h"
#include "form/form_file.h"
#include "form/form_template.h"
#include "form/template_search.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"

namespace quendal::cli {

std::vector<OptionSpec> ConvertOptionSpecs() {
    return {{"--template", nullptr, true}, {"--utf8", nullptr, false}};
}

ConvertRequest ConvertRequestFrom(const ParsedArgs& parsed, const std::string& formPath) {
    ConvertRequest request;
    request.formPath = formPath;
    // An empty value, as in "--template=", leaves templatePath empty and so leads to the template
    // search, just as if the option were absent.
    if (const std::string* path = parsed.Value("--template")) request.templatePath = *path;
    request.utf8 = parsed.Has("--utf8");
    return request;
}

ConvertInput ReadConvertInput(const ConvertRequest& request) {
    const StoredForm stored = ReadFormWarned(request.formPath);
    ConvertInput result;
    result.formPath = request.formPath;
    result.record = stored.record;
    result.version = stored.version;
    // Without the template there is no text to make: said as such, with where it was looked
    // for, before the form's version is ever compared with it.
    const std::string templatePath =
        request.templatePath.empty() ? FindTemplate() : request.templatePath;
    if (templatePath.empty()) {
        std::string lines = request.formPath + ": no template " + kTemplateFileName +
                            ", so there is no submission text";
        for (const std::string& place : TemplateCandidates(TemplatePlaces::FromEnvironment()))
            lines += "\nnot found: " + place;
        throw CommandFailed(kExitIo, lines + "\n--template PATH names one");
    }
    try {
        result.templateSource.Open(templatePath);
        result.templatePath = templatePath;
    } catch (const FileError& e) {
        throw CommandFailed(kExitIo, templatePath + ": cannot read the template: " + e.reason());
    }
    return result;
}

namespace {

// `mailed`: the text is mailed, and so needs a template; written out, a missing one gives an
// empty text (with the warning ReadConvertInput gave).
bool Streamed(const ConvertInput& input, bool mailed, const SubmissionTextBuilder::Take& take) {
    TemplateSource* source = input.templatePath.empty() ? nullptr : &input.templateSource;
    const ConvertResult result = Convert(input.record, TextOf(input.version), source, take);
    switch (result.refusal) {
        case ConvertRefusal::None:
            return result.complete;
        case ConvertRefusal::Version:
            throw VersionRefused(result.templateVersion, result.formVersion);
        case ConvertRefusal::ControlCharacter:
            throw CommandFailed(kExitData, input.formPath + ": " + result.control.field->key +
                                               ": the control character " +
                                               CodePoint(result.control.byte) +
                                               " cannot be in a form");
        case ConvertRefusal::Invalid:
            throw FormInvalid(result.messages);
        case ConvertRefusal::NoTemplate:
            if (!mailed) return true;
            break;
        case ConvertRefusal::NoHeader:
            throw CommandFailed(kExitData, input.templatePath +
                                               ": the template holds none of the form's "
                                               "headers, so there is no submission text; " +
                                               (mailed ? "nothing sent" : "nothing written"));
    }
    // An empty mail is no submission.
    throw CommandFailed(kExitIo, "nothing sent: without a template there is no submission text");
}

}  // namespace

std::string SubmissionText(const ConvertInput& input) {
    std::string text;
    // The result can be ignored: this callback accepts whatever it gets, and refusals arrive as
    // exceptions, which discard the partial text.
    Streamed(input, true, [&](std::string_view chunk) {
        text += chunk;
        return true;
    });
    return text;
}

bool WriteSubmission(int fd, const ConvertInput& input, bool utf8) {
    // A chunk never ends inside a double-byte character, so decoding it alone gives what
    // decoding the whole text would.
    return Streamed(input, false, [&](std::string_view chunk) {
        // The callback's result is WriteAll's, so a failed write is reported back to Convert.
        return utf8 ? WriteAll(fd, DecodeCp932(chunk)) : WriteAll(fd, chunk);
    });
}

}  // namespace quendal::cli
