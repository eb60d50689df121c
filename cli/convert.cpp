#include "cli/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "form/form_file.h"
#include "form/form_template.h"
#include "form/submission.h"
#include "form/validation.h"
#include "platform/cp932.h"

namespace quendal::cli {
namespace {

constexpr size_t kChunk = 1 << 18;

std::string TemplateVersionText(std::string_view bytes) {
    std::vector<std::string> first;
    ForEachTemplateLine(bytes, [&](std::string_view line) {
        first.emplace_back(line);
        return false;
    });
    return DeriveVersionText(first);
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

bool TemplateBytes::Open(const std::string& path, std::string* reason) {
    data_.reset();
    size_ = 0;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto fail = [&](int err) {
        if (reason) *reason = std::strerror(err);
        if (fd >= 0) close(fd);
        return false;
    };
    if (fd < 0) return fail(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) return fail(errno);
    // One allocation for a regular file; it grows only when the file grows under us.
    size_t capacity = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 65536;
    data_.reset(new char[capacity]);
    for (;;) {
        if (size_ == capacity) {
            std::unique_ptr<char[]> larger(new char[2 * capacity]);
            std::memcpy(larger.get(), data_.get(), size_);
            data_ = std::move(larger);
            capacity *= 2;
        }
        ssize_t n = read(fd, data_.get() + size_, capacity - size_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) break;
        size_ += static_cast<size_t>(n);
    }
    close(fd);
    return true;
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

    if (request.templatePath.empty()) {
        result.templateBytes.Open(kTemplateFileName, nullptr);  // missing: silently empty
    } else if (!result.templateBytes.Open(request.templatePath, &reason)) {
        // A missing template stays silent in the window; on a command line it is likely a typo.
        result.warnings.push_back("warning: cannot read template " + request.templatePath + ": " +
                                  reason);
    }
    result.versionText = TemplateVersionText(result.templateBytes.bytes());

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
                            const std::function<bool(std::string_view)>& take) {
    // Room for one template line's values: the comment's three slots at most, with marks.
    constexpr size_t kValuesRoom = 4096;
    std::string chunk(kChunk + kValuesRoom, '\0');
    char* out = chunk.data();
    auto put = [](char* to, std::string_view line) {
        if (!line.empty()) std::memcpy(to, line.data(), line.size());  // an empty view may be null
        std::memcpy(to + line.size(), "\r\n", 2);
        return to + line.size() + 2;
    };
    auto flush = [&] {
        bool ok = take(std::string_view(chunk.data(), static_cast<size_t>(out - chunk.data())));
        out = chunk.data();
        return ok;
    };
    SubmissionLines values;
    bool ok = true;
    ForEachTemplateLine(converted.templateBytes.bytes(), [&](std::string_view line) {
        // A chunk holds whole template lines with what follows them.
        char* to = out;
        if (static_cast<size_t>(chunk.data() + chunk.size() - to) < line.size() + kValuesRoom) {
            if (to != chunk.data() && !(ok = flush())) return false;
            if (line.size() + kValuesRoom > chunk.size()) chunk.resize(line.size() + kValuesRoom);
            to = out = chunk.data();
        }
        if (CouldBeHeader(line)) {
            to = put(to, line);
            values.clear();
            AppendHeaderValues(line, converted.record, values);
            for (const std::string& v : values) to = put(to, v);
            to = put(to, {});
        } else {
            // The line, its line end and the empty separator line.
            std::memcpy(to, line.data(), line.size());
            std::memcpy(to + line.size(), "\r\n\r\n", 4);
            to += line.size() + 4;
        }
        out = to;
        return true;
    });
    return ok && (out == chunk.data() || flush());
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
