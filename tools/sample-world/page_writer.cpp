/*
 * Turns one sample world into the page's JSON tables, each a file name paired with its text.
 * write_page_tables first indexes the items by id and by family, then derives the recipes from
 * that index, and hands both to the writers, which append to a string through JsonWriter. The
 * index keeps raw pointers into the world's items, so the world has to stay alive and unchanged
 * until the last table is written. A recipe survives only when its materials exist in the world,
 * and the item catalogue and the recipe sheets read the same recipe list, so the craft levels they
 * show agree.
 */
#include "page_writer.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "combat_specs.hpp"
#include "farm.hpp"
#include "group_names.hpp"
#include "names.hpp"
#include "production_tables.hpp"
#include "recipe_kinds.hpp"
#include "spell_names.hpp"
#include "tq/core/json_writer.hpp"
#include "world_map.hpp"

namespace tq::sample_world {

namespace {

using tq::core::JsonWriter;

// Changes only the ASCII letters a to z and leaves other bytes as they are, so the keys built from
// ids don't depend on the C locale.
std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

/// A subcategory's name in a locale; one the table lacks reads as its id in words ("cloth_armor" ->
/// "Cloth armor"), so the page never shows a bare id.
std::string group_name(std::string_view id, std::size_t locale) {
    if (const auto name = names::subcategory_name(id, locale)) return std::string(*name);
    std::string out;
    for (char c : id)
        out += c == '_' ? ' ' : c;
    // Only the first letter is raised, and the test on an empty string comes first because out[0]
    // is read next.
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// Builds the id by which the index is searched: tier 4, base "WOOD" and enchantment 1 give
// "T4_WOOD@1", while enchantment 0 gives plain "T4_WOOD". The spelling has to match the world's
// ids exactly, or a recipe silently loses its material.
std::string tier_id(std::uint8_t tier, std::string_view base, std::uint8_t enchant = 0) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "T" + std::to_string(...).
    std::string id;
    // Room for the "T", the underscore, the "@" and one-digit numbers, so the appends below need
    // no second allocation.
    id.reserve(base.size() + 6);
    id.push_back('T');
    id.append(std::to_string(tier));
    id.push_back('_');
    id.append(base);
    if (enchant > 0) {
        id.push_back('@');
        id.append(std::to_string(enchant));
    }
    return id;
}

/// A name with its locale's tier word taken off: what the family is called at every tier.
std::string without_tier_word(std::size_t locale, const std::string& name, std::uint8_t tier) {
    // The word table is read at tier - 1, so a tier outside 1 to 8 has no word and the name goes
    // back whole.
    if (tier < 1 || tier > 8 || name.empty()) return name;
    const auto& words = names::tier_words[locale];
    const std::string word(words.words[static_cast<std::size_t>(tier - 1)]);
    // In these locales the tier word follows the noun after a space. The name must be strictly
    // longer than the tail, so cutting it never leaves an empty name.
    if (words.after_noun) {
        const std::string tail = " " + word;
        if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
            return name.substr(0, name.size() - tail.size());
    } else if (!word.empty() && word.back() == '-') {
        // A word that ends in a hyphen is joined straight to the noun, so there is no space to
        // match or remove.
        if (name.rfind(word, 0) == 0) return name.substr(word.size());
    } else if (name.rfind(word + " ", 0) == 0) {
        // The extra one drops the space between the tier word and the noun.
        return name.substr(word.size() + 1);
    }
    // A name that doesn't carry the expected word is kept whole rather than cut at a guess.
    return name;
}

/// One family: the items of one base id over its tiers.
struct Family {
    std::string base;
    std::string category;
    std::string subcategory;
    // A sorted set: the enchanted variants of a tier collapse into one entry, and the shop table
    // gets the tiers in ascending order.
    std::set<std::uint8_t> tiers;
    const Item* first = nullptr;  // lowest tier, no enchantment: the item that names the family
};

// Lookup tables over the world. by_id and Family::first point at the world's own items and copy
// nothing, so an Index must not outlive the World it was built from.
struct Index {
    std::unordered_map<std::string, const Item*> by_id;
    std::vector<Family> families;  // in the world's item order
    // Base id to position in families. A position stays right when the vector grows, which a
    // pointer to an element would not.
    std::unordered_map<std::string, std::size_t> family_of;
};

// Goes over the items once. The first item met of a base creates its family and fixes the category
// and subcategory; later ones only add tiers or replace the naming item.
Index index_world(const World& world) {
    Index index;
    for (const auto& slot : world.items) {
        if (!slot) continue;
        const Item& item = *slot;
        index.by_id.emplace(item.id, &item);
        // The size is taken before anything is pushed, so it is the position the new family is
        // about to get. For a known base, emplace changes nothing and returns the old position.
        auto [it, added] = index.family_of.emplace(item.base, index.families.size());
        if (added) index.families.push_back({item.base, item.category, item.subcategory, {}, nullptr});
        Family& family = index.families[it->second];
        // Items without a tier still join a family but add no tier. A family left with none is
        // skipped by the name table and the shop table.
        if (item.has_tier && item.tier > 0) family.tiers.insert(item.tier);
        // The strict comparison keeps the earlier item when two unenchanted ones share a tier.
        if (item.enchant == 0 && (!family.first || item.tier < family.first->tier)) family.first = &item;
    }
    return index;
}

// ---- what crafting takes ----------------------------------------------------------------------------------

struct Material {
    // Base id without tier or enchantment; recipe_level adds those of the crafted item, so
    // "PLANKS" becomes "T5_PLANKS@1" for a tier 5 item at enchantment 1.
    std::string base;
    int count;
};

/// The refined resources a piece of gear is made of, by its kind.
std::vector<Material> gear_materials(const Item& item) {
    const std::string_view sub = item.subcategory;
    const std::string_view cat = item.category;
    // Weapons are told apart by subcategory, staffs first by substring, so "firestaff" takes 16
    // planks and 8 cloth. Whatever matches none of the three tests falls to the metal and planks
    // mix.
    if (cat == "weapons") {
        if (sub.find("staff") != std::string_view::npos) return {{"PLANKS", 16}, {"CLOTH", 8}};
        if (sub == "bow" || sub == "crossbow") return {{"PLANKS", 32}};
        if (sub == "dagger") return {{"METALBAR", 12}, {"LEATHER", 12}};
        return {{"METALBAR", 16}, {"PLANKS", 8}};
    }
    // Reads the material from the subcategory's text and takes the amount from the caller:
    // "plate_armor" with 16 gives 16 metal bars. Cloth is the fallback for text that names neither
    // plate nor leather.
    const auto by_material = [&](int count) -> std::vector<Material> {
        if (sub.find("plate") != std::string_view::npos) return {{"METALBAR", count}};
        if (sub.find("leather") != std::string_view::npos) return {{"LEATHER", count}};
        return {{"CLOTH", count}};
    };
    if (cat == "armors") return by_material(16);
    if (cat == "head" || cat == "shoes") return by_material(8);
    // Tested before the offhands category, so a shield filed there gets metal and planks instead
    // of cloth and leather.
    if (sub == "shield") return {{"METALBAR", 4}, {"PLANKS", 4}};
    if (cat == "offhands") return {{"CLOTH", 4}, {"LEATHER", 4}};
    if (cat == "capes") return {{"CLOTH", 4}, {"LEATHER", 4}};
    if (cat == "bags") return {{"CLOTH", 8}, {"LEATHER", 8}};
    // The seven categories recipe_level treats as gear all return above, so only an item of
    // another kind would get this empty list.
    return {};
}

// Pairs each refined base with the raw base it is made from. A refined resource missing here gets
// no recipe, because recipe_level gives up when raw_of finds nothing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> refined_from{{
    {"PLANKS", "WOOD"},
    {"METALBAR", "ORE"},
    {"CLOTH", "FIBER"},
    {"LEATHER", "HIDE"},
    {"STONEBLOCK", "ROCK"},
}};

std::optional<std::string_view> raw_of(std::string_view refined) {
    for (const auto& [r, raw] : refined_from)
        if (r == refined) return raw;
    return std::nullopt;
}

// Raw units needed to refine one piece, indexed by the tier itself: tier 4 takes 2, tier 6 takes
// 4. The entry for tier 0 only keeps the index aligned, and the caller must not pass a tier above
// 8.
int raw_count(std::uint8_t tier) {
    static constexpr std::array<int, 9> counts{0, 1, 1, 2, 2, 3, 4, 5, 5};
    return counts[tier];
}

// The order of the tests matters: a "firestaff" is also in the weapons category and has to be
// caught as MAGE before the WARRIOR test sees it. Items that match neither, such as leather
// armour, get no journal.
std::optional<std::string_view> journal_type(const Item& item) {
    const std::string_view sub = item.subcategory;
    if (sub.find("staff") != std::string_view::npos || sub.find("cloth") != std::string_view::npos ||
        sub == "book")
        return "MAGE";
    if (item.category == "weapons" || sub.find("plate") != std::string_view::npos || sub == "shield")
        return "WARRIOR";
    return std::nullopt;
}

using MaterialList = std::vector<std::tuple<std::string, int, std::uint8_t, std::uint8_t, bool>>;

// What crafting one item at one enchantment takes and gives. recipe_level fills it by position, so
// its initializer has to change whenever these fields are reordered.
struct RecipeLevel {
    std::uint8_t enchant;
    // Empty for tools, furniture and mounts, which set no focus; recipe_table then writes null.
    std::optional<double> focus;
    // Pieces one craft yields: 5 for potions, 10 for food, 1 for the rest.
    int amount;
    double item_value;
    double crafting_fame;
    // Each tuple holds, in this order, item id, count, tier, enchantment and whether the material
    // is returnable. write_materials keeps that order in the output.
    std::vector<std::tuple<std::string, int, std::uint8_t, std::uint8_t, bool>> materials;
    // Filled only for enchanted gear. When it is empty, the "upgrade" member is left out of the
    // sheet.
    std::vector<std::tuple<std::string, int, std::uint8_t, std::uint8_t, bool>> upgrade;
    bool inventory = false;
    /// Alternative sheets: other material lists for the same craft.
    std::vector<MaterialList> options = {};
};

// All enchantment levels of one item at one tier, under the id without its "@" suffix.
struct Recipe {
    std::string id;
    std::vector<RecipeLevel> levels;
    /// Refined resources: the ways to refine them (raw resource and the tier below).
    std::vector<std::pair<double, std::vector<std::pair<std::string, int>>>> refining;
};

// An item without a value counts as 0, which makes the focus and fame computed from it 0 as well.
double value_of(const Item& item) {
    return item.item_value.value_or(0);
}

/// Styled gear takes its artifact (when the world has it); gear of two materials gets the other mix as an
/// alternative sheet.
void add_recipe_kinds(const Index& index, const Item& item, RecipeLevel& level) {
    // The artifact is marked as not returnable, which is also what tells it apart from the
    // ordinary materials in the steps below.
    if (const std::string artifact = artifact_of(item); index.by_id.count(artifact))
        level.materials.emplace_back(artifact, 1, item.tier, 0, false);
    // Only returnable lines are offered for remixing, so the artifact can't be swapped for another
    // material.
    std::vector<SheetLine> standard;
    for (const auto& [id, count, tier, enchant, returnable] : level.materials)
        if (returnable) standard.push_back({id, count, tier, enchant, returnable});
    if (const auto other = alternative_sheet(standard)) {
        MaterialList option;
        for (const auto& m : *other)
            option.emplace_back(m.id, m.count, m.tier, m.enchant, m.returnable);
        // The lines held back above are added again unchanged, so the alternative sheet costs the
        // same artifact as the standard one.
        for (const auto& m : level.materials)
            if (!std::get<4>(m)) option.push_back(m);
        level.options.push_back(std::move(option));
    }
}

/// From tier 4 a refined resource can also be refined with its faction heart.
void add_heart_recipe(const Index& index, const Item& item, RecipeLevel& level) {
    const auto heart = heart_of(item.base);
    if (item.tier < 4 || !heart || !index.by_id.count(*heart)) return;
    // Copies the standard sheet as it stands now, so this has to run after all its materials are
    // added. The heart comes on top as one tier 1, unenchanted, non-returnable piece.
    MaterialList option = level.materials;
    option.emplace_back(*heart, 1, 1, 0, false);
    level.options.push_back(std::move(option));
}

/// The recipe of one item at one enchantment, or nothing when the world lacks one of its materials.
std::optional<RecipeLevel> recipe_level(const Index& index, const Item& item) {
    const std::uint8_t t = item.tier;
    const std::uint8_t e = item.enchant;
    // Fame starts at 0 and is set only at the end, once the recipe is known to be complete.
    RecipeLevel level{e, std::nullopt, 1, value_of(item), 0, {}, {}, false};
    // Appends a material and returns true, or appends nothing and returns false when the world
    // lacks it. Callers chain the results with &&, so nothing more is added after the first miss
    // and the half-filled level is dropped at the end.
    auto add = [&](auto& list, const std::string& base, std::uint8_t tier, std::uint8_t enchant, int count,
                   bool returnable) {
        const std::string id = tier_id(tier, base, enchant);
        if (!index.by_id.count(id)) return false;
        list.emplace_back(id, count, tier, enchant, returnable);
        return true;
    };
    const std::string_view cat = item.category;
    const std::string_view sub = item.subcategory;
    bool complete = true;
    if (cat == "weapons" || cat == "armors" || cat == "head" || cat == "shoes" || cat == "offhands" ||
        cat == "capes" || cat == "bags") {
        // Sums the refined materials for the upgrade cost below: a sword with 16 metal bars and 8
        // planks needs 24 upgrade pieces. The artifact isn't counted.
        int total = 0;
        for (const auto& m : gear_materials(item)) {
            complete = complete && add(level.materials, m.base, t, e, m.count, true);
            total += m.count;
        }
        add_recipe_kinds(index, item, level);
        if (e > 0) {
            // Indexed by enchantment, with slot 0 never read, so e must not exceed 4. Levels 3 and
            // 4 both use the relic. The piece has the item's own tier and no enchantment: a tier 5
            // item at level 2 takes "T5_SOUL".
            static constexpr std::array<std::string_view, 5> artefact{"", "RUNE", "SOUL", "RELIC", "RELIC"};
            complete = complete && add(level.upgrade, std::string(artefact[e]), t, 0, total, false);
        }
        level.focus = value_of(item) * 0.4;
    } else if (sub == "refinedresources") {
        const auto raw = raw_of(item.base);
        if (!raw) return std::nullopt;
        complete = add(level.materials, std::string(*raw), t, e, raw_count(t), true);
        // From tier 3 on, one piece of the tier below is needed too. It carries the enchantment
        // only if that tier is at least 4: "T5_PLANKS@1" takes "T4_PLANKS@1", but "T4_PLANKS@1"
        // takes plain "T3_PLANKS".
        if (t > 2) complete = complete && add(level.materials, item.base, t - 1, t - 1 >= 4 ? e : 0, 1, true);
        level.focus = value_of(item) * 0.8;
        add_heart_recipe(index, item, level);
    } else if (sub == "potion" || sub == "food") {
        level.amount = sub == "potion" ? 5 : 10;
        // The amount grows with tier and enchantment, though the crop itself is always
        // unenchanted: tier 4 at enchantment 1 takes 2 * 4 + 4 * 1 = 12.
        complete = add(level.materials, sub == "potion" ? "CARROT" : "WHEAT", t, 0, 2 * t + 4 * e, true);
        if (sub == "food") complete = complete && add(level.materials, "CARROT", t, 0, t, true);
        level.focus = value_of(item) * 0.25;
    } else if (sub == "tools") {
        complete =
            add(level.materials, "METALBAR", t, 0, 6, true) && add(level.materials, "PLANKS", t, 0, 2, true);
    } else if (cat == "furniture") {
        complete = add(level.materials, "PLANKS", t, 0, 20, true);
        level.inventory = sub == "chests";
    } else if (cat == "mounts" && item.base == "MOUNT_HORSE") {
        // The young horse is used up for good, so only the leather is marked as returnable.
        complete = add(level.materials, "FARM_HORSE_BABY", t, 0, 1, false) &&
                   add(level.materials, "LEATHER", t, 0, 20, true);
    } else {
        return std::nullopt;
    }
    // The single place where a missing material cancels the recipe, whichever branch it came from.
    if (!complete || level.materials.empty()) return std::nullopt;
    level.crafting_fame = value_of(item) * 1.5;
    return level;
}

// Gathers the levels of an item under one recipe: "T4_BAG" and "T4_BAG@1" both land in "T4_BAG".
// Recipes and their levels keep the order of the world's items.
std::vector<Recipe> build_recipes(const Index& index, const World& world) {
    std::vector<Recipe> recipes;
    std::unordered_map<std::string, std::size_t> position;
    for (const auto& slot : world.items) {
        if (!slot || !slot->has_tier || slot->tier == 0) continue;
        const auto level = recipe_level(index, *slot);
        if (!level) continue;
        const std::string id = tier_id(slot->tier, slot->base);
        // Holds positions, not pointers, because recipes may move its elements as it grows.
        auto [it, added] = position.emplace(id, recipes.size());
        if (added) recipes.push_back({id, {}, {}});
        Recipe& recipe = recipes[it->second];
        recipe.levels.push_back(*level);
        // Only the unenchanted level adds a refining entry, so the enchanted ones can't repeat it
        // under the same id.
        if (slot->enchant == 0 && slot->subcategory == "refinedresources") {
            std::vector<std::pair<std::string, int>> resources;
            for (const auto& m : level->materials)
                resources.emplace_back(std::get<0>(m), std::get<1>(m));
            // recipe_level sets a focus on every refined resource it returns, so there is a value
            // to read here. A refining branch without focus would break this.
            recipe.refining.emplace_back(*level->focus, std::move(resources));
        }
    }
    return recipes;
}

// Writes each material as a bare array whose meaning lies in its positions, for example
// ["T4_PLANKS",16,4,0,1]. Materials, upgrades and alternative sheets all go through here, so a
// changed order changes all three.
void write_materials(
    JsonWriter& w, const std::vector<std::tuple<std::string, int, std::uint8_t, std::uint8_t, bool>>& list) {
    w.begin_array();
    for (const auto& [id, count, tier, enchant, returnable] : list) {
        w.begin_array();
        w.string(id).number(static_cast<std::int64_t>(count)).number(tier).number(enchant);
        w.number(static_cast<std::int64_t>(returnable ? 1 : 0));
        w.end_array();
    }
    w.end_array();
}

struct TransmutationEntry {
    std::string id;
    std::vector<Transmutation> options;
};

/// The raw resources that can be transmuted, with their sources.
std::vector<TransmutationEntry> transmutation_entries(const Index& index, const World& world) {
    std::vector<TransmutationEntry> out;
    // Lets transmutations_of check candidate source ids against this world.
    const auto exists = [&](const std::string& id) { return index.by_id.count(id) > 0; };
    for (const auto& slot : world.items) {
        if (!slot || slot->category != "gathering" || slot->subcategory == "tools") continue;
        auto options = transmutations_of(*slot, exists);
        if (!options.empty()) out.push_back({slot->id, std::move(options)});
    }
    return out;
}

// Writes members into an object the caller has already opened and will close. The empty "levels"
// object gives these entries the same member that crafted items have.
void write_transmutations(JsonWriter& w, const std::vector<TransmutationEntry>& entries) {
    for (const auto& entry : entries) {
        w.key(entry.id).begin_object().key("levels").begin_object().end_object();
        w.key("transmute").begin_array();
        for (const auto& t : entry.options) {
            w.begin_object().field("from", t.from).field("count", static_cast<std::int64_t>(t.count));
            w.field("silver", t.silver).end_object();
        }
        w.end_array().end_object();
    }
}

// ---- the tables -------------------------------------------------------------------------------------------

std::string item_names(const World& world, const Index& index, std::size_t locale) {
    // One object holds both the item ids and the made-up keys for families, categories and
    // subcategories. The latter start with "@", which keeps them apart from ids such as "T4_WOOD".
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    for (const auto& slot : world.items) {
        // An item without a name in this locale is left out instead of written with an empty one.
        if (!slot || slot->names[locale].empty()) continue;
        w.key(slot->id).begin_object().field("n", slot->names[locale]).end_object();
    }
    for (const auto& family : index.families) {
        if (!family.first || family.tiers.empty()) continue;
        const std::string& name = family.first->names[locale];
        if (name.empty()) continue;
        w.key("@FAMILY_" + family.base).begin_object();
        // The name comes from the family's lowest unenchanted item, so that same item's tier
        // decides which word is removed.
        w.field("n", without_tier_word(locale, name, family.first->tier)).end_object();
    }
    for (const auto& c : names::category_names) {
        w.key("@SHOPCATEGORY_" + upper(c.id)).begin_object().field("n", c.names[locale]).end_object();
    }
    // Many families can share a subcategory; the set makes sure its key is written once.
    std::set<std::string> seen;
    for (const auto& family : index.families) {
        if (!seen.insert(family.subcategory).second) continue;
        w.key("@SHOPSUBCATEGORY_" + upper(family.subcategory)).begin_object();
        w.field("n", group_name(family.subcategory, locale)).end_object();
    }
    w.end_object();
    return out;
}

std::string catalogue(const World& world, const std::vector<Recipe>& recipes) {
    // Points into the caller's recipe list, which stays constant while the catalogue is written.
    std::unordered_map<std::string, const Recipe*> recipe_of;
    for (const auto& r : recipes)
        recipe_of.emplace(r.id, &r);
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    for (const auto& slot : world.items) {
        if (!slot) continue;
        const Item& item = *slot;
        w.key(item.id).begin_object();
        w.field("tier", item.tier).field("enchantmentlevel", item.enchant).field("weight", item.weight);
        w.field("itemValue", value_of(item)).field("maxQuality", item.max_quality);
        w.field("shopcategory", item.category).field("shopsubcategory1", item.subcategory);
        w.field("shopsubcategory2", item.subcategory2.empty() ? item.subcategory : item.subcategory2);
        // The tier test also guards the shift below, which would go negative under tier 2. Maximum
        // fame doubles with each tier: 900 at tier 2, 3600 at tier 4.
        if (const auto type = journal_type(item); type && item.tier >= 2) {
            w.key("journal").begin_object();
            w.field("type", *type).field("tier", item.tier);
            w.field("maxfame", static_cast<std::uint64_t>(900u << (item.tier - 2)));
            w.end_object();
        }
        // Craft levels appear only on the unenchanted entry, whose id equals the recipe's id. An
        // item with levels 0, 1 and 2 gets [0,1,2].
        if (item.enchant == 0 && item.has_tier && item.tier > 0) {
            if (const auto it = recipe_of.find(item.id); it != recipe_of.end()) {
                w.key("craftLevels").begin_array();
                for (const auto& level : it->second->levels)
                    w.number(level.enchant);
                w.end_array();
            }
        }
        w.end_object();
    }
    w.end_object();
    return out;
}

std::string recipe_table(const std::vector<Recipe>& recipes,
                         const std::vector<TransmutationEntry>& transmutes) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    // Transmutations share the top-level object with the recipes, so this has to come after
    // begin_object and before end_object.
    write_transmutations(w, transmutes);
    for (const auto& recipe : recipes) {
        w.key(recipe.id).begin_object().key("levels").begin_object();
        for (const auto& level : recipe.levels) {
            // The enchantment becomes a text key, "0" or "1", since JSON members can't have
            // numeric names.
            w.key(std::to_string(level.enchant)).begin_object();
            w.key("focus");
            if (level.focus)
                w.number(*level.focus);
            else
                w.null();
            w.field("amount", static_cast<std::int64_t>(level.amount)).field("itemValue", level.item_value);
            w.field("craftingFame", level.crafting_fame).field("journalFame", level.crafting_fame);
            w.key("materials");
            write_materials(w, level.materials);
            // Upgrade, inventory and options are written only when they hold something, so a
            // reader has to accept their absence.
            if (!level.upgrade.empty()) {
                w.key("upgrade");
                write_materials(w, level.upgrade);
            }
            if (level.inventory) w.field("inventory", true);
            if (!level.options.empty()) {
                w.key("options").begin_array();
                for (const auto& option : level.options) {
                    w.begin_object().key("materials");
                    write_materials(w, option);
                    w.end_object();
                }
                w.end_array();
            }
            w.end_object();
        }
        w.end_object();
        if (!recipe.refining.empty()) {
            w.key("refining").begin_array();
            for (const auto& [focus, resources] : recipe.refining) {
                w.begin_object().field("focus", focus).field("amount", static_cast<std::int64_t>(1));
                w.key("resources").begin_array();
                for (const auto& [id, count] : resources)
                    w.begin_array().string(id).number(static_cast<std::int64_t>(count)).end_array();
                w.end_array().end_object();
            }
            w.end_array();
        }
        w.end_object();
    }
    w.end_object();
    return out;
}

// Nests category, subcategory and family by scanning the family list again at each level.
// Categories follow shop_categories, the rest the world's item order, and a category without
// families still appears with an empty list.
std::string shop_categories_table(const Index& index) {
    std::string out;
    JsonWriter w(out);
    w.begin_array();
    for (const auto category : shop_categories) {
        w.begin_object().field("id", category).key("subcategories").begin_array();
        std::vector<std::string> subs;
        // A linear search over a vector keeps the order of first appearance, which a sorted set
        // would lose.
        for (const auto& f : index.families)
            if (f.category == category && std::find(subs.begin(), subs.end(), f.subcategory) == subs.end())
                subs.push_back(f.subcategory);
        for (const auto& sub : subs) {
            w.begin_object().field("id", sub).key("families").begin_array();
            for (const auto& f : index.families) {
                // A family needs an unenchanted item to lend its name and at least one tier. A
                // subcategory whose families all fail this is still written, with an empty list.
                if (f.category != category || f.subcategory != sub || !f.first || f.tiers.empty()) continue;
                w.begin_object().field("baseId", f.base).key("tiers").begin_array();
                for (const auto t : f.tiers)
                    w.number(t);
                w.end_array().field("nameId", f.first->id).end_object();
            }
            w.end_array().end_object();
        }
        w.end_array().end_object();
    }
    w.end_array();
    return out;
}

/// Every enchanted id of this world already carries its market suffix ("T4_WOOD@1"), so no base needs a
/// level added: the table is written for the page's reader and stays empty.
std::string market_levels(const World&) {
    return "{}";
}

}  // namespace

std::vector<PageTable> write_page_tables(const World& world) {
    // Has to come first, since the recipes, names and shop table all read it.
    const Index index = index_world(world);
    const std::vector<Recipe> recipes = build_recipes(index, world);
    std::vector<PageTable> tables;
    // The loop index picks both the file name and the entry in each names array, so both must list
    // the locales in the same order.
    for (std::size_t l = 0; l < locales.size(); ++l)
        tables.emplace_back("item-names-" + std::string(locales[l]) + ".json", item_names(world, index, l));
    for (std::size_t l = 0; l < locales.size(); ++l)
        tables.emplace_back("spell-names-" + std::string(locales[l]) + ".json", spell_names_table(world, l));
    tables.emplace_back("items.json", catalogue(world, recipes));
    tables.emplace_back("recipes.json", recipe_table(recipes, transmutation_entries(index, world)));
    tables.emplace_back("shop-categories.json", shop_categories_table(index));
    tables.emplace_back("farming.json", write_farming_table(world));
    tables.emplace_back("labourers.json", write_labourer_table(world));
    tables.emplace_back("market-levels.json", market_levels(world));
    tables.emplace_back("craft-specs.json", craft_specs_table(world));
    tables.emplace_back("combat-specs.json", combat_specs_table(world));
    tables.emplace_back("daily-bonus.json", daily_bonus_table(world));
    // The map writer decides how many tables it returns and what they are called; they are moved
    // in as they come.
    for (auto& table : write_map_tables(build_world_map(world)))
        tables.push_back(std::move(table));
    tables.emplace_back("artifacts.json", artifact_table(world));
    return tables;
}

}  // namespace tq::sample_world
