#include "combat_specs.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "tq/core/json_writer.hpp"

namespace tq::sample_world {

namespace {

using tq::core::JsonWriter;

/// The shop categories whose item kinds each make a combat tree.
constexpr std::array<std::string_view, 5> combat_categories{"weapons", "armors", "head", "shoes", "offhands"};

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

struct Tree {
    std::string id;
    std::string icon_id;
    /// Item families of the tree's kind, in the world's order: (node id, icon item).
    std::vector<std::pair<std::string, std::string>> specs;
};

}  // namespace

std::string combat_specs_table(const World& world) {
    std::vector<Tree> trees;
    std::map<std::string, std::size_t> tree_at;  // shop subcategory -> tree
    std::set<std::string> node_ids;
    // The adept's piece (tier 4, plain) stands for its family and names the node: gear comes in every tier.
    for (const auto& slot : world.items) {
        if (!slot || slot->enchant != 0 || slot->tier != 4) continue;
        const Item& item = *slot;
        if (std::find(combat_categories.begin(), combat_categories.end(), item.category) ==
            combat_categories.end())
            continue;
        auto [at, added] = tree_at.emplace(item.subcategory, trees.size());
        if (added) trees.push_back({"COMBAT_" + upper(item.subcategory), item.id, {}});
        Tree& tree = trees[at->second];
        const std::string node_id = "COMBAT_" + item.base;
        if (node_id == tree.id || !node_ids.insert(node_id).second) continue;
        tree.specs.emplace_back(node_id, item.id);
    }

    std::string out;
    JsonWriter w(out);
    w.begin_object().key("nodes").begin_array();
    for (const auto& tree : trees) {
        if (tree.specs.empty()) continue;
        w.begin_object().field("id", tree.id).key("mastery").null();
        w.field("iconId", tree.icon_id).field("maxLevel", std::uint64_t{100}).end_object();
        for (const auto& [id, icon] : tree.specs) {
            w.begin_object().field("id", id).field("mastery", tree.id);
            w.field("iconId", icon).field("maxLevel", std::uint64_t{120}).end_object();
        }
    }
    w.end_array().end_object();
    return out;
}

}  // namespace tq::sample_world
