#pragma once
// One line of loot taken: the loot log's entry, also kept in the loot the own character carries.

#include <cstdint>
#include <optional>
#include <string>

namespace tq::game {

struct LootEntry {
    /// Catalog item index; absent for silver.
    std::optional<std::int64_t> item;
    std::string looter;
    /// Whose loot it was (the owner of the container or of the corpse).
    std::string from;
    std::optional<std::string> location;
    /// Given when the loot log stores the entry (0 until then).
    std::uint64_t seq = 0;
    std::uint64_t t = 0;
    double quantity = 0;
    bool silver = false;
    /// Taken by the own character out of a container (not a report of the game about a looter).
    bool own_take = false;
};

}  // namespace tq::game
