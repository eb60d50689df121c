#include "form/form_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "res/dialog_template.h"

namespace quendal {
namespace {

TEST(FormFields, CoverTheRecordButItsAlignmentBytes) {
    size_t end = 0;
    for (const FormField& f : FormFields()) {
        SCOPED_TRACE(f.key);
        ASSERT_GE(f.offset, end);
        if (IsText(f)) {
            EXPECT_EQ(f.offset, end) << "a text follows the field before it directly";
        } else {
            EXPECT_EQ(f.width, 4u);
            EXPECT_EQ(f.offset % 4, 0u);
            EXPECT_LT(f.offset - end, 4u) << "no more than alignment before an int32";
        }
        end = f.offset + f.width;
    }
    EXPECT_EQ(sizeof(FormRecord) - end, 2u) << "two alignment bytes after the phone";
}

TEST(FormFields, EachShowsInAControlOfTheFormWindowThatFitsItsKind) {
    const DialogTemplate& dialog = FormDialogTemplate();
    auto kindOf = [&](int id) {
        for (const DialogItem& item : dialog.items)
            if (item.id == id) return item.kind;
        ADD_FAILURE() << "no control " << id;
        return ItemKind::Frame;
    };
    std::set<std::string> keys;
    for (const FormField& f : FormFields()) {
        SCOPED_TRACE(f.key);
        const ItemKind control = kindOf(f.control);
        switch (f.kind) {
            case FieldKind::Kind:
                EXPECT_EQ(control, ItemKind::RadioButton);
                break;
            case FieldKind::Flag:
                EXPECT_EQ(control, ItemKind::CheckBox);
                break;
            case FieldKind::Text:
            case FieldKind::CommentSlot:
                EXPECT_TRUE(control == ItemKind::Edit || control == ItemKind::DropDownList);
                EXPECT_NE(f.label, nullptr) << "a text is named in messages";
                break;
        }
        // Keys are unique but for the comment's slots, which share theirs and their control.
        if (!keys.insert(f.key).second) {
            EXPECT_EQ(f.kind, FieldKind::CommentSlot);
            EXPECT_EQ((&f)[-1].control, f.control);
        }
        EXPECT_EQ(FindFormField(f.key)->control, f.control);
    }
    EXPECT_EQ(FindFormField("nothing"), nullptr);
    EXPECT_EQ(FindFormField(kFormVersionKey), nullptr) << "the version block is no field";
}

}  // namespace
}  // namespace quendal
