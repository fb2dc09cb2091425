#pragma once
// One line of loot taken: the loot log's entry, also kept in the loot the own character carries and in
// the loot a death cost.

#include <cstdint>
#include <optional>
#include <string>

namespace tq::game {

struct LootRecord {
    /// Given when the loot log stores the record (0 until then).
    std::uint64_t seq = 0;
    std::uint64_t at = 0;
    std::string looter;
    /// Whose loot it was (the owner of the container or of the corpse).
    std::string from;
    /// Catalog item index; absent for silver.
    std::optional<std::int64_t> item;
    double quantity = 0;
    bool silver = false;
    /// True for loot the own character took out of a container, false for the game's report of a looter:
    /// one grab can arrive both ways.
    bool from_own_container = false;
    /// The location where it happened, when known.
    std::optional<std::string> zone;
};

}  // namespace tq::game
