// The help page states each field's limit as the field table has it.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "form/form_fields.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

std::string HelpPage() {
    return testing::ReadBytes(std::string(QUENDAL_SOURCE_DIR) + "/res/help/quendal-help.html");
}

TEST(HelpPage, StatesEveryTextFieldsLimitAsTheFieldTableHasIt) {
    const std::string page = HelpPage();
    ASSERT_FALSE(page.empty());
    // <td data-field="key key">... N バイト</td>
    const std::regex cell(R"re(<td data-field="([^"]+)">[^<]*?(\d+) バイト</td>)re");
    std::set<std::string> stated;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), cell);
         it != std::sregex_iterator(); ++it) {
        std::istringstream keys((*it)[1].str());
        const size_t bytes = std::stoul((*it)[2].str());
        for (std::string key; keys >> key;) {
            const FormField* field = FindFormField(key);
            ASSERT_NE(field, nullptr) << "the page names an unknown field " << key;
            EXPECT_EQ(bytes, TextLimit(*field)) << key;
            stated.insert(key);
        }
    }
    for (const FormField& f : FormFields()) {
        // The prefecture is picked from a list; it is never typed too long.
        if (!IsText(f) || f.field == Field::Prefecture) continue;
        EXPECT_TRUE(stated.count(f.key)) << "the page gives no limit for " << f.key;
    }
}

}  // namespace
}  // namespace quendal
