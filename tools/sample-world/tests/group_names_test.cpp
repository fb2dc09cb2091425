#include "group_names.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tq::sample_world {
namespace {

// The page names its item groups from this table: every subcategory an item of the full-size world has is
// in it, with a name in every locale.
TEST(GroupNames, EverySubcategoryOfTheWorldIsNamedInEveryLocale) {
    const World world = build_world(full_size(), 1);
    std::set<std::string> subcategories;
    for (const auto& slot : world.items)
        if (slot) subcategories.insert(slot->subcategory);
    ASSERT_GT(subcategories.size(), 50u);
    for (const auto& id : subcategories) {
        for (std::size_t l = 0; l < locales.size(); ++l) {
            const auto name = names::subcategory_name(id, l);
            ASSERT_TRUE(name) << id;
            EXPECT_FALSE(name->empty()) << id << " in " << locales[l];
        }
    }
    EXPECT_EQ(names::subcategory_name("refinedresources", locale_en), "Refined resources");
    EXPECT_EQ(names::subcategory_name("no_such_group", locale_en), std::nullopt);
}

}  // namespace
}  // namespace tq::sample_world
