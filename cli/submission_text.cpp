#include "cli/submission_text.h"

#include <algorithm>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "form/form_template.h"
#include "form/submission.h"

namespace quendal::cli {

HeaderValues::HeaderValues(const FormRecord& record) {
    SubmissionLines values;
    for (const std::string& header : SubmissionHeaders()) {
        values.clear();
        AppendHeaderValues(header, record, values);
        std::string text;
        for (const std::string& v : values) text += v + "\r\n";
        if (header.size() >= byLength_.size()) byLength_.resize(header.size() + 1);
        byLength_[header.size()].push_back({Head(header), header, std::move(text)});
    }
}

SubmissionTextBuilder::SubmissionTextBuilder(const FormRecord& record,
                                             std::function<bool(std::string_view)> take,
                                             size_t chunkBytes)
    : take_(std::move(take)),
      values_(record),
      capacity_(std::max<size_t>(chunkBytes, 1)),
      // Not zero-filled: every byte handed on is written first.
      chunk_(std::make_unique_for_overwrite<char[]>(capacity_)),
      out_(chunk_.get()) {}

bool SubmissionTextBuilder::AddPiece(std::string_view piece) {
    const char* rest = piece.data();
    const char* const end = piece.data() + piece.size();
    if (!AddMostLines(rest, end)) return false;
    bool ok = true;
    ForEachTemplateLine(std::string_view(rest, static_cast<size_t>(end - rest)),
                        [&](std::string_view line) { return ok = AddLine(line); });
    return ok;
}

bool SubmissionTextBuilder::Finish() { return out_ == chunk_.get() || Flush(); }

bool SubmissionTextBuilder::Flush() {
    bool ok = take_(std::string_view(chunk_.get(), static_cast<size_t>(out_ - chunk_.get())));
    out_ = chunk_.get();
    return ok;
}

// One kept template line (its CR gone): the line, its CR LF, a header's values, then the empty
// separator line.
bool SubmissionTextBuilder::AddLine(std::string_view line) {
    const std::string_view values = values_.For(line);
    if (!Reserve(line.size() + values.size() + 4)) return false;
    char* to = out_;
    if (!line.empty()) std::memcpy(to, line.data(), line.size());  // an empty view may be null
    to += line.size();
    std::memcpy(to, "\r\n", 2);
    to += 2;
    if (!values.empty()) std::memcpy(to, values.data(), values.size());
    to += values.size();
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
bool SubmissionTextBuilder::AddMostLines(const char*& in, const char* end) {
#if defined(__SSE2__)
    constexpr size_t kStretch = 1024;
    constexpr size_t kCopy = 96;
    uint16_t ends[kStretch + 4];  // the stretch's LFs, as offsets
    const __m128i lf = _mm_set1_epi8('\n');
    const char* line = in;
    for (const char* scan = in; end - scan >= static_cast<ptrdiff_t>(64 + kCopy);) {
        // Whole 64-byte windows, leaving kCopy bytes to read past the stretch's last LF.
        const size_t stretch = std::min(kStretch, static_cast<size_t>(end - scan) - kCopy) & ~63u;
        size_t count = 0;
        for (size_t w = 0; w < stretch; w += 64) {
            uint64_t mask = 0;
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                __m128i block =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan + w + 16 * i));
                mask |=
                    uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)))}
                    << (16 * i);
            }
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
                std::memcpy(to, "\r\n\r\n", 4);           // the line end and the separator line
                to += 4;
            }
            line = stop + 1;
        }
        out_ = to;
        scan += stretch;
    }
    in = line;
#else
    // Without SSE2 every line takes AddLine's way.
    (void)in;
    (void)end;
#endif
    return true;
}

}  // namespace quendal::cli
