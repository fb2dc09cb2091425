#pragma once
// The snapshot's "loot" list (the loot bags in sight and the player's recent item gains, newest first)
// and the carried-item totals of the session record.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/game/game_event.hpp"
#include "tq/game/store/item_stacks.hpp"
#include "tq/game/store/loot_log.hpp"

namespace tq::game {

/// A loot bag in sight as the "loot" list shows it.
struct LootBagRow {
    std::optional<Position> position;
    std::string owner;
    std::uint64_t at = 0;
};

/// Bags (labelled by owner, "Loot bag" when it has none) then the gains not claimed as harvest, sorted
/// by time, newest first (ties keep that order), cut to `cap` rows.
void write_loot_rows(core::JsonWriter& writer, const std::vector<LootBagRow>& bags,
                     const std::deque<ItemGain>& gains, const data::Catalog& catalog, std::string_view locale,
                     std::size_t cap = 50);

/// The quantity carried per item (silver left out), in ascending item order.
std::vector<std::pair<std::int64_t, double>> carried_totals(const std::deque<LootRecord>& carried);

/// The snapshot's "harvest": {item, itemId, name, tier, enchant, actions, quantity} per item, in item
/// order; beyond `cap` items, those of the largest quantities.
void write_harvest_rows(core::JsonWriter& writer, const std::map<std::int64_t, HarvestByItem>& harvest,
                        const data::Catalog& catalog, std::string_view locale, std::size_t cap = SIZE_MAX);

}  // namespace tq::game
