/*
 * Turns the farm data and the world's items into two JSON documents. The farming table holds
 * seeds, animals, feed and bonus cities, and the labourer table holds journals with their loot.
 * Both writers first index the world by id, then rebuild ids with `tiered` and leave out rows
 * whose own items the world lacks, so the spelling must agree with the code that created the
 * items. The bonus cities go by base name and are written without that check. Rows follow the
 * order of the data tables.
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "farm.hpp"
#include "farm_data.hpp"
#include "tq/core/json_writer.hpp"

namespace tq::sample_world {

namespace {

using namespace farm;
using tq::core::JsonWriter;

// Tier 4, "ORE" and enchantment 1 give `T4_ORE@1`. Enchantment 0 adds no suffix, giving `T4_ORE`.
std::string tiered(std::uint8_t tier, std::string_view base, std::uint8_t enchant = 0) {
    std::string id;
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

// Holds pointers to the world's own items, so the world must outlive it and its item list must not
// change meanwhile. Both table writers keep it local and take the world as const.
class Items {
  public:
    explicit Items(const World& world) {
        for (const auto& slot : world.items)
            if (slot) by_id_.emplace(slot->id, &*slot);
    }
    bool has(const std::string& id) const { return by_id_.count(id) > 0; }
    // An unknown id and an item without a value both give 0, so use `has` to tell whether the item
    // exists.
    double value(const std::string& id) const {
        const auto it = by_id_.find(id);
        return it == by_id_.end() ? 0 : it->second->item_value.value_or(0);
    }

  private:
    std::unordered_map<std::string, const Item*> by_id_;
};

// Drops any fraction. The products passed in this code are whole already, such as 12 * 8 = 96, so
// the cast just makes JSON integers of them.
std::int64_t whole(double v) {
    return static_cast<std::int64_t>(v);
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void write_seeds(JsonWriter& w, const Items& items) {
    w.key("seeds").begin_array();
    for (const Plant& p : plants) {
        const std::string base = "FARM_" + std::string(p.base) + "_SEED";
        const std::string seed = tiered(p.tier, base);
        const std::string product = tiered(p.tier, p.base);
        // A seed without its product, or the reverse, gets no row. The test comes before
        // `begin_object`, so a skipped plant leaves nothing half open in the array.
        if (!items.has(seed) || !items.has(product)) continue;
        const double t = p.tier;
        w.begin_object().field("seedId", seed).field("productId", product).field("baseId", base);
        w.field("tier", p.tier).field("category", p.herb ? "herbgarden" : "farm");
        w.field("focusCost", whole(10 * t)).field("farmBonus", p.herb ? 0.35 : 0.3);
        // A tier 4 herb returns its seed with chance 0.4 + 0.16 = 0.56, a tier 4 crop with 0.5 +
        // 0.16 = 0.66.
        w.field("seedReturnChance", (p.herb ? 0.4 : 0.5) + 0.04 * t);
        w.field("growtime", static_cast<std::int64_t>(79200));
        // Fame doubles with each tier from 15 at tier 1, so tier 3 gives 60.
        w.field("fame", static_cast<std::uint64_t>(15u << (p.tier - 1)))
            .field("basePrice", items.value(seed));
        w.end_object();
    }
    w.end_array();
}

/// The crop of a tier, which product and meat animals of that tier like best.
std::string_view crop_of(std::uint8_t tier) {
    // Takes the first plant in table order that is no herb and has exactly this tier. Carrot
    // stands in for a tier without a crop, so the result is never empty.
    for (const Plant& p : plants)
        if (!p.herb && p.tier == tier) return p.base;
    return "CARROT";
}

/// The meat of a tier, which the meat eaters of the kennel like best.
std::string meat_of(std::uint8_t tier) {
    // Species cover a range of tiers, so several may fit. The first in table order wins, and
    // reordering the table can change the favourite feed.
    for (const Species& s : species)
        if (s.kind == Kind::meat && s.min_tier <= tier && tier <= s.max_tier)
            return "MEAT_" + std::string(s.species);
    return "MEAT_RABBIT";
}

void write_animal(JsonWriter& w, const Items& items, const Species& s, std::uint8_t t) {
    const bool mount = s.kind == Kind::pasture || s.kind == Kind::kennel;
    const std::string young = "FARM_" + std::string(s.species);
    const std::string baby = tiered(t, young + "_BABY");
    const std::string grown = tiered(t, young + "_GROWN");
    // The kind decides which prefix the product id gets: the named product itself, `MEAT_` or
    // `MOUNT_`. These are the bases `add_animals` uses for the same kinds.
    std::string product;
    if (s.kind == Kind::product) product = tiered(t, s.product);
    if (s.kind == Kind::meat) product = tiered(t, "MEAT_" + std::string(s.species));
    if (mount) product = tiered(t, "MOUNT_" + std::string(s.species));
    // All three stages must exist, or the animal has no row at this tier. Returning before
    // `begin_object` keeps the JSON balanced.
    if (!items.has(baby) || !items.has(grown) || !items.has(product)) return;
    // Rabbits breed in cycles: no offspring of their own, three cycles, and focus makes up the rest.
    const bool cycles = s.species == "RABBIT";
    const double tier = t;
    w.begin_object();
    w.field("kind", s.kind == Kind::product ? "product" : s.kind == Kind::meat ? "meat" : "mount");
    w.field("babyId", baby).field("grownId", grown).field("baseId", young + "_BABY").field("tier", t);
    w.field("species", lower(s.species)).field("subcat", s.kind == Kind::kennel ? "kennel" : "pasture");
    w.field("foodCategory", s.eats_meat ? "meat" : "plants");
    // The favourite has the animal's own tier, and the diet decides whether it is a meat or a
    // crop.
    w.field("favoriteFeedId", s.eats_meat ? tiered(t, meat_of(t)) : tiered(t, crop_of(t)));
    w.field("nutritionMax", whole(40 * tier)).field("secondsPerNutrition", static_cast<std::int64_t>(1800));
    // Read from left to right: product animals and rabbits get 0 before the mount test, then
    // mounts get 0.7 and the other meat animals 0.8.
    const double offspring = s.kind == Kind::product || cycles ? 0 : mount ? 0.7 : 0.8;
    w.field("baseOffspring", offspring).field("offspringAmount", static_cast<std::int64_t>(1));
    w.field("farmBonus", mount ? 0.2 : 0.4);
    w.field("growFocusCost", s.kind == Kind::product ? std::int64_t{0} : whole(20 * tier));
    w.field("maxCycles", static_cast<std::int64_t>(cycles ? 3 : 1));
    const std::int64_t grow = s.kind == Kind::pasture ? 158400 : s.kind == Kind::kennel ? 172800 : 79200;
    w.field("growtime", grow).field("fame", static_cast<std::uint64_t>(30u << (t - 1)));
    w.field("basePrice", items.value(baby)).field("id", baby).field("productId", product);
    w.field("productPerCraft", static_cast<std::int64_t>(s.kind == Kind::product ? 5
                                                         : s.kind == Kind::meat  ? 4
                                                                                 : 1));
    // At tier 5 this is 25 for a product, 75 for meat and 150 for a mount.
    w.field("craftFocusCost", whole((s.kind == Kind::product ? 5 : s.kind == Kind::meat ? 15 : 30) * tier));
    w.field("productiontime", static_cast<std::int64_t>(s.kind == Kind::product ? 79200 : 0));
    w.key("mats").begin_array();
    // Unused places in the material list have an empty base and are passed over. A material the
    // world lacks at this tier is left out too, while the animal keeps its row. Each remaining one
    // becomes a three-part array of id, count and category.
    for (const MountMaterial& m : s.mats) {
        if (m.base.empty() || !items.has(tiered(t, m.base))) continue;
        w.begin_array()
            .string(tiered(t, m.base))
            .number(static_cast<std::int64_t>(m.count))
            .string(m.category);
        w.end_array();
    }
    w.end_array().end_object();
}

void write_feed(JsonWriter& w, const Items& items) {
    w.key("feed").begin_array();
    // Shared by plants and meat, and it drops ids the world lacks, so the loops below may offer
    // more than exists. Nutrition grows in step with the tier: at tier 3 a crop gives 36, a herb
    // 30 and meat 45.
    const auto entry = [&](const std::string& id, std::uint8_t tier, double per_tier, std::string_view sub,
                           std::string_view diet) {
        if (!items.has(id)) return;
        w.begin_object().field("id", id).field("tier", tier).field("nutrition", whole(per_tier * tier));
        w.field("sub", sub).field("diet", diet).end_object();
    };
    // Tries each plant at all eight tiers, not just its own, because the world may hold the same
    // base at other tiers. The lookup in `entry` decides what stays.
    for (const Plant& p : plants)
        for (std::uint8_t t = 1; t <= 8; ++t)
            entry(tiered(t, p.base), t, p.herb ? 10 : 12, p.herb ? "herbs" : "produce", "plants");
    for (const Species& s : species)
        if (s.kind == Kind::meat)
            for (std::uint8_t t = s.min_tier; t <= s.max_tier; ++t)
                entry(tiered(t, "MEAT_" + std::string(s.species)), t, 15, "meat", "meat");
    w.end_array();
}

/// The royal cities (and, for some, the forest city first) whose production bonus boosts a crop or an
/// animal, by base name; the mounts of the kennel are boosted nowhere.
void write_bonus_cities(JsonWriter& w) {
    static constexpr std::array<std::string_view, 5> royal{"martlock", "bridgewatch", "lymhurst",
                                                           "fort_sterling", "thetford"};
    // Counts the keys written so far and alone picks the cities, so adding or moving a plant or
    // species shifts the cities of those after it.
    std::size_t n = 0;
    std::vector<std::string_view> written;
    const auto cities = [&](std::string_view base) {
        // A base that comes up again is ignored before `n` moves on, which keeps the keys of the
        // JSON object unique.
        if (std::find(written.begin(), written.end(), base) != written.end()) return;
        written.push_back(base);
        w.key(base).begin_array();
        // Key 0 gets brecilien and martlock, key 1 only bridgewatch, key 3 brecilien and
        // fort_sterling. The steps of three and five together repeat after 15 keys.
        if (n % 3 == 0) w.string("brecilien");
        w.string(royal[n % royal.size()]);
        w.end_array();
        ++n;
    };
    w.key("bonusCities").begin_object();
    for (const Plant& p : plants)
        cities(p.base);
    for (const Species& s : species)
        if (s.kind != Kind::kennel) cities(s.species);
    w.end_object();
}

struct Loot {
    std::string_view base;
    std::uint8_t enchant;
    double chance;
    int amount = 1;
    bool fixed_tier = false;  ///< seaweed: tier 1 whatever the journal's tier
};

/// What a labourer of a kind brings back. Chances need not sum to 1; the planner never normalises them.
std::vector<Loot> loot_of(std::string_view kind) {
    // A trophy journal brings the loot of the kind named after the prefix, whose length is 7.
    // `TROPHY_GENERAL` has no such kind and shares the mercenary's list.
    if (kind.substr(0, 7) == "TROPHY_") {
        kind.remove_prefix(7);
        if (kind == "GENERAL") kind = "MERCENARY";
    }
    // Gatherers bring their raw material, mostly plain and now and then at enchantment 1.
    const auto gathered = [](std::string_view raw) {
        return std::vector<Loot>{{raw, 0, 0.9}, {raw, 1, 0.08}};
    };
    if (kind == "WARRIOR")
        return {{"METALBAR", 0, 0.55}, {"PLANKS", 0, 0.3}, {"LEATHER", 0, 0.1}, {"METALBAR", 1, 0.05}};
    if (kind == "HUNTER")
        return {{"LEATHER", 0, 0.55}, {"PLANKS", 0, 0.3}, {"CLOTH", 0, 0.1}, {"LEATHER", 1, 0.05}};
    if (kind == "MAGE")
        return {{"CLOTH", 0, 0.55}, {"PLANKS", 0, 0.3}, {"METALBAR", 0, 0.1}, {"CLOTH", 1, 0.05}};
    if (kind == "TOOLMAKER")
        return {{"METALBAR", 0, 0.4}, {"PLANKS", 0, 0.4}, {"STONEBLOCK", 0, 0.15}, {"PLANKS", 1, 0.05}};
    if (kind == "ORE") return gathered("ORE");
    if (kind == "WOOD") return gathered("WOOD");
    // The journal kind says STONE while the raw material's base is ROCK.
    if (kind == "STONE") return gathered("ROCK");
    if (kind == "FIBER") return gathered("FIBER");
    if (kind == "HIDE") return gathered("HIDE");
    if (kind == "FISHING")
        return {{"FISH_PERCH", 0, 0.7}, {"FISH_GLOWEEL", 0, 0.05}, {"SEAWEED", 0, 0.2, 2, true}};
    // Reached by MERCENARY and by any kind not matched above, so a new journal kind gets this list
    // until it has a branch.
    return {{"METALBAR", 0, 0.2}, {"LEATHER", 0, 0.2}};  // mercenaries also bring silver
}

// The trophy test must come first: `TROPHY_WARRIOR` at tier 5 gives 15, where `WARRIOR` gives 30.
// The final return serves the gatherers, with 50 at that tier, and any unlisted kind.
double base_loot(std::string_view kind, double tier) {
    if (kind.substr(0, 7) == "TROPHY_") return 3 * tier;
    if (kind == "WARRIOR" || kind == "HUNTER" || kind == "MAGE" || kind == "TOOLMAKER") return 6 * tier;
    if (kind == "FISHING") return 4 * tier;
    if (kind == "MERCENARY") return 2 * tier;
    return 10 * tier;
}

}  // namespace

std::string write_farming_table(const World& world) {
    const Items items(world);
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    write_seeds(w, items);
    w.key("animals").begin_array();
    // Tries one row for each tier of a species, and `write_animal` decides whether it is written.
    for (const Species& s : species)
        for (std::uint8_t t = s.min_tier; t <= s.max_tier; ++t)
            write_animal(w, items, s, t);
    w.end_array();
    write_feed(w, items);
    write_bonus_cities(w);
    w.end_object();
    return out;
}

std::string write_labourer_table(const World& world) {
    const Items items(world);
    std::string out;
    JsonWriter w(out);
    w.begin_array();
    for (const JournalKind& k : journal_kinds) {
        for (std::uint8_t t = journal_min_tier; t <= journal_max_tier; ++t) {
            const std::string id = tiered(t, "JOURNAL_" + std::string(k.kind));
            // The world holds journals only under their suffixed ids as `add_journals` makes them,
            // so those are looked up, while the bare id just names the pair.
            if (!items.has(id + "_EMPTY") || !items.has(id + "_FULL")) continue;
            w.begin_object().field("id", id).field("emptyId", id + "_EMPTY").field("fullId", id + "_FULL");
            w.field("tier", t).field("kind", k.kind);
            // The shift counts from tier 2, so journals must not start lower: tier 2 gives 900,
            // tier 4 gives 3600. The silver below follows the same rule, with 250 and 1000.
            w.field("maxfame", static_cast<std::uint64_t>(900u << (t - 2)));
            w.field("baselootamount", base_loot(k.kind, t)).key("loot").begin_array();
            const bool mercenary =
                k.kind == "MERCENARY" || k.kind == "TROPHY_GENERAL" || k.kind == "TROPHY_MERCENARY";
            // Silver is no item, so it goes straight into the loot array, ahead of the items and
            // without a lookup.
            if (mercenary) {
                w.begin_object().field("silver", static_cast<std::uint64_t>(250u << (t - 2)));
                w.field("chance", 0.6).end_object();
            }
            for (const Loot& l : loot_of(k.kind)) {
                const std::uint8_t tier = l.fixed_tier ? 1 : t;
                // The lookup uses the full id, such as `T4_METALBAR@1`, but the row names
                // `T4_METALBAR` and gives the level in its own field. Loot the world lacks is
                // dropped and the other chances stay as they are.
                if (!items.has(tiered(tier, l.base, l.enchant))) continue;
                w.begin_object()
                    .field("uniquename", tiered(tier, l.base))
                    .field("enchantmentlevel", l.enchant);
                // The amount is written only when it differs from 1, so a reader must take a
                // missing one as 1.
                if (l.amount != 1) w.field("amount", static_cast<std::int64_t>(l.amount));
                // Rounds rather than cuts, because a chance such as 0.55 has no exact binary form
                // and its product may fall just beside 55.
                w.field("weight", static_cast<std::int64_t>(std::llround(l.chance * 100)))
                    .field("chance", l.chance);
                w.field("labourerfame", whole(10.0 * t)).end_object();
            }
            w.end_array().end_object();
        }
    }
    w.end_array();
    return out;
}

}  // namespace tq::sample_world
