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
constexpr size_t kReadBlock = 1 << 20;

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

TemplateSource::TemplateSource(TemplateSource&& other) noexcept { *this = std::move(other); }

TemplateSource& TemplateSource::operator=(TemplateSource&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::exchange(other.error_, 0);
        head_ = std::move(other.head_);
    }
    return *this;
}

TemplateSource::~TemplateSource() {
    if (fd_ >= 0) close(fd_);
}

bool TemplateSource::ReadMore(std::string& into) {
    if (fd_ < 0) return false;
    size_t used = into.size();
    into.resize(used + kReadBlock);
    for (;;) {
        ssize_t n = read(fd_, into.data() + used, kReadBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) error_ = errno;
            into.resize(used);
            close(fd_);
            fd_ = -1;
            return false;
        }
        into.resize(used + static_cast<size_t>(n));
        return true;
    }
}

bool TemplateSource::Open(const std::string& path, std::string* reason) {
    *this = TemplateSource();
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
    // Read on until the first line that is no comment is complete (or the file ends).
    size_t lineStart = 0;
    for (;;) {
        size_t lf = head_.find('\n', lineStart);
        if (lf != std::string::npos) {
            if (head_[lineStart] != '#') break;
            lineStart = lf + 1;
            continue;
        }
        if (!ReadMore(head_)) break;
    }
    if (error_ != 0) {
        // Reported once here; the text is then built from what could be read.
        if (reason) *reason = std::strerror(error_);
        error_ = 0;
        return false;
    }
    return true;
}

bool TemplateSource::ForEachPiece(const std::function<bool(std::string_view)>& take) {
    std::string buffer = std::move(head_);
    head_.clear();
    for (;;) {
        size_t lastLf = buffer.rfind('\n');
        if (lastLf != std::string::npos) {
            if (!take(std::string_view(buffer.data(), lastLf + 1))) return false;
            buffer.erase(0, lastLf + 1);
        }
        if (!ReadMore(buffer)) {
            if (error_ != 0) {
                errno = error_;
                return false;
            }
            // A last line without a line end.
            return buffer.empty() || take(buffer);
        }
    }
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
        result.templateSource.Open(kTemplateFileName, nullptr);  // missing: silently empty
    } else if (!result.templateSource.Open(request.templatePath, &reason)) {
        // A missing template stays silent in the window; on a command line it is likely a typo.
        result.warnings.push_back("warning: cannot read template " + request.templatePath + ": " +
                                  reason);
    }
    result.versionText = TemplateVersionText(result.templateSource.head());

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
    auto eachLine = [&](std::string_view line) {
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
    };
    bool read = converted.templateSource.ForEachPiece([&](std::string_view piece) {
        ForEachTemplateLine(piece, eachLine);
        return ok;
    });
    return read && ok && (out == chunk.data() || flush());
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
