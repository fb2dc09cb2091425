/*
 * Tests the display names of spells and items against two kinds of world. The completeness tests
 * walk one generated sample world, shared through `world()`, in every locale. The last test fills
 * a tiny world by hand, so that the expected names can be written out and each naming rule shows
 * up in a known case.
 */
#include "spell_names.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tq::sample_world {
namespace {

// Built on the first call and then reused, so the tests share one world and may only read it.
const World& world() {
    static const World w = build_world(sample_size(), 7);
    return w;
}

TEST(SpellNames, EverySpellOfTheListHasANameInEveryLocale) {
    // A set, because the spell list may repeat an id while the name table holds each id once.
    std::set<std::string> ids;
    for (const auto& spell : world().spells)
        ids.insert(spell.id);
    ASSERT_GT(ids.size(), 100u);
    for (std::size_t l = 0; l < locales.size(); ++l) {
        const auto names = spell_names(world(), l);
        // With equal sizes and each id found below, the table can hold no id that is foreign to
        // the list.
        EXPECT_EQ(names.size(), ids.size()) << locales[l];
        for (const auto& id : ids) {
            const auto it = names.find(id);
            ASSERT_NE(it, names.end()) << id << " in " << locales[l];
            EXPECT_FALSE(it->second.empty()) << id << " in " << locales[l];
            // A name equal to the id would mean that the spell has no real display name.
            EXPECT_NE(it->second, id) << locales[l];
        }
    }
}

// Every item, mounts, farm animals, quest tokens, skins, treasures and island deeds included, has a name in
// every locale.
TEST(ItemNames, EveryItemIsNamedInEveryLocale) {
    // Counted so that the test can't pass on a world that has hardly any mounts to check.
    std::size_t mounts = 0;
    for (const auto& slot : world().items) {
        if (!slot) continue;
        if (slot->category == "mounts") ++mounts;
        for (std::size_t l = 0; l < locales.size(); ++l)
            EXPECT_FALSE(slot->names[l].empty()) << slot->id << " in " << locales[l];
    }
    EXPECT_GT(mounts, 10u);
}

TEST(SpellNames, NamesFollowTheSpellsKind) {
    World w;
    // Position 0 of the item list holds no item, so the potion goes to position 1.
    w.items.emplace_back();
    Item potion;
    potion.id = "T4_POTION_HEAL";
    potion.names[locale_en] = "Adept's Healing Potion";
    potion.names[locale_fr] = "Potion de soin d'adepte";
    w.items.emplace_back(potion);
    // The first granting item is not in this world, so the buff's name has to come from the second
    // one.
    w.consumables.push_back({"POTION_HEAL_T4", {"T4_MISSING", "T4_POTION_HEAL"}});
    for (const char* id :
         {"SWORD_CHARGE", "SWORD_CHARGE_T6", "FIRE_BOLT", "POTION_HEAL_T4", "ARENA_SUDDEN_DEATH"})
        w.spells.push_back({id, std::nullopt});
    struct Case {
        std::size_t locale;
        const char* id;
        const char* name;
    };
    // Locale 2 is "DE-DE". The potion has no name there, so "POTION_HEAL_T4" is expected to give
    // the English "Adept's Healing Potion".
    const Case cases[] = {
        {locale_en, "SWORD_CHARGE", "Sword Charge"},
        {locale_en, "SWORD_CHARGE_T6", "Sword Charge"},
        {locale_fr, "SWORD_CHARGE", "Charge d'épée"},
        {locale_fr, "FIRE_BOLT", "Trait de feu"},
        {2, "FIRE_BOLT", "Fire Bolt"},  // a locale without its own words takes the English ones
        {locale_fr, "POTION_HEAL_T4", "Potion de soin d'adepte"},
        {2, "POTION_HEAL_T4", "Adept's Healing Potion"},
        {locale_en, "ARENA_SUDDEN_DEATH", "Sudden Death"},
    };
    // `at` throws for an id without an entry, which fails the test instead of comparing with an
    // empty name.
    for (const auto& c : cases)
        EXPECT_EQ(spell_names(w, c.locale).at(c.id), c.name) << c.id;
}

}  // namespace
}  // namespace tq::sample_world
