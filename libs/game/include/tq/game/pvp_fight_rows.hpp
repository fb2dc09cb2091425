#pragma once
// The snapshot's "pvpFights" rows: one PvP fight with its two sides, their figures and the loot won and
// lost in it.

#include <cstddef>
#include <optional>
#include <string_view>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/game/store/pvp_fights.hpp"

namespace tq::game {

/// Participants listed per side.
inline constexpr std::size_t max_side_rows = 100;

/// One PvP fight as the page draws it.
void write_pvp_fight_row(core::JsonWriter& writer, const PvpFightRecord& fight, const data::Catalog& catalog,
                         std::string_view locale);

/// The open fight first, then the finished ones newest first, `cap` rows in all.
void write_pvp_fight_rows(core::JsonWriter& writer, const std::optional<PvpFightRecord>& open,
                          const std::deque<PvpFightRecord>& finished, const data::Catalog& catalog,
                          std::string_view locale, std::size_t cap = 30);

}  // namespace tq::game
