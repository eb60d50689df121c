// The service's rule for the submission text: which template lines are headers, and what the
// form puts under each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "form/form_record.h"

namespace quendal {

// Lines without line ends; the comment entry may itself hold CR LF pairs.
using SubmissionLines = std::vector<std::string>;

// The thirteen header lines the builder knows, in CP932, in their fixed order.
const std::vector<std::string>& SubmissionHeaders();

// Whether a kept template line is one of them, byte for byte.
bool IsSubmissionHeader(std::string_view line);

// The mark appended to a private value: "(非公開)" in CP932.
const std::string& PrivateMark();

// The values that follow each header's line, as lines and as text (each with its CR LF). They
// depend on the form alone, so they are worked out once; a line is matched by its length and
// first eight bytes before any byte-wise compare, as a large template can hold many headers.
class HeaderValues {
  public:
    struct Values {
        SubmissionLines lines;
        std::string text;
    };

    explicit HeaderValues(const FormRecord& record);

    // Null for a line that is no header.
    const Values* For(std::string_view line) const {
        // Every header is bracketed: a cheap test first.
        if (line.empty() || line.front() != '[' || line.size() >= byLength_.size()) return nullptr;
        const uint64_t head = Head(line);
        for (const Entry& e : byLength_[line.size()]) {
            if (e.head == head && line == e.header) return &e.values;
        }
        return nullptr;
    }

  private:
    struct Entry {
        uint64_t head;
        std::string_view header;
        Values values;
    };
    // A text's first eight bytes (fewer, then zeros) as a number.
    static uint64_t Head(std::string_view text) {
        uint64_t head = 0;
        if (!text.empty()) std::memcpy(&head, text.data(), std::min<size_t>(text.size(), 8));
        return head;
    }
    std::vector<std::vector<Entry>> byLength_;  // by the header's length
};

}  // namespace quendal
