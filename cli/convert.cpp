#include "cli/convert.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "form/form_file.h"
#include "form/form_template.h"
#include "form/validation.h"
#include "platform/cp932.h"

namespace quendal::cli {
namespace {

// Why a template that LoadFrom refused cannot be read, in the system's words.
std::string WhyUnreadable(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    char byte;
    ssize_t n = read(fd, &byte, 1);
    int err = errno;
    close(fd);
    return n < 0 ? std::strerror(err) : "read error";
}

}  // namespace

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

    FormTemplate formTemplate;
    if (request.templatePath.empty()) {
        formTemplate.Load();
    } else if (!formTemplate.LoadFrom(request.templatePath)) {
        // A missing template stays silent in the window; on a command line it is likely a typo.
        result.warnings.push_back("warning: cannot read template " + request.templatePath + ": " +
                                  WhyUnreadable(request.templatePath));
    }

    if (!VersionAccepted(version, formTemplate.versionText)) {
        result.status = kExitData;
        result.message =
            DecodeCp932(VersionMismatchMessage(formTemplate.versionText, TextOf(version)));
        return result;
    }
    std::string messages;
    if (ValidateForm(result.record, messages) != 0) {
        if (!messages.empty() && messages.back() == '\n') messages.pop_back();
        result.status = kExitInvalid;
        result.message = DecodeCp932(messages);
        return result;
    }
    BuildSubmission(formTemplate.lines, result.record, result.lines);
    return result;
}

std::string JoinWithCrLf(const SubmissionLines& lines, bool utf8) {
    size_t total = 0;
    for (const std::string& line : lines) total += line.size() + 2;
    std::string out;
    out.reserve(total);
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return utf8 ? DecodeCp932(out) : out;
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

}  // namespace quendal::cli
