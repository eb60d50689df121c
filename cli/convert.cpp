#include "cli/convert.h"

#include <cstdio>

#include "form/form_file.h"
#include "form/form_template.h"
#include "form/template_search.h"
#include "form/validation.h"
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
    Converted result;
    FormVersionBlock version;
    std::string reason;
    if (!ReadFormFile(request.formPath, version, result.record, &reason)) {
        result.status = kExitIo;
        result.message = "cannot read " + request.formPath + ": " + reason;
        return result;
    }

    const std::string templatePath =
        request.templatePath.empty() ? FindTemplate() : request.templatePath;
    if (templatePath.empty()) {
        result.warnings.push_back("warning: no template " + std::string(kTemplateFileName) +
                                  " found (looked in the current folder, " +
                                  UserDataFolder(TemplatePlaces::FromEnvironment()) +
                                  " and the installed data folder)");
    } else if (result.templateSource.Open(templatePath, &reason)) {
        result.templatePath = templatePath;
    } else if (result.templateSource.special()) {
        // A FIFO, a device or a folder is no missing template: nothing to convert from.
        result.status = kExitIo;
        result.message = "cannot read template " + templatePath + ": " + reason;
        return result;
    } else {
        result.warnings.push_back("warning: cannot read template " + templatePath + ": " + reason);
    }
    result.versionText = result.templateSource.VersionText();

    if (!VersionAccepted(version, result.versionText)) {
        result.status = kExitData;
        result.message = DecodeCp932(VersionMismatchMessage(result.versionText, TextOf(version)));
        return result;
    }
    std::string messages;
    if (ValidateForm(result.record, messages) != 0) {
        if (!messages.empty() && messages.back() == '\n') messages.pop_back();
        result.status = kExitInvalid;
        result.message = DecodeCp932(messages);
    }
    return result;
}

int ReportConverted(const Converted& converted) {
    for (const std::string& w : converted.warnings) PrintError(w);
    if (converted.status == kExitOk) return kExitOk;
    // The refusal and the validation messages are the form's own texts: shown as they are.
    if (converted.status == kExitIo) {
        PrintError(converted.message);
    } else {
        std::fprintf(stderr, "%s\n", converted.message.c_str());
    }
    return converted.status;
}

bool ForEachSubmissionChunk(const Converted& converted,
                            const std::function<bool(std::string_view)>& take, size_t chunkBytes) {
    return BuildSubmissionText(converted.templateSource, converted.record, take, chunkBytes);
}

bool SubmissionText(const Converted& converted, std::string& text) {
    text.clear();
    return ForEachSubmissionChunk(converted, [&](std::string_view chunk) {
        text += chunk;
        return true;
    });
}

bool WriteSubmission(int fd, const Converted& converted, bool utf8) {
    // A chunk never ends inside a double-byte character, so decoding it alone gives what
    // decoding the whole text would.
    return ForEachSubmissionChunk(converted, [&](std::string_view chunk) {
        return utf8 ? WriteAll(fd, DecodeCp932(chunk)) : WriteAll(fd, chunk);
    });
}

}  // namespace quendal::cli
