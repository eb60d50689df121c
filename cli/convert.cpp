#include "cli/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "form/form_file.h"
#include "form/form_template.h"
#include "form/submission.h"
#include "form/validation.h"
#include "platform/cp932.h"

namespace quendal::cli {
namespace {

constexpr size_t kChunk = 1 << 18;
constexpr size_t kReadBlock = 1 << 17;

std::string TemplateVersionText(std::string_view bytes) {
    std::vector<std::string> first;
    ForEachTemplateLine(bytes, [&](std::string_view line) {
        first.emplace_back(line);
        return false;
    });
    return DeriveVersionText(first);
}

// What follows each header's line in the text: its values, each with CR LF, then the empty
// separator line's CR LF. A header's values depend on the form alone, so they are worked out
// once; a line is matched by its length and first eight bytes before any byte-wise compare,
// as a large template has many header lines.
class HeaderTexts {
  public:
    explicit HeaderTexts(const FormRecord& record) {
        SubmissionLines values;
        for (const std::string& header : SubmissionHeaders()) {
            values.clear();
            AppendHeaderValues(header, record, values);
            std::string after;
            for (const std::string& v : values) after += v + "\r\n";
            if (header.size() >= byLength_.size()) byLength_.resize(header.size() + 1);
            byLength_[header.size()].push_back({Head(header), header, after + "\r\n"});
        }
    }

    // CR LF alone for a line that is no header.
    std::string_view After(std::string_view line) const {
        if (!CouldBeHeader(line) || line.size() >= byLength_.size()) return "\r\n";
        const uint64_t head = Head(line);
        for (const Entry& e : byLength_[line.size()]) {
            if (e.head == head && line == e.header) return e.after;
        }
        return "\r\n";
    }

  private:
    struct Entry {
        uint64_t head;
        std::string_view header;
        std::string after;
    };
    static uint64_t Head(std::string_view text) {
        uint64_t head = 0;
        std::memcpy(&head, text.data(), std::min<size_t>(text.size(), 8));
        return head;
    }
    std::vector<std::vector<Entry>> byLength_;  // by the header's length
};

// Builds the submission text of a template's bytes and hands it on in chunks of whole lines,
// about kChunk bytes each.
class TextBuilder {
  public:
    TextBuilder(const FormRecord& record, const std::function<bool(std::string_view)>& take)
        : take_(take), headers_(record) {}

    // Every line of `piece`, which ends at a line end unless it is the template's last.
    bool AddPiece(std::string_view piece) {
        const char* rest = piece.data();
        if (!AddMostLines(rest, piece.data() + piece.size())) return false;
        bool ok = true;
        ForEachTemplateLine(
            std::string_view(rest, static_cast<size_t>(piece.data() + piece.size() - rest)),
            [&](std::string_view line) { return ok = AddLine(line); });
        return ok;
    }

    // Hands on the last chunk.
    bool Finish() { return out_ == chunk_.get() || Flush(); }

  private:
    // Room beyond a chunk's kChunk bytes, so that its last line seldom needs a new chunk.
    static constexpr size_t kValuesRoom = 4096;

    bool Flush() {
        bool ok = take_(std::string_view(chunk_.get(), static_cast<size_t>(out_ - chunk_.get())));
        out_ = chunk_.get();
        return ok;
    }

    // Makes room for `size` bytes; a chunk ends only between template lines.
    bool Reserve(size_t size) {
        if (static_cast<size_t>(chunk_.get() + capacity_ - out_) >= size) return true;
        if (out_ != chunk_.get() && !Flush()) return false;
        if (size > capacity_) {
            capacity_ = size;
            chunk_ = std::make_unique_for_overwrite<char[]>(capacity_);
            out_ = chunk_.get();
        }
        return true;
    }

    // One kept template line (its CR gone): the line, its line end, the values of a header,
    // then the empty separator line.
    bool AddLine(std::string_view line) {
        const std::string_view after = headers_.After(line);
        if (!Reserve(line.size() + 2 + after.size())) return false;
        if (!line.empty()) std::memcpy(out_, line.data(), line.size());  // an empty view may be null
        std::memcpy(out_ + line.size(), "\r\n", 2);
        std::memcpy(out_ + line.size() + 2, after.data(), after.size());
        out_ += line.size() + 2 + after.size();
        return true;
    }

    // The fast way through runs of plain lines, those neither a comment nor a header
    // candidate, which is most of a template: the same bytes as AddLine's, at a few
    // nanoseconds a line. Stops short of the last few dozen bytes; `in` is left at the first
    // line not yet added.
    bool AddMostLines(const char*& in, const char* end);

    const std::function<bool(std::string_view)>& take_;
    const HeaderTexts headers_;
    size_t capacity_ = kChunk + kValuesRoom;
    std::unique_ptr<char[]> chunk_ = std::make_unique_for_overwrite<char[]>(capacity_);
    char* out_ = chunk_.get();
};

bool TextBuilder::AddMostLines(const char*& in, const char* end) {
#if defined(__SSE2__)
    // A branch the processor cannot foresee costs more than copying a line, so there is none
    // per line: the line ends of a stretch are found first, 64 bytes at a time, and each
    // line is then copied 16 bytes at a time up to kCopy bytes whatever its length (the
    // bytes past its end are overwritten by the next line or left behind `out_`).
    constexpr size_t kStretch = 1024;
    constexpr size_t kCopy = 96;
    uint16_t ends[kStretch + 4];  // where the stretch's LFs are, as offsets
    const __m128i lf = _mm_set1_epi8('\n');
    const char* line = in;
    for (const char* scan = in; end - scan >= static_cast<ptrdiff_t>(64 + kCopy);) {
        // Whole 64-byte windows, leaving kCopy bytes to read past the last line end.
        const size_t stretch = std::min(kStretch, static_cast<size_t>(end - scan) - kCopy) & ~63u;
        size_t count = 0;
        for (size_t w = 0; w < stretch; w += 64) {
            uint64_t mask = 0;
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan + w + 16 * i));
                mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)))}
                        << (16 * i);
            }
            // Four slots written whether used or not; more than four LFs in 64 bytes is rare.
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                ends[count] = static_cast<uint16_t>(w + __builtin_ctzll(mask | (uint64_t{1} << 63)));
                count += mask != 0;
                mask &= mask - 1;
            }
            for (; mask != 0; mask &= mask - 1) {
                ends[count++] = static_cast<uint16_t>(w + __builtin_ctzll(mask));
            }
        }
        // Kept in locals: every store through a char pointer could change a member.
        char* to = out_;
        const char* room = chunk_.get() + capacity_ - kCopy - 4;  // less what a line needs
        for (size_t i = 0; i < count; ++i) {
            const char* stop = scan + ends[i];  // this line's LF
            const auto size = static_cast<size_t>(stop - line);
            if (*line == '#' || *line == '[' || room - to < static_cast<ptrdiff_t>(size)) {
                // A comment, a header candidate, or a chunk to hand on first: the general way.
                const bool cr = size != 0 && stop[-1] == '\r';
                out_ = to;
                if (*line != '#' && !AddLine(std::string_view(line, size - cr))) return false;
                to = out_;
                room = chunk_.get() + capacity_ - kCopy - 4;
            } else {
#pragma GCC unroll 8
                for (size_t at = 0; at < kCopy; at += 16) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at)));
                }
                for (size_t at = kCopy; at < size; at += 16) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at)));
                }
                to += size;
                if (size != 0 && stop[-1] == '\r') --to;  // the CR of a CR LF goes
                std::memcpy(to, "\r\n\r\n", 4);  // the line end and the separator line
                to += 4;
            }
            line = stop + 1;
        }
        out_ = to;
        scan += stretch;
    }
    in = line;
#else
    (void)in;
    (void)end;
#endif
    return true;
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
    if (capacity_ - used_ < kReadBlock) {
        // Only a line longer than a block, or a long run of comments at Open, gets here twice.
        size_t capacity = std::max(used_ + kReadBlock, 2 * capacity_);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (used_ != 0) std::memcpy(grown.get(), buffer_.get(), used_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    for (;;) {
        ssize_t n = read(fd_, buffer_.get() + used_, kReadBlock);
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
        std::string_view read = head();
        size_t lf = read.find('\n', lineStart);
        if (lf != std::string_view::npos) {
            if (read[lineStart] != '#') break;
            lineStart = lf + 1;
            continue;
        }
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
    for (;;) {
        size_t lastLf = head().rfind('\n');
        if (lastLf != std::string_view::npos) {
            if (!take(std::string_view(buffer_.get(), lastLf + 1))) return false;
            // What is left is part of a line: short, but for a line longer than a block.
            used_ -= lastLf + 1;
            std::memmove(buffer_.get(), buffer_.get() + lastLf + 1, used_);
        }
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
                            const std::function<bool(std::string_view)>& take) {
    TextBuilder text(converted.record, take);
    return converted.templateSource.ForEachPiece(
               [&](std::string_view piece) { return text.AddPiece(piece); }) &&
           text.Finish();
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
