#include "cli/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
        blockBytes_ = other.blockBytes_;
        buffer_ = std::move(other.buffer_);
        capacity_ = std::exchange(other.capacity_, 0);
        used_ = std::exchange(other.used_, 0);
    }
    return *this;
}

TemplateSource::~TemplateSource() {
    if (fd_ >= 0) close(fd_);
}

bool TemplateSource::ReadMore() {
    if (fd_ < 0) return false;
    if (capacity_ - used_ < blockBytes_) {
        // Only a line longer than a block, or a long run of comments at Open, gets here twice.
        size_t capacity = std::max(used_ + blockBytes_, 2 * capacity_);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (used_ != 0) std::memcpy(grown.get(), buffer_.get(), used_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    for (;;) {
        ssize_t n = read(fd_, buffer_.get() + used_, blockBytes_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) error_ = errno;
            close(fd_);
            fd_ = -1;
            return false;
        }
        used_ += static_cast<size_t>(n);
        return true;
    }
}

bool TemplateSource::Open(const std::string& path, std::string* reason, size_t blockBytes) {
    *this = TemplateSource();
    blockBytes_ = std::max<size_t>(blockBytes, 1);
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
    // Read on until the first line that is no comment is complete (or the file ends).
    size_t lineStart = 0;
    size_t searched = 0;  // no LF from lineStart up to here
    for (;;) {
        std::string_view read = head();
        size_t lf = read.find('\n', std::max(lineStart, searched));
        if (lf != std::string_view::npos) {
            if (read[lineStart] != '#') break;
            lineStart = lf + 1;
            continue;
        }
        searched = used_;
        if (!ReadMore()) break;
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
    size_t searched = 0;  // no LF before here
    for (;;) {
        size_t lastLf = head().substr(searched).rfind('\n');
        if (lastLf != std::string_view::npos) {
            lastLf += searched;
            if (!take(std::string_view(buffer_.get(), lastLf + 1))) return false;
            // What is left is part of a line: short, but for a line longer than a block.
            used_ -= lastLf + 1;
            std::memmove(buffer_.get(), buffer_.get() + lastLf + 1, used_);
        }
        searched = used_;
        if (!ReadMore()) {
            if (error_ != 0) {
                errno = error_;
                return false;
            }
            // A last line without a line end.
            return used_ == 0 || take(head());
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
                            const std::function<bool(std::string_view)>& take, size_t chunkBytes) {
    SubmissionTextBuilder text(converted.record, take, chunkBytes);
    return converted.templateSource.ForEachPiece([&](std::string_view piece) {
        return text.AddPiece(piece);
    }) && text.Finish();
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
