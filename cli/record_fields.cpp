/*
 * Builds the table that ties JSON keys to places in FormRecord, with offsets and widths taken from
 * the struct itself.
 */
#include "cli/record_fields.h"

namespace quendal::cli {

// The member's name becomes the JSON key, so renaming a member of FormRecord changes the key as
// well.
#define QUENDAL_INT(m) \
    RecordField { #m, true, offsetof(FormRecord, m), 4 }
#define QUENDAL_TEXT(m) \
    RecordField { #m, false, offsetof(FormRecord, m), sizeof(FormRecord::m) }

namespace {
constexpr RecordField kFields[] = {
    QUENDAL_INT(kind),          QUENDAL_TEXT(authorNumber), QUENDAL_TEXT(name),
    QUENDAL_INT(nameHidden),    QUENDAL_TEXT(nameReading),  QUENDAL_INT(nameReadingHidden),
    QUENDAL_TEXT(handle1),      QUENDAL_INT(handle1Hidden), QUENDAL_TEXT(handle2),
    QUENDAL_INT(handle2Hidden), QUENDAL_TEXT(mail1),        QUENDAL_INT(mail1Hidden),
    QUENDAL_TEXT(mail2),        QUENDAL_INT(mail2Hidden),   QUENDAL_TEXT(url1),
    QUENDAL_INT(url1Hidden),    QUENDAL_TEXT(url2),         QUENDAL_INT(url2Hidden),
    QUENDAL_TEXT(postalCode),   QUENDAL_TEXT(prefecture),   QUENDAL_TEXT(city),
    QUENDAL_TEXT(street),       QUENDAL_TEXT(building),     QUENDAL_TEXT(phone),
};
}  // namespace

#undef QUENDAL_INT
#undef QUENDAL_TEXT

// Counting from 0, postalCode is entry 18. An entry added or removed before it stops the build
// here until kCommentBefore is adjusted.
static_assert(std::string_view(kFields[kCommentBefore].key) == "postalCode");

std::span<const RecordField> RecordFields() { return kFields; }

}  // namespace quendal::cli
