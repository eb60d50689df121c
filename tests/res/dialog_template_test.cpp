#include "res/dialog_template.h"

#include <gtest/gtest.h>

#include <set>

namespace quendal {
namespace {

TEST(DialogTemplates, AreFoundByTheirIds) {
    for (int id : {100, 130, 131, 132, 133}) {
        const DialogTemplate* dialog = FindDialogTemplate(id);
        ASSERT_NE(dialog, nullptr) << id;
        EXPECT_EQ(dialog->id, id);
        EXPECT_EQ(dialog->pointSize, 9);
        EXPECT_FALSE(dialog->items.empty());
    }
    EXPECT_EQ(FindDialogTemplate(999), nullptr);
}

TEST(DialogTemplates, AddressedIdsAreUniqueAndItemsLieInsideTheDialog) {
    for (int id : {100, 130, 131, 132, 133}) {
        const DialogTemplate& dialog = *FindDialogTemplate(id);
        std::set<int> seen;
        for (const DialogItem& item : dialog.items) {
            // Items may share kUnaddressedId; for other ids, insert() yields false on a repeat
            // within the same dialog.
            if (item.id != kUnaddressedId) {
                EXPECT_TRUE(seen.insert(item.id).second) << id << ": id " << item.id << " twice";
            }
            EXPECT_GE(item.x, 0);
            EXPECT_GE(item.y, 0);
            // Touching the edge is allowed: x 10 with w 90 fits a width of 100.
            EXPECT_LE(item.x + item.w, dialog.width) << id << "/" << item.id;
            EXPECT_LE(item.y + item.h, dialog.height) << id << "/" << item.id;
        }
    }
}

}  // namespace
}  // namespace quendal
