// The keys of a form in JSON (show, create), in the record's order, and where each one lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "form/form_record.h"

namespace quendal::cli {

inline constexpr const char* kVersionKey = "formVersion";
inline constexpr const char* kCommentKey = "comment";  // an array of the three slots
inline constexpr size_t kCommentSlots = 3;
inline constexpr size_t kCommentWidth = sizeof(FormRecord::comment[0]);

struct RecordField {
    const char* key;
    bool isInt;     // a signed int32 (kind, flags), else a text
    size_t offset;  // in FormRecord
    size_t width;   // a text's field width, NUL included
};

// Every key but formVersion and comment, in the record's order; comment stands in front of
// entry kCommentBefore (postalCode).
std::span<const RecordField> RecordFields();
inline constexpr size_t kCommentBefore = 18;

inline std::string_view TextAt(const FormRecord& record, const RecordField& f) {
    const char* p = reinterpret_cast<const char*>(&record) + f.offset;
    const void* nul = std::memchr(p, 0, f.width);
    return {p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : f.width};
}

inline char* TextFieldAt(FormRecord& record, const RecordField& f) {
    return reinterpret_cast<char*>(&record) + f.offset;
}

inline int32_t IntAt(const FormRecord& record, const RecordField& f) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&record) + f.offset, sizeof v);
    return v;
}

inline void SetIntAt(FormRecord& record, const RecordField& f, int32_t v) {
    std::memcpy(reinterpret_cast<char*>(&record) + f.offset, &v, sizeof v);
}

}  // namespace quendal::cli
