#include "form/form_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quendal {
namespace {

TEST(FormFields, ControlCharactersAreFoundWhereTheFieldMayNotHoldThem) {
    // A line break as CR LF passes in the comment, while a tab there or a bare LF in the street is
    // found. Bytes of double-byte characters, such as 0x81 0x40, must not be taken for controls.
    const struct {
        const char* what;
        void (*change)(FormRecord&);
        const char* field;  // nullptr: none found
        unsigned char byte;
    } cases[] = {
        {"none", [](FormRecord& r) { StoreText(r.name, "\x81\x40 plain"); }, nullptr, 0},
        {"escape in the name", [](FormRecord& r) { StoreText(r.name, "a\x1b"); }, "name", 0x1B},
        {"DEL in the phone", [](FormRecord& r) { StoreText(r.phone, "1\x7f"); }, "phone", 0x7F},
        {"LF in the street", [](FormRecord& r) { StoreText(r.street, "a\nb"); }, "street", '\n'},
        {"CR LF in the comment", [](FormRecord& r) { StoreText(r.comment[2], "a\r\nb"); }, nullptr,
         0},
        {"tab in the comment", [](FormRecord& r) { StoreText(r.comment[0], "\t"); }, "comment",
         '\t'},
        // 0x7F is no second byte in CP932, and every other second byte is 0x40 or above.
        {"double-byte characters", [](FormRecord& r) { StoreText(r.city, "\x88\x9f\xfc\x40"); },
         nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FormRecord r;
        c.change(r);
        const auto found = FindControlCharacter(r);
        // Fatal on a mismatch, so that what follows reads a result only where one is expected and
        // present.
        ASSERT_EQ(found.has_value(), c.field != nullptr);
        if (!found) continue;
        EXPECT_STREQ(found->field->key, c.field);
        EXPECT_EQ(found->byte, c.byte);
    }
}

TEST(FormFields, CoverTheRecordButItsAlignmentBytes) {
    // The first byte that no field has covered so far.
    size_t end = 0;
    for (const FormField& f : FormFields()) {
        SCOPED_TRACE(f.key);
        // Fatal, because the unsigned subtraction below would wrap around if a field began before
        // the end of the last one.
        ASSERT_GE(f.offset, end);
        if (IsText(f)) {
            EXPECT_EQ(f.offset, end) << "a text follows the field before it directly";
        } else {
            EXPECT_EQ(f.width, 4u);
            EXPECT_EQ(f.offset % 4, 0u);
            // With the last text ending at 21, an int32 at 24 leaves a gap of 3 and passes; at 28
            // the gap would be 7, room for a forgotten field.
            EXPECT_LT(f.offset - end, 4u) << "no more than alignment before an int32";
        }
        end = f.offset + f.width;
    }
    EXPECT_EQ(sizeof(FormRecord) - end, 2u) << "two alignment bytes after the phone";
}

// Each field is one row, the comment one row per slot; every key finds its field's first row.
TEST(FormFields, KeysAndFieldsAreOneEachButForTheCommentsSlots) {
    std::set<std::string> keys;
    for (const FormField& f : FormFields()) {
        SCOPED_TRACE(f.key);
        if (IsText(f)) {
            EXPECT_NE(f.label, nullptr) << "a text is named in messages";
        }
        if (!keys.insert(f.key).second) {
            EXPECT_EQ(f.kind, FieldKind::CommentSlot);
            EXPECT_TRUE(IsLaterSlot(f));
        }
        EXPECT_EQ(FindFormField(f.key), &RowOf(f.field));
    }
    EXPECT_EQ(keys.size(), kFieldCount);
    EXPECT_EQ(FindFormField("nothing"), nullptr);
    EXPECT_EQ(FindFormField(kFormVersionKey), nullptr) << "the version block is no field";
}

}  // namespace
}  // namespace quendal
