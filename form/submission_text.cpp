#include "form/submission_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "form/form_template.h"
#include "form/line_scan.h"
#include "form/template_source.h"
#include "platform/cp932.h"

namespace quendal {

class SubmissionTextBuilder::Impl {
  public:
    Impl(const FormRecord& record, Take take, size_t chunkBytes)
        : take_(std::move(take)),
          values_(record),
          capacity_(std::max<size_t>(chunkBytes, 1)),
          // Not zero-filled: every byte handed on is written first.
          chunk_(std::make_unique_for_overwrite<char[]>(capacity_)),
          out_(chunk_.get()) {}
    Impl(const FormRecord& record, SubmissionLines& lines) : lines_(&lines), values_(record) {}

    bool AddPiece(std::string_view piece);
    bool AddLinePart(std::string_view part);
    bool AddLine(std::string_view line);
    bool Finish() {
        if (long_ == Long::kPlain && !Copy("\r\n\r\n")) return false;
        long_ = Long::kNone;
        return out_ == chunk_.get() || Flush();
    }
    bool metHeader() const { return metHeader_; }

  private:
    bool Flush() {
        bool ok = take_(std::string_view(chunk_.get(), static_cast<size_t>(out_ - chunk_.get())));
        out_ = chunk_.get();
        return ok;
    }
    // Room for `size` more bytes: the chunk so far is handed on first (a chunk ends only
    // between template lines), and grown when even an empty one is too small.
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
    bool AddMostLines(const char*& in, const char* end);
    bool Copy(std::string_view bytes) {
        if (!Reserve(bytes.size())) return false;
        if (!bytes.empty()) std::memcpy(out_, bytes.data(), bytes.size());
        out_ += bytes.size();
        return true;
    }

    Take take_;
    SubmissionLines* lines_ = nullptr;  // the lines form when set
    const HeaderValues values_;
    size_t capacity_ = 0;
    std::unique_ptr<char[]> chunk_;
    char* out_ = nullptr;
    bool metHeader_ = false;
    enum class Long { kNone, kPlain, kComment } long_ = Long::kNone;  // a line given in parts
};

bool SubmissionTextBuilder::Impl::AddLinePart(std::string_view part) {
    if (long_ == Long::kNone) long_ = part.front() == '#' ? Long::kComment : Long::kPlain;
    return long_ == Long::kComment || Copy(part);
}

bool SubmissionTextBuilder::Impl::AddPiece(std::string_view piece) {
    if (long_ != Long::kNone) {
        // The rest of a line given in parts, up to its line end (or the text's end).
        const size_t lf = piece.find('\n');
        std::string_view rest = piece.substr(0, lf);
        if (lf != std::string_view::npos && !rest.empty() && rest.back() == '\r') {
            rest.remove_suffix(1);
        }
        const bool plain = long_ == Long::kPlain;
        long_ = Long::kNone;
        if (plain && (!Copy(rest) || !Copy("\r\n\r\n"))) return false;
        if (lf == std::string_view::npos) return true;
        piece.remove_prefix(lf + 1);
    }
    const char* rest = piece.data();
    const char* const end = piece.data() + piece.size();
    if (!lines_ && !AddMostLines(rest, end)) return false;
    bool ok = true;
    ForEachTemplateLine(std::string_view(rest, static_cast<size_t>(end - rest)),
                        [&](std::string_view line) { return ok = AddLine(line); });
    return ok;
}

// One kept template line (its CR gone): the line, a header's values, then the empty separator
// line; in the text form each with its CR LF.
bool SubmissionTextBuilder::Impl::AddLine(std::string_view line) {
    const HeaderValues::Values* values = values_.For(line);
    metHeader_ = metHeader_ || values;
    if (lines_) {
        lines_->emplace_back(line);
        if (values) lines_->insert(lines_->end(), values->lines.begin(), values->lines.end());
        lines_->emplace_back();
        return true;
    }
    const std::string_view text = values ? std::string_view(values->text) : std::string_view();
    if (!Reserve(line.size() + text.size() + 4)) return false;
    char* to = out_;
    if (!line.empty()) std::memcpy(to, line.data(), line.size());  // an empty view may be null
    to += line.size();
    std::memcpy(to, "\r\n", 2);
    to += 2;
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    to += text.size();
    std::memcpy(to, "\r\n", 2);
    out_ = to + 2;
    return true;
}

// What AddLine would make of every line of [in, end) but the few that end in its last 160
// bytes, at a few nanoseconds a line; `in` is left at the first line not yet added. Plain lines,
// neither a comment nor a header candidate, are copied here; every other line, and one that
// needs a new chunk, goes to AddLine.
//
// A branch that the processor cannot foresee costs as much as copying a short line, so none
// here depends on a plain line's length: the line ends of a stretch are found first, 64 bytes
// at a time, and each line is then copied 16 bytes at a time up to kCopy bytes whatever its
// length, the bytes past its end being overwritten by what follows it.
bool SubmissionTextBuilder::Impl::AddMostLines(const char*& in, const char* end) {
    constexpr size_t kStretch = 1024;
    constexpr size_t kCopy = 96;
    uint16_t ends[kStretch + 4];  // the stretch's LFs, as offsets
    const char* line = in;
    for (const char* scan = in; end - scan >= static_cast<ptrdiff_t>(64 + kCopy);) {
        // Whole 64-byte windows, leaving kCopy bytes to read past the stretch's last LF.
        const size_t stretch = std::min(kStretch, static_cast<size_t>(end - scan) - kCopy) & ~63u;
        size_t count = 0;
        for (size_t w = 0; w < stretch; w += 64) {
            uint64_t mask = LineEndMask64(scan + w);
            // Four slots written whether used or not; more LFs than that in 64 bytes are rare.
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                ends[count] = static_cast<uint16_t>(w + __builtin_ctzll(mask | uint64_t{1} << 63));
                count += mask != 0;
                mask &= mask - 1;
            }
            for (; mask != 0; mask &= mask - 1) {
                ends[count++] = static_cast<uint16_t>(w + __builtin_ctzll(mask));
            }
        }
        // In locals: a store through a char pointer could change any member.
        char* to = out_;
        char* chunkEnd = chunk_.get() + capacity_;
        for (size_t i = 0; i < count; ++i) {
            const char* stop = scan + ends[i];  // this line's LF
            const auto size = static_cast<size_t>(stop - line);
            if (*line == '#' || *line == '[' ||
                static_cast<size_t>(chunkEnd - to) < size + kCopy + 4) {
                const bool cr = size != 0 && stop[-1] == '\r';
                out_ = to;
                if (*line != '#' && !AddLine(std::string_view(line, size - cr))) return false;
                to = out_;
                chunkEnd = chunk_.get() + capacity_;
            } else {
#pragma GCC unroll 8
                for (size_t at = 0; at < kCopy; at += 16) Copy16(to + at, line + at);
                for (size_t at = kCopy; at < size; at += 16) Copy16(to + at, line + at);
                to += size;
                if (size != 0 && stop[-1] == '\r') --to;  // the CR of a CR LF goes
                std::memcpy(to, "\r\n\r\n", 4);           // the line end and the separator line
                to += 4;
            }
            line = stop + 1;
        }
        out_ = to;
        scan += stretch;
    }
    in = line;
    return true;
}

SubmissionTextBuilder::SubmissionTextBuilder(const FormRecord& record, Take take, size_t chunkBytes)
    : impl_(std::make_unique<Impl>(record, std::move(take), chunkBytes)) {}

SubmissionTextBuilder::SubmissionTextBuilder(const FormRecord& record, SubmissionLines& lines)
    : impl_(std::make_unique<Impl>(record, lines)) {}

SubmissionTextBuilder::~SubmissionTextBuilder() = default;

bool SubmissionTextBuilder::AddPiece(std::string_view piece) { return impl_->AddPiece(piece); }

bool SubmissionTextBuilder::AddLinePart(std::string_view part) { return impl_->AddLinePart(part); }

bool SubmissionTextBuilder::AddLine(std::string_view line) { return impl_->AddLine(line); }

bool SubmissionTextBuilder::Finish() { return impl_->Finish(); }

bool SubmissionTextBuilder::metHeader() const { return impl_->metHeader(); }

void BuildSubmission(const std::vector<std::string>& templateLines, const FormRecord& record,
                     SubmissionLines& lines) {
    lines.clear();
    // Every template line and its separator, and room for the values of a few headers.
    lines.reserve(2 * templateLines.size() + 32);
    SubmissionTextBuilder builder(record, lines);
    for (const std::string& line : templateLines) builder.AddLine(line);
}

bool BuildSubmissionText(TemplateSource& source, const FormRecord& record,
                         const SubmissionTextBuilder::Take& take, size_t chunkBytes) {
    SubmissionTextBuilder text(record, take, chunkBytes);
    return source.ForEachPiece([&](std::string_view piece) { return text.AddPiece(piece); }) &&
           text.Finish();
}

std::string JoinLines(const SubmissionLines& lines, std::string_view terminator) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += terminator;
    }
    return text;
}

std::string TextFileBytes(std::string_view lfText) {
    std::string bytes;
    bytes.reserve(lfText.size() + lfText.size() / 16);
    for (char c : lfText) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

}  // namespace quendal
