/*
 * Builds two independent JSON tables from the world: the crafting and farming specialisation
 * board, and the daily production bonuses. For the board, build_specs sorts the items into
 * families of nodes and records which node each item belongs to, and craft_specs_table then writes
 * that together with the fame curves the nodes refer to by index. For the bonuses,
 * daily_bonus_table gives each item a category and writes fixed lists of festivities and
 * activities around that mapping. Both skip empty slots and items without a tier, and both keep
 * the first entry when several items lead to the same key.
 */
#include "production_tables.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "tq/core/json_writer.hpp"

namespace tq::sample_world {

namespace {

using tq::core::JsonWriter;

// Converts ASCII letters only, so ids come out the same under any C locale.
std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

// Leaves the enchantment out, so an item and its enchanted variants share one id and therefore one
// entry in item_nodes.
std::string tier_id(std::uint8_t tier, std::string_view base) {
    return "T" + std::to_string(tier) + "_" + std::string(base);
}

bool is_gear(std::string_view category) {
    static constexpr std::array<std::string_view, 7> gear{"weapons",  "armors", "head", "shoes",
                                                          "offhands", "capes",  "bags"};
    return std::find(gear.begin(), gear.end(), category) != gear.end();
}

// One node of the board. An optional left empty means the bonus doesn't apply and is written as
// null.
struct Node {
    std::string id;
    std::string name_id;  ///< the item whose name the node shows; empty: named from its id
    // Written as null when empty, whereas an empty name_id drops its member altogether.
    std::string icon_id;
    // Stays 0 for a node that covers all tiers of an item; only refining nodes set it.
    std::uint8_t tier = 0;
    std::optional<double> focus_cost_reduction;
    std::optional<double> craft_quality;
    std::optional<double> farming_focus_cost_reduction;
    // Position in the list fame_curves returns, so it has to stay below 15.
    std::size_t curve = 0;
};

struct Family {
    std::string id;
    // Empty for refining families, which have specs only.
    std::optional<Node> mastery;
    std::vector<Node> specs;
};

/// The family of a crafted item: one per gear or consumable subcategory, capes and bags by their own names.
std::string craft_family_of(const Item& item) {
    // These two use the singular. build_specs later looks up "CRAFT_BAG" by this exact text, so
    // both places have to change together.
    if (item.subcategory == "capes") return "CRAFT_CAPE";
    if (item.subcategory == "bags") return "CRAFT_BAG";
    return "CRAFT_" + upper(item.subcategory);
}

// Decides which items take the branch with a mastery node; refined resources and farm goods are
// handled apart from it.
bool crafted_with_mastery(const Item& item) {
    return is_gear(item.category) || item.subcategory == "potion" || item.subcategory == "food" ||
           item.subcategory == "tools";
}

struct Tables {
    std::vector<Family> families;
    // Sorted by key, so the item nodes are written in id order rather than world order.
    std::map<std::string, std::string> item_nodes;  ///< item id without enchantment -> node id
};

// Goes over the items once and creates families and nodes when they are first needed, so the order
// of items sets the order of families and specs, and through it the curve numbers.
Tables build_specs(const World& world) {
    Tables out;
    std::map<std::string, std::size_t> family_at;
    // Shared by all families, so a node id is used once on the whole board.
    std::set<std::string> node_ids;
    // Finds a family or creates it. The reference points into a vector that may move its elements
    // when another family is added, so it must not be kept past the next call.
    auto family = [&](const std::string& id, bool mastery) -> Family& {
        const auto found = family_at.find(id);
        if (found != family_at.end()) return out.families[found->second];
        family_at.emplace(id, out.families.size());
        Family f{id, std::nullopt, {}};
        if (mastery) {
            Node m;
            m.id = id + "_MASTERY";
            m.focus_cost_reduction = 0.3;
            m.craft_quality = 0.75;
            // Spreads the families over the 15 curves by the number already present: with 16
            // families before it, a new one gets 16 % 15 = 1.
            m.curve = out.families.size() % 15;
            f.mastery = m;
        }
        out.families.push_back(std::move(f));
        return out.families.back();
    };
    auto add_spec = [&](Family& f, Node node) {
        // The tiers and enchantments of an item lead to the same id, so every repeat ends here and
        // the first node stands.
        if (!node_ids.insert(node.id).second) return;
        // Depends on the specs already in this family and the families created so far: 2 specs and
        // 14 families give 16 % 15 = 1.
        node.curve = (f.specs.size() + out.families.size()) % 15;
        f.specs.push_back(std::move(node));
    };
    for (const auto& slot : world.items) {
        if (!slot || !slot->has_tier || slot->tier == 0) continue;
        const Item& item = *slot;
        const std::string plain = tier_id(item.tier, item.base);
        if (crafted_with_mastery(item)) {
            Family& f = family(craft_family_of(item), true);
            const std::string node_id = f.id + "_" + item.base;
            Node n;
            n.id = node_id;
            // Always the tier 4 item, whichever tier is met first, so the node doesn't depend on
            // the order of tiers in the world.
            n.name_id = "T4_" + item.base;
            n.icon_id = n.name_id;
            n.focus_cost_reduction = 0.3;
            n.craft_quality = 0.75;
            add_spec(f, n);
            // Each tier gets its own entry pointing at the shared node.
            out.item_nodes.emplace(plain, node_id);
        } else if (item.subcategory == "refinedresources" && item.tier >= 2) {
            // Refining has no mastery: one node per tier.
            Family& f = family("CRAFT_REFINE_" + item.base, false);
            Node n;
            // The tier is part of the id, so tier 4 planks become "CRAFT_PLANKS_T4", with that
            // very item as name and icon.
            n.id = "CRAFT_" + item.base + "_T" + std::to_string(item.tier);
            n.name_id = plain;
            n.icon_id = plain;
            n.tier = item.tier;
            n.focus_cost_reduction = 0.3;
            add_spec(f, n);
            out.item_nodes.emplace(plain, n.id);
        } else if (item.category == "farming" && item.subcategory != "farmbuildings") {
            const bool animal = item.subcategory == "animals";
            Family& f = family(animal ? "FARM_ANIMALS" : "FARM_CROPS", false);
            // The helper would give a mastery the crafting bonuses, so the family is requested
            // without one and gets its farming mastery here, once, when its first item arrives.
            if (!f.mastery) {
                Node m;
                m.id = f.id + "_MASTERY";
                m.farming_focus_cost_reduction = 1;
                m.curve = 14;
                f.mastery = m;
            }
            // Seeds and their produce share a node: "FARM_CARROT_SEED" and "CARROT" -> "FARM_CROPS_CARROT".
            std::string kind = item.base;
            if (kind.rfind("FARM_", 0) == 0) kind = kind.substr(5);
            // The length test keeps at least one character. "FARM_HORSE_BABY" has already lost its
            // prefix and becomes "HORSE" here.
            for (std::string_view suffix : {"_SEED", "_BABY", "_GROWN"})
                if (kind.size() > suffix.size() && kind.ends_with(suffix))
                    kind.resize(kind.size() - suffix.size());
            Node n;
            n.id = f.id + "_" + kind;
            // Uses the full base, not the shortened kind. Since the first node stands, a crop
            // shows the name of whichever item the world lists first, seed or produce.
            n.name_id = "T4_" + item.base;
            n.icon_id = n.name_id;
            n.farming_focus_cost_reduction = 1;
            add_spec(f, n);
            out.item_nodes.emplace(plain, n.id);
        }
    }
    // The insight bag node exists on the board although this world has no insight bag to craft.
    const auto bag = family_at.find("CRAFT_BAG");
    if (bag != family_at.end()) {
        // Has neither name nor icon, and no item is mapped to it.
        Node n;
        n.id = "CRAFT_BAG_INSIGHT";
        n.focus_cost_reduction = 0.3;
        n.craft_quality = 0.75;
        add_spec(out.families[bag->second], n);
    }
    return out;
}

void write_node(JsonWriter& w, const Node& n) {
    w.begin_object().field("id", n.id);
    if (!n.name_id.empty()) w.field("nameId", n.name_id);
    w.key("iconId");
    if (n.icon_id.empty())
        w.null();
    else
        w.string(n.icon_id);
    w.field("tier", n.tier);
    // All three bonuses are written for every node, with null for those it lacks, so the members
    // are the same throughout.
    for (const auto& [name, value] :
         {std::pair{"focusCostReduction", n.focus_cost_reduction}, std::pair{"craftQuality", n.craft_quality},
          std::pair{"farmingFocusCostReduction", n.farming_focus_cost_reduction}}) {
        w.key(name);
        if (value)
            w.number(*value);
        else
            w.null();
    }
    w.field("famemultiplier", 1.0).field("curve", static_cast<std::uint64_t>(n.curve)).end_object();
}

/// Fame to pass each of the 100 levels: fifteen curves, each growing 6 % a level from its own start.
std::vector<std::array<std::uint64_t, 100>> fame_curves() {
    std::vector<std::array<std::uint64_t, 100>> curves(15);
    for (std::size_t c = 0; c < curves.size(); ++c) {
        for (std::size_t level = 0; level < 100; ++level) {
            // Computed from the curve's start each time, not from the previous rounded level, so
            // rounding errors don't add up. Curve 0 runs 200, 212, 225; curve 14 starts at 200 +
            // 80 * 14 = 1320.
            const double value =
                static_cast<double>(200 + 80 * c) * std::pow(1.06, static_cast<double>(level));
            curves[c][level] = static_cast<std::uint64_t>(std::llround(value));
        }
    }
    return curves;
}

/// The 38 categories of the daily production bonus.
constexpr std::array<std::string_view, 38> bonus_categories{
    "arcanestaff",   "axe",
    "bag",           "bow",
    "cape",          "cloth_armor",
    "cloth_helmet",  "cloth_shoes",
    "crossbow",      "cursestaff",
    "dagger",        "fiber",
    "firestaff",     "food",
    "froststaff",    "gatherergear",
    "hammer",        "hide",
    "holystaff",     "knuckles",
    "leather_armor", "leather_helmet",
    "leather_shoes", "mace",
    "naturestaff",   "offhand",
    "ore",           "plate_armor",
    "plate_helmet",  "plate_shoes",
    "potion",        "quarterstaff",
    "rock",          "shapeshifterstaff",
    "spear",         "sword",
    "tools",         "wood",
};

/// The daily-bonus category of an item, or empty when festivities never name it.
std::string bonus_category_of(const Item& item) {
    const std::string_view sub = item.subcategory;
    // The bonus list has the singular where items have the plural, so capes and bags would find no
    // match in the search at the end.
    if (sub == "capes") return "cape";
    if (sub == "bags") return "bag";
    // Goes by category, so every offhand shares one bonus whatever its subcategory.
    if (item.category == "offhands") return "offhand";
    if (sub == "refinedresources") {
        // A refined resource counts towards its raw material's bonus: planks fall under "wood". A
        // base not listed gives an empty category.
        static const std::map<std::string_view, std::string_view> refined{{"PLANKS", "wood"},
                                                                          {"METALBAR", "ore"},
                                                                          {"CLOTH", "fiber"},
                                                                          {"LEATHER", "hide"},
                                                                          {"STONEBLOCK", "rock"}};
        const auto found = refined.find(item.base);
        return found == refined.end() ? std::string() : std::string(found->second);
    }
    // The remaining items match only if their subcategory is itself a bonus category, such as
    // "sword" or "potion".
    if (std::find(bonus_categories.begin(), bonus_categories.end(), sub) != bonus_categories.end())
        return std::string(sub);
    return {};
}

}  // namespace

// Writes the families, the item to node mapping and the curves into one object. The "curve" number
// in a node is a position in the last array, so the curves must keep their order.
std::string craft_specs_table(const World& world) {
    const Tables tables = build_specs(world);
    std::string out;
    JsonWriter w(out);
    w.begin_object().key("families").begin_array();
    for (const auto& f : tables.families) {
        w.begin_object().field("id", f.id).key("mastery");
        if (f.mastery)
            write_node(w, *f.mastery);
        else
            w.null();
        w.key("specs").begin_array();
        for (const auto& n : f.specs)
            write_node(w, n);
        w.end_array().end_object();
    }
    w.end_array().key("itemNodes").begin_object();
    for (const auto& [item, node] : tables.item_nodes)
        w.field(item, node);
    w.end_object().key("curves").begin_array();
    for (const auto& curve : fame_curves()) {
        w.begin_array();
        for (const auto value : curve)
            w.number(value);
        w.end_array();
    }
    w.end_array().end_object();
    return out;
}

std::string daily_bonus_table(const World& world) {
    std::map<std::string, std::string> item_categories;  // item base -> category
    std::map<std::string, std::string> icons;            // category -> an item of it
    for (const auto& slot : world.items) {
        if (!slot || !slot->has_tier || slot->tier == 0) continue;
        const std::string category = bonus_category_of(*slot);
        if (category.empty()) continue;
        // Keyed by base, so all tiers and enchantments of an item share one entry.
        item_categories.emplace(slot->base, category);
        // The first unenchanted tier 4 item stands for its category. A category without such an
        // item has no icon entry.
        if (slot->tier == 4 && slot->enchant == 0) icons.emplace(category, slot->id);
    }
    std::string out;
    JsonWriter w(out);
    w.begin_object().key("festivities").begin_array();
    for (const auto category : bonus_categories) {
        // Each category gives two festivities, for example "FESTIVAL_SWORD" at 10 and
        // "FESTIVAL_SWORD_GRAND" at 20, whether or not the world has an item of it.
        for (const std::uint64_t pct : {10u, 20u}) {
            w.begin_object().field("name", "FESTIVAL_" + upper(category) + (pct == 20 ? "_GRAND" : ""));
            w.field("category", category).field("pct", pct).end_object();
        }
    }
    w.end_array().key("icons").begin_object();
    for (const auto& [category, item] : icons)
        w.field(category, item);
    w.end_object().key("activities").begin_array();
    static constexpr std::array<std::string_view, 7> kinds{"fame",      "loot",    "factionPoints", "silver",
                                                           "gathering", "fishing", "might"};
    // Three rounds over the seven kinds, each round 10 higher. For i = 9 the kind is number 9 % 7
    // = 2, "factionPoints", and the percentage 10 * (1 + 1) = 20, which gives
    // "ACTIVITY_FACTIONPOINTS_20".
    for (std::size_t i = 0; i < 21; ++i) {
        const std::string_view kind = kinds[i % kinds.size()];
        const std::uint64_t pct = 10 * (1 + i / kinds.size());
        w.begin_object().field("name", "ACTIVITY_" + upper(kind) + "_" + std::to_string(pct));
        w.key("buffs").begin_array().begin_object().field("kind", kind).field("pct", pct).end_object();
        w.end_array().end_object();
    }
    w.end_array().key("itemCategories").begin_object();
    for (const auto& [base, category] : item_categories)
        w.field(base, category);
    w.end_object().end_object();
    return out;
}

}  // namespace tq::sample_world
