#pragma once
// The recipe kinds beyond the plain sheets: faction hearts for the heart recipes of refining, the
// transmutations of raw resources, alternative recipe sheets of gear, and the artifacts that styled gear is
// made with, together with the fragments that meld into them or buy them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world.hpp"

namespace tq::sample_world {

/// One material line of a sheet.
struct SheetLine {
    std::string id;
    int count = 0;
    std::uint8_t tier = 0;
    std::uint8_t enchant = 0;
    bool returnable = true;
};

/// The items these recipe kinds need: the faction hearts, the shard fragments and the artifacts, in a
/// fixed order. Their number depends only on `size.artifacts_per_aspect`.
std::vector<Item> recipe_kind_items(const WorldSize& size);

/// The faction heart of a refined resource's heart recipe ("T1_FACTION_FOREST_TOKEN_1" for planks).
std::optional<std::string> heart_of(std::string_view refined_base);

/// The artifact a piece of styled gear is made with: "T5_ARTEFACT_MAIN_SWORD_KEEPER" for
/// "T5_MAIN_SWORD_KEEPER", "T4_ARTEFACT_ARMOR_CLOTH_KEEPER" for "T4_ARMOR_CLOTH_SET1_KEEPER".
std::string artifact_of(const Item& gear);

/// A gear sheet's alternative: its two refined materials in the other proportion; nothing for a sheet
/// of one material.
std::optional<std::vector<SheetLine>> alternative_sheet(const std::vector<SheetLine>& standard);

struct Transmutation {
    std::string from;
    int count = 0;
    double silver = 0;
};

/// How a raw resource (tier 4 up) is transmuted: from the enchantment below at its tier, and from the
/// tier below at its enchantment, each for a silver fee that grows with the target's value.
std::vector<Transmutation> transmutations_of(const Item& raw,
                                             const std::function<bool(const std::string&)>& exists);

/// The page table of melds and shop trades: {meld: {fragment id: {anyFragments, aspectFragments, red,
/// green, blue}}, shop: {family: {fragments, tiers, artifacts}}}, over the artifacts the world has.
std::string artifact_table(const World& world);

}  // namespace tq::sample_world
