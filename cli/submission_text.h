// The submission text built while the template is read: the same bytes as BuildSubmission's
// lines each followed by CR LF, handed on in chunks of whole lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "form/form_record.h"
#include "form/submission.h"

namespace quendal::cli {

// A quarter of a megabyte and a little: few writes, and a chunk that stays in the cache.
inline constexpr size_t kSubmissionChunkBytes = (1 << 18) + 4096;

// The values that follow each header's line in the text, each with its CR LF. They depend on
// the form alone, so they are worked out once; a line is matched by its length and first
// eight bytes before any byte-wise compare, as a large template can hold many header lines.
class HeaderValues {
  public:
    explicit HeaderValues(const FormRecord& record);
    // Empty for a line that is no header.
    std::string_view For(std::string_view line) const {
        if (!CouldBeHeader(line) || line.size() >= byLength_.size()) return {};
        const uint64_t head = Head(line);
        for (const Entry& e : byLength_[line.size()]) {
            if (e.head == head && line == e.header) return e.text;
        }
        return {};
    }

  private:
    struct Entry {
        uint64_t head;
        std::string_view header;
        std::string text;
    };
    // A text's first eight bytes (fewer, then zeros) as a number.
    static uint64_t Head(std::string_view text) {
        uint64_t head = 0;
        if (!text.empty()) std::memcpy(&head, text.data(), std::min<size_t>(text.size(), 8));
        return head;
    }
    std::vector<std::vector<Entry>> byLength_;  // by the header's length
};

class SubmissionTextBuilder {
  public:
    // `take` gets each chunk (never empty) and returns false to stop. A chunk holds about
    // `chunkBytes` bytes, more for a line that needs more.
    SubmissionTextBuilder(const FormRecord& record, std::function<bool(std::string_view)> take,
                          size_t chunkBytes = kSubmissionChunkBytes);

    // Every line of `piece`: template bytes from a line start, ending at a line end unless
    // they are the template's last. False as soon as `take` is.
    bool AddPiece(std::string_view piece);
    // Hands on what is left; false when `take` is.
    bool Finish();

  private:
    bool Flush();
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
    bool AddLine(std::string_view line);
    bool AddMostLines(const char*& in, const char* end);

    std::function<bool(std::string_view)> take_;
    const HeaderValues values_;
    size_t capacity_;
    std::unique_ptr<char[]> chunk_;
    char* out_;
};

}  // namespace quendal::cli
