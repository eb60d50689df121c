#include "cli/convert.h"

#include "form/form_document.h"
#include "form/form_fields.h"
#include "form/form_file.h"
#include "form/form_template.h"
#include "form/template_search.h"
#include "form/validation.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"

namespace quendal::cli {

std::vector<OptionSpec> ConvertOptionSpecs() {
    return {{"--template", nullptr, true}, {"--utf8", nullptr, false}};
}

ConvertRequest ConvertRequestFrom(const ParsedArgs& parsed, const std::string& formPath) {
    ConvertRequest request;
    request.formPath = formPath;
    if (const std::string* path = parsed.Value("--template")) request.templatePath = *path;
    request.utf8 = parsed.Has("--utf8");
    return request;
}

Converted ConvertForm(const ConvertRequest& request) {
    const StoredForm stored = ReadFormWarned(request.formPath);
    Converted result;
    result.record = stored.record;
    const std::string templatePath =
        request.templatePath.empty() ? FindTemplate() : request.templatePath;
    if (templatePath.empty()) {
        PrintError("warning: no template " + std::string(kTemplateFileName) +
                   " found (looked in the current folder, " +
                   UserDataFolder(TemplatePlaces::FromEnvironment()) +
                   " and the installed data folder)");
    } else {
        try {
            result.templateSource.Open(templatePath);
            result.templatePath = templatePath;
        } catch (const FileError& e) {
            // A FIFO, a device or a folder is no missing template: nothing to convert from.
            if (IsSpecialFileReason(e.reason())) {
                throw CommandFailed(kExitIo,
                                    "cannot read template " + templatePath + ": " + e.reason());
            }
            PrintError("warning: cannot read template " + e.path() + ": " + e.reason());
        }
    }
    result.versionText = result.templateSource.VersionText();

    if (!VersionAccepted(stored.version, result.versionText)) {
        throw VersionRefused(result.versionText, std::string(TextOf(stored.version)));
    }
    if (const auto control = FindControlCharacter(result.record)) {
        throw CommandFailed(kExitData, request.formPath + ": " + control->field->key +
                                           ": the control character " + CodePoint(control->byte) +
                                           " cannot be in a form");
    }
    std::string messages;
    if (ValidateForm(result.record, messages) != 0) throw FormInvalid(std::move(messages));
    return result;
}

bool ForEachSubmissionChunk(const Converted& converted,
                            const std::function<bool(std::string_view)>& take, size_t chunkBytes) {
    return BuildSubmissionText(converted.templateSource, converted.record, take, chunkBytes);
}

std::string SubmissionText(const Converted& converted) {
    std::string text;
    ForEachSubmissionChunk(converted, [&](std::string_view chunk) {
        text += chunk;
        return true;
    });
    return text;
}

bool WriteSubmission(int fd, const Converted& converted, bool utf8) {
    // A chunk never ends inside a double-byte character, so decoding it alone gives what
    // decoding the whole text would.
    return ForEachSubmissionChunk(converted, [&](std::string_view chunk) {
        return utf8 ? WriteAll(fd, DecodeCp932(chunk)) : WriteAll(fd, chunk);
    });
}

}  // namespace quendal::cli
