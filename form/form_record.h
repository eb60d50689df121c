// The author application as the program holds it: one fixed-size plain record of CP932 texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quendal {

// Stored as a plain int32: files may hold any value, and only 1 means a new registration.
enum class FormKind : int32_t { New = 1, Change = 2 };

inline bool IsNewRegistration(FormKind kind) { return kind == FormKind::New; }

// The in-memory image is exactly the form file's record image; the file code still reads and
// writes it field by field so that the file does not depend on the compiler.
struct FormRecord {
    FormKind kind;
    char authorNumber[9];
    char name[101];
    int32_t nameHidden;
    char nameReading[101];
    int32_t nameReadingHidden;
    char handle1[101];
    int32_t handle1Hidden;
    char handle2[101];
    int32_t handle2Hidden;
    char mail1[101];
    int32_t mail1Hidden;
    char mail2[101];
    int32_t mail2Hidden;
    char url1[101];
    int32_t url1Hidden;
    char url2[101];
    int32_t url2Hidden;
    char comment[3][251];
    char postalCode[9];
    char prefecture[101];
    char city[101];
    char street[101];
    char building[101];
    char phone[16];

    FormRecord() { Clear(); }
    // Every byte zero, the alignment bytes included (member-wise assignment leaves those).
    void Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};

static_assert(sizeof(FormRecord) == 2060);
static_assert(offsetof(FormRecord, kind) == 0);
static_assert(offsetof(FormRecord, authorNumber) == 4);
static_assert(offsetof(FormRecord, name) == 13);
static_assert(offsetof(FormRecord, nameHidden) == 116);
static_assert(offsetof(FormRecord, nameReading) == 120);
static_assert(offsetof(FormRecord, nameReadingHidden) == 224);
static_assert(offsetof(FormRecord, handle1) == 228);
static_assert(offsetof(FormRecord, handle1Hidden) == 332);
static_assert(offsetof(FormRecord, handle2) == 336);
static_assert(offsetof(FormRecord, handle2Hidden) == 440);
static_assert(offsetof(FormRecord, mail1) == 444);
static_assert(offsetof(FormRecord, mail1Hidden) == 548);
static_assert(offsetof(FormRecord, mail2) == 552);
static_assert(offsetof(FormRecord, mail2Hidden) == 656);
static_assert(offsetof(FormRecord, url1) == 660);
static_assert(offsetof(FormRecord, url1Hidden) == 764);
static_assert(offsetof(FormRecord, url2) == 768);
static_assert(offsetof(FormRecord, url2Hidden) == 872);
static_assert(offsetof(FormRecord, comment) == 876);
static_assert(offsetof(FormRecord, postalCode) == 1629);
static_assert(offsetof(FormRecord, prefecture) == 1638);
static_assert(offsetof(FormRecord, city) == 1739);
static_assert(offsetof(FormRecord, street) == 1840);
static_assert(offsetof(FormRecord, building) == 1941);
static_assert(offsetof(FormRecord, phone) == 2042);

// The version block kept in front of the record, and in front of it in the form file.
using FormVersionBlock = std::array<char, 104>;

// The text of a field: the bytes before its first NUL, never more than its width. The one
// reader of a NUL-bounded field; the overloads below only supply the width.
inline std::string_view TextIn(const char* field, size_t width) {
    const void* nul = std::memchr(field, 0, width);
    return std::string_view(
        field, nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : width);
}
template <size_t N>
std::string_view TextOf(const char (&field)[N]) {
    return TextIn(field, N);
}
inline std::string_view TextOf(const FormVersionBlock& block) {
    return TextIn(block.data(), block.size());
}

// Storing a text whole: fails (and leaves the field alone) when it needs more than width - 1
// bytes. The rest of the field is zeroed.
bool StoreText(char* field, size_t width, std::string_view text);
template <size_t N>
bool StoreText(char (&field)[N], std::string_view text) {
    return StoreText(field, N, text);
}

// The 48 entries of the prefecture list: an empty one, then JIS X 0401 order. CP932.
extern const std::array<std::string, 48> kPrefectures;

}  // namespace quendal
