/*
 * Builds the hearts, shards, artifacts and artifact-made weapons of the generated world, and works
 * out the recipe details that refer to them. The constant tables drive both recipe_kind_items,
 * which creates the items, and artifact_table, which later lists those a finished world holds.
 * Both go through aspects_of, crystal_gear, artifact_base and tiered, so the ids written to the
 * table match the ids created. The remaining functions derive ids, sheets or fees from their
 * arguments and keep no state.
 */
#include "recipe_kinds.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <unordered_set>

#include "tq/core/json_writer.hpp"

namespace tq::sample_world {

namespace {

// The base is the tierless piece that goes into an id; the two names are display text. The views
// point at string literals, so copies of a Word stay valid anywhere.
struct Word {
    std::string_view base;
    std::string_view en;
    std::string_view fr;
};

// The gear an artifact belongs to, by aspect, in the order the meld lists them. An artifact's base is
// "ARTEFACT_", the gear word's base, "_" and the style of its fragment family.
constexpr std::array<Word, 10> warrior{{
    {"2H_HALBERD", "Halberd", "Hallebarde"},
    {"2H_HAMMER", "Great Hammer", "Grand marteau"},
    {"MAIN_SWORD", "Broadsword", "Épée large"},
    {"MAIN_AXE", "Battleaxe", "Hache de bataille"},
    {"MAIN_MACE", "Mace", "Masse"},
    {"2H_CLAYMORE", "Claymore", "Claymore"},
    {"ARMOR_PLATE", "Plate Armor", "Armure de plates"},
    {"HEAD_PLATE", "Plate Helmet", "Casque de plates"},
    {"SHOES_PLATE", "Plate Boots", "Bottes de plates"},
    {"OFF_SHIELD", "Shield", "Bouclier"},
}};
// One entry shorter than the warrior list, so code that asks for ten words relies on the clamp in
// first.
constexpr std::array<Word, 9> hunter{{
    {"2H_COMBATSTAFF", "Combat Staff", "Bâton de combat"},
    {"2H_BOW", "Bow", "Arc"},
    {"2H_LONGBOW", "Longbow", "Arc long"},
    {"2H_CROSSBOW", "Crossbow", "Arbalète"},
    {"MAIN_SPEAR", "Spear", "Lance"},
    {"MAIN_DAGGER", "Dagger", "Dague"},
    {"ARMOR_LEATHER", "Leather Jacket", "Veste de cuir"},
    {"HEAD_LEATHER", "Leather Hood", "Capuche de cuir"},
    {"SHOES_LEATHER", "Leather Shoes", "Chaussures de cuir"},
}};
// The arcane staff has to stay last: crystal_gear and recipe_kind_items both pick it with
// mage.back().
constexpr std::array<Word, 9> mage{{
    {"ARMOR_CLOTH", "Robe", "Robe"},
    {"MAIN_FIRESTAFF", "Fire Staff", "Bâton de feu"},
    {"MAIN_FROSTSTAFF", "Frost Staff", "Bâton de givre"},
    {"MAIN_HOLYSTAFF", "Holy Staff", "Bâton sacré"},
    {"MAIN_NATURESTAFF", "Nature Staff", "Bâton de nature"},
    {"HEAD_CLOTH", "Cowl", "Capuche"},
    {"SHOES_CLOTH", "Sandals", "Sandales"},
    {"OFF_BOOK", "Tome", "Livre"},
    {"2H_ARCANESTAFF", "Arcane Staff", "Bâton arcanique"},
}};

// The English style goes before the gear word and the French one after it, so callers pass them to
// joined in opposite orders.
struct Style {
    std::string_view suffix;
    std::string_view en;
    std::string_view fr;
};

/// A melded fragment family and the three styles its artifacts come in.
struct MeldFamily {
    // Doubles as the base of the fragment item: artifact_table looks up "T4_RUNE" and the like
    // under it.
    std::string_view family;
    std::array<Style, 3> styles;
};
// No suffix may appear in two families. An artifact's id holds only gear and style, so a shared
// suffix would give two families the same id. The first style of the first family is also the one
// used for the halberd weapon.
constexpr std::array<MeldFamily, 4> meld_families{{
    {"RUNE",
     {{{"MORGANA", "Bloodmoon", "de lune de sang"},
       {"UNDEAD", "Deathless", "immortel"},
       {"KEEPER", "Keeper", "du gardien"}}}},
    {"SOUL",
     {{{"HELL", "Infernal", "infernal"},
       {"ASH", "Ashen", "cendré"},
       {"DUSK", "Duskforged", "du crépuscule"}}}},
    {"RELIC",
     {{{"FEY", "Fey", "féerique"}, {"FROST", "Rimebound", "givré"}, {"STORM", "Stormcaller", "de tempête"}}}},
    {"SHARD_AVALONIAN",
     {{{"AVALON", "Dawnsong", "de l'aube"},
       {"GILDED", "Gilded", "doré"},
       {"TIDE", "Tidewoven", "des marées"}}}},
}};
constexpr Style crystal{"CRYSTAL", "Crystal", "de cristal"};
// This cap includes the arcane staff that opens the list.
constexpr std::size_t crystal_count = 20;
constexpr std::array<Word, 3> dragon{{
    {"ARMOR_LEATHER", "Dragonscale Jacket", "Veste en écailles de dragon"},
    {"HEAD_LEATHER", "Dragonscale Hood", "Capuche en écailles de dragon"},
    {"SHOES_LEATHER", "Dragonscale Shoes", "Chaussures en écailles de dragon"},
}};

constexpr std::array<Word, 3> shards{{
    {"SHARD_AVALONIAN", "Avalonian Shard", "Éclat avalonien"},
    {"SHARD_CRYSTAL", "Crystal Shard", "Éclat de cristal"},
    {"SHARD_FIRE_DRAGON", "Fire Dragon Scale", "Écaille de dragon de feu"},
}};

// The refined base is what heart_of matches on, while name is the part that goes into the heart's
// id.
struct Heart {
    std::string_view refined;
    std::string_view name;
    std::string_view en;
    std::string_view fr;
};
constexpr std::array<Heart, 5> hearts{{
    {"PLANKS", "FOREST", "Forest Heart", "Cœur de forêt"},
    {"METALBAR", "MOUNTAIN", "Mountain Heart", "Cœur de montagne"},
    {"LEATHER", "STEPPE", "Steppe Heart", "Cœur de steppe"},
    {"CLOTH", "SWAMP", "Swamp Heart", "Cœur de marais"},
    {"STONEBLOCK", "HIGHLAND", "Highland Heart", "Cœur des hautes terres"},
}};

// Bounds of every tier loop here, both included. The lower one is also where transmutation starts.
constexpr std::uint8_t first_tier = 4;
constexpr std::uint8_t last_tier = 8;
constexpr int meld_any = 36;
constexpr int meld_aspect = 50;
constexpr int shop_fragments = 50;

// The three extra bytes are "T", one digit and "_", which is exact for the single-digit tiers used
// here; a longer tier would only make the string grow.
std::string tiered(std::uint8_t tier, std::string_view base) {
    std::string id;
    id.reserve(base.size() + 3);
    id.push_back('T');
    id.append(std::to_string(tier));
    id.push_back('_');
    id.append(base);
    return id;
}

// Has to agree with artifact_of, which reaches the same id from the gear's side: "2H_HALBERD" and
// "MORGANA" give "ARTEFACT_2H_HALBERD_MORGANA".
std::string artifact_base(std::string_view gear, std::string_view style) {
    std::string base = "ARTEFACT_";
    base.append(gear).push_back('_');
    base.append(style);
    return base;
}

// Callers that need another category, other names or a quality range overwrite those fields
// afterwards. The tier must be at least 1, because the value is shifted by tier - 1.
Item make(std::uint8_t tier, std::string base, std::string_view subcategory, double value, double weight,
          std::string_view en, std::string_view fr) {
    Item item;
    // The id reads base, so it has to be built before base is moved away.
    item.id = tiered(tier, base);
    item.base = std::move(base);
    item.tier = tier;
    item.category = "artefacts";
    item.subcategory = subcategory;
    // The value passed in is that of tier 1 and doubles with each tier: a shard's 30 becomes 30 *
    // 8 = 240 at tier 4 and 30 * 128 = 3840 at tier 8.
    item.item_value = value * static_cast<double>(1u << (tier - 1));
    item.weight = weight;
    item.names = tiered_names(en, fr, tier);
    return item;
}

/// The first n words of a list.
template <std::size_t N>
std::vector<Word> first(const std::array<Word, N>& words, std::size_t n) {
    // Clamping n keeps the end iterator inside the array: asking hunter for 10 words yields its 9.
    return {words.begin(), words.begin() + static_cast<std::ptrdiff_t>(std::min(n, N))};
}

struct Aspects {
    std::vector<std::pair<Word, Style>> red, green, blue;
};

/// A meld family's artifacts by aspect; the styles take turns, mage artifacts starting at the third.
Aspects aspects_of(const MeldFamily& family, std::size_t per_aspect) {
    Aspects out;
    const auto fill = [&](std::vector<std::pair<Word, Style>>& list, const std::vector<Word>& words,
                          std::size_t offset) {
        // The style depends only on a word's position, never on how many words are taken. For RUNE
        // with offset 0 the halberd gets MORGANA, the hammer UNDEAD, the broadsword KEEPER and the
        // battleaxe MORGANA again. A shorter list is thus a prefix of a longer one, which
        // artifact_table relies on.
        for (std::size_t i = 0; i < words.size(); ++i)
            list.emplace_back(words[i], family.styles[(i + offset) % family.styles.size()]);
    };
    fill(out.red, first(warrior, per_aspect), 0);
    fill(out.green, first(hunter, per_aspect), 0);
    // Offset 2 gives the robe KEEPER (2 % 3 = 2) and the fire staff MORGANA (3 % 3 = 0).
    fill(out.blue, first(mage, per_aspect), 2);
    return out;
}

std::vector<Word> crystal_gear(std::size_t per_aspect) {
    // The crystal shop sells the arcane staff first, then the gear of every aspect, twenty at most.
    std::vector<Word> out{mage.back()};
    for (const auto& list :
         {first(warrior, per_aspect), first(hunter, per_aspect), first(mage, per_aspect)}) {
        for (const auto& w : list) {
            // The limit is twice the artifacts per aspect, up to twenty. With 2 per aspect it is
            // 4: arcane staff, halberd, great hammer, combat staff. The base check keeps the
            // arcane staff from being listed a second time when the mage words include it.
            if (out.size() < std::min(crystal_count, 2 * per_aspect) && w.base != mage.back().base)
                out.push_back(w);
        }
    }
    return out;
}

std::string joined(std::string_view a, std::string_view b) {
    std::string out(a);
    // The space goes in only between two non-empty parts, so a missing one leaves no stray blank.
    if (!a.empty() && !b.empty()) out.push_back(' ');
    out.append(b);
    return out;
}

}  // namespace

// With one artifact per aspect this gives 5 hearts, then 3 + 12 + 2 + 3 = 20 items in each of five
// tiers, then 10 weapons: 115 in all.
std::vector<Item> recipe_kind_items(const WorldSize& size) {
    std::vector<Item> items;
    for (const auto& h : hearts) {
        Item heart =
            make(1, "FACTION_" + std::string(h.name) + "_TOKEN_1", "factiontokens", 400, 0.1, h.en, h.fr);
        // A heart is the same at every tier: no tier word in its name.
        for (std::size_t l = 0; l < locales.size(); ++l)
            heart.names[l] = std::string(l == locale_fr ? h.fr : h.en);
        // Replaces the "artefacts" category that make sets.
        heart.category = "crafting";
        items.push_back(std::move(heart));
    }
    const std::size_t n = size.artifacts_per_aspect;
    // A world without artifacts gets the hearts alone: no shards and no artifact-made weapons
    // either.
    if (n == 0) return items;
    for (std::uint8_t tier = first_tier; tier <= last_tier; ++tier) {
        for (const auto& s : shards)
            items.push_back(make(tier, std::string(s.base), "shards", 30, 0.1, s.en, s.fr));
        for (const auto& family : meld_families) {
            const Aspects a = aspects_of(family, n);
            for (const auto* list : {&a.red, &a.green, &a.blue}) {
                for (const auto& [word, style] : *list) {
                    // For the halberd in MORGANA style the names are built from "Bloodmoon Halberd
                    // Remnant" and "Vestige : Hallebarde de lune de sang".
                    const std::string fr = joined(word.fr, style.fr);
                    items.push_back(make(tier, artifact_base(word.base, style.suffix), "artefacts", 250, 0.2,
                                         joined(style.en, word.en) + " Remnant", "Vestige : " + fr));
                }
            }
        }
        for (const auto& word : crystal_gear(n)) {
            items.push_back(make(tier, artifact_base(word.base, crystal.suffix), "artefacts", 300, 0.2,
                                 joined(crystal.en, word.en) + " Remnant",
                                 "Vestige : " + joined(word.fr, crystal.fr)));
        }
        // These names already carry the dragon wording, so no style is joined to them; only the id
        // gets a suffix.
        for (const auto& word : dragon)
            items.push_back(make(tier, artifact_base(word.base, "DRAGON"), "artefacts", 300, 0.2,
                                 std::string(word.en) + " Remnant", "Vestige : " + std::string(word.fr)));
    }
    // Two weapons made with an artifact, so that every size of the world has artifact recipes.
    for (const auto& [word, style, sub] : {std::tuple{warrior[0], meld_families[0].styles[0], "halberd"},
                                           std::tuple{mage.back(), crystal, "arcanestaff"}}) {
        for (std::uint8_t tier = first_tier; tier <= last_tier; ++tier) {
            Item gear = make(tier, std::string(word.base) + "_" + std::string(style.suffix), sub, 16, 3,
                             joined(style.en, word.en), joined(word.fr, style.fr));
            gear.category = "weapons";
            gear.max_quality = 5;
            items.push_back(std::move(gear));
        }
    }
    return items;
}

// Takes the base without a tier and compares it whole. "METALBAR" gives
// "T1_FACTION_MOUNTAIN_TOKEN_1" whatever the tier being refined; a base outside the table gives
// nothing.
std::optional<std::string> heart_of(std::string_view refined_base) {
    for (const auto& h : hearts)
        if (h.refined == refined_base) return tiered(1, "FACTION_" + std::string(h.name) + "_TOKEN_1");
    return std::nullopt;
}

// The id is only computed, not looked up, so a result does not prove that the artifact exists.
std::string artifact_of(const Item& gear) {
    std::string base = gear.base;
    // Erases the five characters "_SET1" and leaves the underscore after them, so
    // "ARMOR_CLOTH_SET1_KEEPER" becomes "ARMOR_CLOTH_KEEPER".
    if (const auto set = base.find("_SET1_"); set != std::string::npos) base.erase(set, 5);
    return tiered(gear.tier, "ARTEFACT_" + base);
}

std::optional<std::vector<SheetLine>> alternative_sheet(const std::vector<SheetLine>& standard) {
    // With equal counts the swap would reproduce the standard sheet, so there is no alternative. A
    // sheet of 16 and 8 becomes 8 and 16, with ids and order unchanged.
    if (standard.size() != 2 || standard[0].count == standard[1].count) return std::nullopt;
    std::vector<SheetLine> other = standard;
    std::swap(other[0].count, other[1].count);
    return other;
}

std::vector<Transmutation> transmutations_of(const Item& raw,
                                             const std::function<bool(const std::string&)>& exists) {
    std::vector<Transmutation> out;
    if (raw.tier < first_tier) return out;
    // Half the target's value pays for an enchantment step and the full value for a tier step: a
    // target worth 100 costs 50 or 100. A missing value makes both free.
    const double fee = raw.item_value.value_or(0) * 0.5;
    // Enchantment 0 is written without a suffix; the others end in "@" and the number.
    const auto from = [&](std::uint8_t tier, std::uint8_t enchant) {
        std::string id = tiered(tier, raw.base);
        if (enchant > 0) {
            id.push_back('@');
            id.append(std::to_string(enchant));
        }
        return id;
    };
    // The check also keeps the subtraction from wrapping around at 0. A tier 5 resource at
    // enchantment 2 can come from tier 5 "@1" here, and from tier 4 "@2" in the next step.
    if (raw.enchant > 0) {
        const std::string id = from(raw.tier, static_cast<std::uint8_t>(raw.enchant - 1));
        if (exists(id)) out.push_back({id, 1, fee});
    }
    if (raw.tier > first_tier) {
        const std::string id = from(static_cast<std::uint8_t>(raw.tier - 1), raw.enchant);
        if (exists(id)) out.push_back({id, 1, fee * 2});
    }
    return out;
}

// Needs a world whose items are already filled in, since whatever is not found there is left out.
std::string artifact_table(const World& world) {
    std::unordered_set<std::string> ids;
    for (const auto& slot : world.items)
        if (slot) ids.insert(slot->id);
    const auto present = [&](std::uint8_t tier, std::string_view base) {
        return ids.count(tiered(tier, base)) > 0;
    };
    // The lists at their longest, filtered by what the world has, keep their order at every size.
    const std::size_t n = warrior.size();

    std::string out;
    tq::core::JsonWriter w(out);
    w.begin_object().key("meld").begin_object();
    for (const auto& family : meld_families) {
        const Aspects a = aspects_of(family, n);
        for (std::uint8_t tier = first_tier; tier <= last_tier; ++tier) {
            // Checked tier by tier, so a family appears only at the tiers where its fragment
            // exists.
            if (!present(tier, family.family)) continue;
            w.key(tiered(tier, family.family)).begin_object();
            w.field("anyFragments", static_cast<std::int64_t>(meld_any));
            w.field("aspectFragments", static_cast<std::int64_t>(meld_aspect));
            for (const auto& [name, list] :
                 {std::pair{"red", &a.red}, std::pair{"green", &a.green}, std::pair{"blue", &a.blue}}) {
                w.key(name).begin_array();
                for (const auto& [word, style] : *list) {
                    const std::string base = artifact_base(word.base, style.suffix);
                    // Melds list full ids with the tier, whereas the shop below lists bases,
                    // because one shop entry covers several tiers.
                    if (present(tier, base)) w.string(tiered(tier, base));
                }
                w.end_array();
            }
            w.end_object();
        }
    }
    w.end_object().key("shop").begin_object();
    // Writes one family into the "shop" object, so it may only be called while that object is
    // open.
    const auto shop = [&](std::string_view family, const std::vector<std::string>& bases) {
        std::vector<std::uint8_t> tiers;
        for (std::uint8_t tier = first_tier; tier <= last_tier; ++tier)
            if (present(tier, family)) tiers.push_back(tier);
        // Leaves before the key is written, so an absent family adds nothing, and tiers.front()
        // below always has an element.
        if (tiers.empty()) return;
        w.key(family).begin_object().field("fragments", static_cast<std::int64_t>(shop_fragments));
        w.key("tiers").begin_array();
        for (const auto t : tiers)
            w.number(t);
        w.end_array().key("artifacts").begin_array();
        // Testing the lowest tier is enough because recipe_kind_items makes the same shop
        // artifacts at each tier.
        for (const auto& base : bases)
            if (present(tiers.front(), base)) w.string(base);
        w.end_array().end_object();
    };
    std::vector<std::string> crystal_bases;
    for (const auto& word : crystal_gear(n))
        crystal_bases.push_back(artifact_base(word.base, crystal.suffix));
    std::vector<std::string> dragon_bases;
    for (const auto& word : dragon)
        dragon_bases.push_back(artifact_base(word.base, "DRAGON"));
    shop("SHARD_CRYSTAL", crystal_bases);
    shop("SHARD_FIRE_DRAGON", dragon_bases);
    w.end_object().end_object();
    return out;
}

}  // namespace tq::sample_world
