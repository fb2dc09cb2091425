/*
 * Expands fixed tables of bags, mounts, pies, shoes and a few weapons into items, one per tier,
 * and appends to the world those whose ids it lacks. `all_listed_gear` always builds the whole
 * list in the same order, and `add_listed_gear` filters it against the world. A new fish pie is
 * also entered wherever the consumables hold the plain pie of its tier, so the consumables have to
 * be filled in before that call. `listed_gear_count` measures the unfiltered list.
 */
#include "listed_gear.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>

#include "names.hpp"

namespace tq::sample_world {

namespace {

// Tiers come either from the range, with both ends included, or from `only`. A zero in the first
// place of `only` selects the range, so a tier list must start with a real tier.
struct GearFamily {
    std::string_view category;
    std::string_view subcategory;
    std::string_view base;
    std::uint8_t min_tier;
    std::uint8_t max_tier;
    std::string_view en;
    std::string_view fr;
    /// Tiers outside a plain range: listed here, `min_tier` and `max_tier` then unused.
    std::array<std::uint8_t, 3> only = {};
};

constexpr std::array<GearFamily, 14> bags_and_mounts{{
    {"bags", "bags", "BAG", 2, 8, "Bag", "Sac"},
    {"bags", "bags", "BAG_INSIGHT", 4, 8, "Satchel of Insight", "Sacoche de perspicacité"},
    {"mounts", "riding", "MOUNT_HORSE", 3, 8, "Riding Horse", "Cheval de selle"},
    {"mounts", "transport", "MOUNT_OX", 3, 8, "Transport Ox", "Bœuf de transport"},
    {"mounts", "riding", "MOUNT_ARMORED_HORSE", 5, 8, "Armored Horse", "Cheval cuirassé"},
    {"mounts", "riding", "MOUNT_GIANTSTAG", 4, 8, "Giant Stag", "Cerf géant"},
    {"mounts", "riding", "MOUNT_MOABIRD", 5, 8, "Moabird", "Moa"},
    {"mounts", "riding", "MOUNT_SWAMPDRAGON", 6, 8, "Swamp Dragon", "Dragon des marais"},
    {"mounts", "riding", "MOUNT_DIREWOLF", 6, 7, "Direwolf", "Loup redoutable"},
    {"mounts", "riding", "MOUNT_DIREBOAR", 7, 8, "Direboar", "Sanglier redoutable"},
    {"mounts", "transport", "MOUNT_MULE", 2, 3, "Mule", "Mule"},
    {"mounts", "riding", "MOUNT_HORSE_UNDEAD", 0, 0, "Spectral Horse", "Cheval spectral", {5, 8}},
    {"mounts", "transport", "MOUNT_MAMMOTH_TRANSPORT", 8, 8, "Transport Mammoth", "Mammouth de transport"},
    {"mounts", "riding", "MOUNT_MAMMOTH_BATTLE", 8, 8, "Battle Mammoth", "Mammouth de combat"},
}};

constexpr std::array<GearFamily, 2> pies{{
    {"consumables", "food", "MEAL_PIE", 0, 0, "Pie", "Tourte", {3, 5, 7}},
    {"consumables", "food", "MEAL_PIE_FISH", 0, 0, "Fish Pie", "Tourte au poisson", {3, 5, 7}},
}};

/// Shoes by material: its word in the base id, its subcategory, and the English and French nouns.
struct Material {
    std::string_view word;
    std::string_view subcategory;
    std::string_view en;
    std::string_view fr;
};
// The order matters: the name arrays in `ShoeStyle` are read with the index of the material, so
// cloth, leather and plate must keep these places.
constexpr std::array<Material, 3> materials{{
    {"CLOTH", "cloth_shoes", "Sandals", "Sandales"},
    {"LEATHER", "leather_shoes", "Shoes", "Chaussures"},
    {"PLATE", "plate_shoes", "Boots", "Bottes"},
}};

/// Shoe styles: the suffix of the base id, the first tier, and the English and French words by material
/// (the French words follow the noun).
struct ShoeStyle {
    std::string_view suffix;
    std::uint8_t min_tier;
    // One word for each entry of `materials`, in the same order.
    std::array<std::string_view, 3> en;
    std::array<std::string_view, 3> fr;
};
constexpr std::array<ShoeStyle, 8> shoe_styles{{
    {"SET1", 2, {"Scholar", "Mercenary", "Soldier"}, {"d'érudit", "de mercenaire", "de soldat"}},
    {"SET2", 2, {"Cleric", "Hunter", "Knight"}, {"de clerc", "de chasseur", "de chevalier"}},
    {"SET3", 2, {"Mage", "Assassin", "Guardian"}, {"de mage", "d'assassin", "de gardien"}},
    {"ROYAL", 2, {"Royal", "Royal", "Royal"}, {"royales", "royales", "royales"}},
    {"KEEPER", 4, {"Keeper", "Keeper", "Keeper"}, {"du gardien", "du gardien", "du gardien"}},
    {"HELL", 4, {"Infernal", "Infernal", "Infernal"}, {"infernales", "infernales", "infernales"}},
    {"UNDEAD", 4, {"Deathless", "Deathless", "Deathless"}, {"immortelles", "immortelles", "immortelles"}},
    {"MORGANA",
     4,
     {"Bloodmoon", "Bloodmoon", "Bloodmoon"},
     {"de lune de sang", "de lune de sang", "de lune de sang"}},
}};

// Category alone decides value, weight and quality, so shoes, bags and weapons share the default
// numbers. The tier must be at least 1 because of the shift.
Item gear_item(std::string_view category, std::string_view subcategory, const std::string& base,
               std::uint8_t tier, const std::string& en, const std::string& fr) {
    Item item;
    item.base = base;
    item.id.push_back('T');  // appended: GCC 12 warns falsely (-Wrestrict) on "T" + std::to_string(...)
    item.id.append(std::to_string(tier)).append("_").append(base);
    item.tier = tier;
    item.category = std::string(category);
    item.subcategory = std::string(subcategory);
    const bool mount = category == "mounts";
    const bool food = category == "consumables";
    // Value doubles per tier: a tier 4 mount is worth 160 * 8 = 1280, a tier 4 bag 128 and a tier
    // 3 pie 7.25 * 4 = 29.
    item.item_value = (mount ? 160.0 : food ? 7.25 : 16.0) * static_cast<double>(1u << (tier - 1));
    // Weight rises by an eighth of the base per tier, so a tier 8 mount weighs 40 and a tier 4 bag
    // 4.5.
    item.weight = (mount ? 20.0 : food ? 0.3 : 3.0) * (1.0 + static_cast<double>(tier) / 8);
    item.max_quality = food ? 1 : 5;
    item.names = tiered_names(en, fr, tier);
    return item;
}

template <typename Add>
void each_family_tier(const GearFamily& f, Add&& add) {
    // With `{5, 8}` the third place is zero and skipped, so `add` runs for 5 and 8. The range must
    // not run as well, hence the return.
    if (f.only[0] != 0) {
        for (std::uint8_t t : f.only)
            if (t != 0) add(t);
        return;
    }
    for (std::uint8_t t = f.min_tier; t <= f.max_tier; ++t)
        add(t);
}

/// The weapons the stream designer's demo group wields and loots, at every tier.
constexpr std::array<std::string_view, 4> demo_weapons{"2H_BOW", "MAIN_FIRESTAFF", "MAIN_MACE",
                                                       "MAIN_HOLYSTAFF"};

/// Every item of the list, whether the world has it or not.
std::vector<Item> all_listed_gear() {
    std::vector<Item> out;
    auto add_family = [&](const GearFamily& f) {
        each_family_tier(f, [&](std::uint8_t t) {
            out.push_back(gear_item(f.category, f.subcategory, std::string(f.base), t, std::string(f.en),
                                    std::string(f.fr)));
        });
    };
    for (const GearFamily& f : bags_and_mounts)
        add_family(f);
    for (const GearFamily& f : pies)
        add_family(f);
    // Counts by index because `m` also picks the style's words. Plate with `SET1` gives
    // `SHOES_PLATE_SET1`, "Soldier Boots" and "Bottes de soldat": the style precedes the noun in
    // English and follows it in French.
    for (std::size_t m = 0; m < materials.size(); ++m) {
        const Material& mat = materials[m];
        for (const ShoeStyle& s : shoe_styles) {
            const std::string base = "SHOES_" + std::string(mat.word) + "_" + std::string(s.suffix);
            const std::string en = std::string(s.en[m]) + " " + std::string(mat.en);
            const std::string fr = std::string(mat.fr) + " " + std::string(s.fr[m]);
            // A style that starts at tier 2 yields seven items per material, one that starts at
            // tier 4 yields five.
            for (std::uint8_t t = s.min_tier; t <= 8; ++t)
                out.push_back(gear_item("shoes", mat.subcategory, base, t, en, fr));
        }
    }
    for (const std::string_view base : demo_weapons) {
        // Category and names come from the shared noun table. The result is used directly, so each
        // base in `demo_weapons` must have an entry there.
        const auto noun = std::find_if(names::nouns.begin(), names::nouns.end(),
                                       [&](const names::Noun& n) { return n.base == base; });
        for (std::uint8_t t = 1; t <= 8; ++t)
            out.push_back(gear_item(noun->category, noun->subcategory, std::string(base), t,
                                    std::string(noun->en), std::string(noun->fr)));
    }
    // Dawnsong is a style of leather shoes only.
    for (std::uint8_t t = 4; t <= 8; ++t)
        out.push_back(gear_item("shoes", "leather_shoes", "SHOES_LEATHER_AVALON", t, "Dawnsong Shoes",
                                "Chaussures de l'aube"));
    return out;
}

}  // namespace

// Builds the full list just to measure it, so the count follows the tables by itself. It is an
// upper bound, since `add_listed_gear` leaves out what the world already has.
std::size_t listed_gear_count() {
    return all_listed_gear().size();
}

void add_listed_gear(World& world) {
    // Owns copies of the ids, since appending to `world.items` below may move the items and would
    // leave views into them dangling.
    std::unordered_set<std::string> ids;
    for (const auto& slot : world.items)
        if (slot) ids.insert(slot->id);
    for (Item& item : all_listed_gear()) {
        // An item the world already has is left entirely alone, and a fish pie found here is not
        // entered in the consumables again.
        if (ids.count(item.id)) continue;
        // `T5_MEAL_PIE_FISH` is cut to `T5_MEAL_PIE`, and the fish pie joins each consumable that
        // lists that id. If none does, the pie is still added as an item, only without a buff.
        if (item.base == "MEAL_PIE_FISH") {
            // The plain pie's id is the fish pie's without its last word.
            const std::string pie = item.id.substr(0, item.id.size() - std::string_view("_FISH").size());
            for (Consumable& c : world.consumables)
                if (std::find(c.items.begin(), c.items.end(), pie) != c.items.end())
                    c.items.push_back(item.id);
        }
        // The id must be recorded before the item is moved away on the next line. Recording it
        // also catches an id that the list itself might repeat.
        ids.insert(item.id);
        world.items.emplace_back(std::move(item));
    }
}

}  // namespace tq::sample_world
