// The form's fields, once: where each lives in the record, what it holds, how zrgtool names it
// and which field it is to the checks and the window. The form file, zrgtool show and create,
// the window's binding and validation all walk this table; a new field is one more row here
// (and its widget in the form window's layout).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "form/form_record.h"

namespace quendal {

enum class FieldKind {
    Text,         // NUL-bounded CP932 text of `width` bytes, the NUL included
    Flag,         // int32 private flag: 0 shown, any other value private
    Kind,         // int32 FormKind
    CommentSlot,  // one text slot of the comment; the slots share one key and one control
};

// A field as the checks and the window name it; the comment's three slots are one field.
enum class Field {
    Kind,
    AuthorNumber,
    Name,
    NameHidden,
    NameReading,
    NameReadingHidden,
    Handle1,
    Handle1Hidden,
    Handle2,
    Handle2Hidden,
    Mail1,
    Mail1Hidden,
    Mail2,
    Mail2Hidden,
    Url1,
    Url1Hidden,
    Url2,
    Url2Hidden,
    Comment,
    PostalCode,
    Prefecture,
    City,
    Street,
    Building,
    Phone,
};
inline constexpr size_t kFieldCount = static_cast<size_t>(Field::Phone) + 1;

struct FormField {
    const char* key;  // zrgtool's JSON key
    size_t offset;    // in FormRecord, which is also the record image in the form file
    size_t width;     // in bytes: a text's whole width, NUL included; 4 for an int32
    FieldKind kind;
    Field field;
    const char* label;  // UTF-8, the item's name in messages; nullptr for the int32 fields
};

inline constexpr const char* kFormVersionKey = "formVersion";  // zrgtool's key of the block

#define QUENDAL_TEXT(m, field, label) \
    FormField { #m, offsetof(FormRecord, m), sizeof(FormRecord::m), FieldKind::Text, field, label }
#define QUENDAL_FLAG(m, field) \
    FormField { #m, offsetof(FormRecord, m), 4, FieldKind::Flag, field, nullptr }
#define QUENDAL_COMMENT(slot)                                                               \
    FormField {                                                                             \
        "comment", offsetof(FormRecord, comment) + (slot) * sizeof(FormRecord::comment[0]), \
            sizeof(FormRecord::comment[0]), FieldKind::CommentSlot, Field::Comment,         \
            "作者からの一言"                                                         \
    }

// In the record's order, which is also the order of zrgtool's keys and of the window's copy.
inline constexpr FormField kFormFields[] = {
    {"kind", offsetof(FormRecord, kind), 4, FieldKind::Kind, Field::Kind, nullptr},
    QUENDAL_TEXT(authorNumber, Field::AuthorNumber, "ライブラリ作者番号"),
    QUENDAL_TEXT(name, Field::Name, "名前"),
    QUENDAL_FLAG(nameHidden, Field::NameHidden),
    QUENDAL_TEXT(nameReading, Field::NameReading, "名前(よみ)"),
    QUENDAL_FLAG(nameReadingHidden, Field::NameReadingHidden),
    QUENDAL_TEXT(handle1, Field::Handle1, "ハンドル(1つ目)"),
    QUENDAL_FLAG(handle1Hidden, Field::Handle1Hidden),
    QUENDAL_TEXT(handle2, Field::Handle2, "ハンドル(2つ目)"),
    QUENDAL_FLAG(handle2Hidden, Field::Handle2Hidden),
    QUENDAL_TEXT(mail1, Field::Mail1, "メールアドレス(1つ目)"),
    QUENDAL_FLAG(mail1Hidden, Field::Mail1Hidden),
    QUENDAL_TEXT(mail2, Field::Mail2, "メールアドレス(2つ目)"),
    QUENDAL_FLAG(mail2Hidden, Field::Mail2Hidden),
    QUENDAL_TEXT(url1, Field::Url1, "ホームページアドレス(1つ目)"),
    QUENDAL_FLAG(url1Hidden, Field::Url1Hidden),
    QUENDAL_TEXT(url2, Field::Url2, "ホームページアドレス(2つ目)"),
    QUENDAL_FLAG(url2Hidden, Field::Url2Hidden),
    QUENDAL_COMMENT(0),
    QUENDAL_COMMENT(1),
    QUENDAL_COMMENT(2),
    QUENDAL_TEXT(postalCode, Field::PostalCode, "郵便番号"),
    QUENDAL_TEXT(prefecture, Field::Prefecture, "都道府県"),
    QUENDAL_TEXT(city, Field::City, "市区町村"),
    QUENDAL_TEXT(street, Field::Street, "町名番地"),
    QUENDAL_TEXT(building, Field::Building, "建物名"),
    QUENDAL_TEXT(phone, Field::Phone, "電話番号"),
};

#undef QUENDAL_TEXT
#undef QUENDAL_FLAG
#undef QUENDAL_COMMENT

inline constexpr std::span<const FormField> FormFields() { return kFormFields; }

// Rows in record order, none overlapping the next or running past the record.
constexpr bool FieldsFollowTheRecord() {
    for (size_t i = 0; i < std::size(kFormFields); ++i) {
        const size_t end = kFormFields[i].offset + kFormFields[i].width;
        const size_t limit =
            i + 1 < std::size(kFormFields) ? kFormFields[i + 1].offset : sizeof(FormRecord);
        if (end > limit) return false;
    }
    return true;
}
static_assert(FieldsFollowTheRecord());

// The first row of this field (for the comment: its slot 0).
constexpr const FormField& RowOf(Field field) {
    for (const FormField& f : kFormFields) {
        if (f.field == field) return f;
    }
    return kFormFields[0];  // unreachable: FieldsFollowTheirEnum holds every field a row
}

// Every field has rows, in the enum's order, and only the comment more than one.
constexpr bool FieldsFollowTheirEnum() {
    size_t next = 0;
    for (size_t i = 0; i < std::size(kFormFields); ++i) {
        const auto at = static_cast<size_t>(kFormFields[i].field);
        if (i > 0 && kFormFields[i].field == kFormFields[i - 1].field) {
            if (kFormFields[i].kind != FieldKind::CommentSlot) return false;
            continue;
        }
        if (at != next++) return false;
    }
    return next == kFieldCount;
}
static_assert(FieldsFollowTheirEnum());

// The first field with this key (for the comment: its slot 0); nullptr for none.
constexpr const FormField* FindFormField(std::string_view key) {
    for (const FormField& f : kFormFields) {
        if (key == f.key) return &f;
    }
    return nullptr;
}

// A row of the same field as the row before it: the comment's later slots, which the window
// shows joined in the first slot's widget.
inline bool IsLaterSlot(const FormField& f) {
    return &f != &kFormFields[0] && (&f)[-1].field == f.field;
}

inline constexpr bool IsText(const FormField& f) {
    return f.kind == FieldKind::Text || f.kind == FieldKind::CommentSlot;
}

// The most bytes a text field holds: its width less the NUL. Longer text is refused, never cut.
inline constexpr size_t TextLimit(const FormField& f) { return f.width - 1; }

inline std::string_view TextOf(const FormRecord& record, const FormField& f) {
    return TextIn(reinterpret_cast<const char*>(&record) + f.offset, f.width);
}

inline char* FieldBytes(FormRecord& record, const FormField& f) {
    return reinterpret_cast<char*>(&record) + f.offset;
}

inline int32_t IntOf(const FormRecord& record, const FormField& f) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&record) + f.offset, sizeof v);
    return v;
}

inline void SetInt(FormRecord& record, const FormField& f, int32_t v) {
    std::memcpy(FieldBytes(record, f), &v, sizeof v);
}

// A control character (a byte below 0x20, or 0x7F) is no text of a form's: it would reach the
// terminal or the mail raw. Only the comment holds line breaks (CR, LF). CP932's second bytes
// are 0x40 and above, so looking byte by byte finds only whole characters.
inline constexpr bool IsControlByte(unsigned char b) { return b < 0x20 || b == 0x7F; }
inline constexpr bool ControlAllowed(const FormField& f, unsigned char b) {
    return f.kind == FieldKind::CommentSlot && (b == '\r' || b == '\n');
}

// Where in `text` (a value of field `f`) the first control character it may not hold stands;
// npos for none.
inline size_t FindControlCharacter(const FormField& f, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (IsControlByte(b) && !ControlAllowed(f, b)) return i;
    }
    return std::string_view::npos;
}

struct ControlCharacter {
    const FormField* field;
    unsigned char byte;
};

// The first text field of the record that holds a control character it may not.
inline std::optional<ControlCharacter> FindControlCharacter(const FormRecord& record) {
    for (const FormField& f : kFormFields) {
        if (!IsText(f)) continue;
        const std::string_view text = TextOf(record, f);
        if (size_t at = FindControlCharacter(f, text); at != std::string_view::npos)
            return ControlCharacter{&f, static_cast<unsigned char>(text[at])};
    }
    return std::nullopt;
}

}  // namespace quendal
