#pragma once
// The snapshot's "partyMembers": the own character first, then the party's members, each with the guild
// and the ten equipment slots known for the name.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"

namespace tq::game {

/// What the players seen know of a name: its guild and the equipment last seen on it.
struct PartyLookups {
    std::function<std::optional<std::string_view>(std::string_view name)> guild;
    /// The remembered equipment of exactly that name, or nullptr.
    std::function<const std::vector<std::int64_t>*(std::string_view name)> equipment;
};

/// `members` in the party's order (ascending bytes); a member named like the own character (ASCII case
/// aside) is left out, since the own character comes first with its own equipment.
void write_party_members(core::JsonWriter& writer, std::optional<std::string_view> own_name,
                         const std::vector<std::int64_t>& own_equipment,
                         const std::vector<std::string>& members, const PartyLookups& lookups,
                         const data::Catalog& catalog);

}  // namespace tq::game
