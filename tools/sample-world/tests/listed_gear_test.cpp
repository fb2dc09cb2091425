/*
 * Tests the extra gear that `listed_gear` reserves room for in the sample world. The first test
 * looks up ids from several families in a built world and checks their names and that no id occurs
 * twice. The second builds the world again without that room and compares both lists by position,
 * so it fails if the extra gear shifts an earlier item or changes the spell list.
 */
#include "listed_gear.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tq::sample_world {
namespace {

// Returns null when no item has the id. The pointer leads into `w.items`, so it is good only while
// that world lives and its list is unchanged.
const Item* item_of(const World& w, std::string_view id) {
    for (const auto& slot : w.items)
        if (slot && slot->id == id) return &*slot;
    return nullptr;
}

TEST(ListedGear, TheSampleWorldHasTheRarerBagsMountsShoesPiesAndTheDemoWeaponsNamedInEveryLocale) {
    const World w = build_world(sample_size(), 1);
    for (const char* id :
         {"T4_BAG_INSIGHT", "T5_MOUNT_ARMORED_HORSE", "T8_MOUNT_MAMMOTH_BATTLE", "T2_MOUNT_MULE",
          "T8_MOUNT_HORSE_UNDEAD", "T2_SHOES_LEATHER_SET1", "T4_SHOES_CLOTH_MORGANA",
          "T6_SHOES_LEATHER_AVALON", "T7_MEAL_PIE_FISH", "T8_2H_BOW", "T6_MAIN_MACE"}) {
        const Item* item = item_of(w, id);
        ASSERT_NE(item, nullptr) << id;
        for (std::size_t l = 0; l < locales.size(); ++l)
            EXPECT_FALSE(item->names[l].empty()) << id << " in " << locales[l];
    }
    EXPECT_EQ(item_of(w, "T6_MOUNT_HORSE_UNDEAD"), nullptr);  // that horse comes at two tiers only
    EXPECT_EQ(item_of(w, "T5_MOUNT_ARMORED_HORSE")->names[locale_fr], "Cheval cuirassé d'expert");
    // Each id once.
    std::vector<std::string> ids;
    for (const auto& slot : w.items)
        if (slot) ids.push_back(slot->id);
    // Sorting puts equal ids side by side, which is what `adjacent_find` needs to detect a repeat.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(ListedGear, AFishPieGrantsThePlainPiesBuffAndEveryOtherItemKeepsItsIndex) {
    const World w = build_world(sample_size(), 1);
    WorldSize without = sample_size();
    // `items` counts the whole list, the reserved room included, so it shrinks by the same number,
    // and this must happen before `listed_gear` is set to zero.
    without.items -= without.listed_gear;
    without.listed_gear = 0;
    const World before = build_world(without, 1);
    ASSERT_GT(w.items.size(), before.items.size());
    // The shorter list sets the range; an empty slot, such as position 0, compares as an empty
    // text.
    for (std::size_t i = 0; i < before.items.size(); ++i)
        ASSERT_EQ(w.items[i] ? w.items[i]->id : "", before.items[i] ? before.items[i]->id : "") << i;
    EXPECT_EQ(w.spells.size(), before.spells.size());
    for (std::size_t i = 0; i < w.spells.size(); ++i)
        ASSERT_EQ(w.spells[i].id, before.spells[i].id) << i;
    const auto pie = std::find_if(w.consumables.begin(), w.consumables.end(), [](const Consumable& c) {
        return std::find(c.items.begin(), c.items.end(), "T5_MEAL_PIE_FISH") != c.items.end();
    });
    ASSERT_NE(pie, w.consumables.end());
    // The first item of a consumable is the one shown for its buff, so the plain pie has to stay
    // in front of the fish pie.
    EXPECT_EQ(pie->items.front(), "T5_MEAL_PIE");
}

}  // namespace
}  // namespace tq::sample_world
