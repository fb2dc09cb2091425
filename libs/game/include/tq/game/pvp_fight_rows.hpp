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
/// Spells, heal spells and consumables listed per participant, the largest first.
inline constexpr std::size_t max_participant_spells = 3;
/// Items won and lost listed per fight, the newest first; "itemTotals" beside them counts them all.
inline constexpr std::size_t max_fight_items = 20;

/// One PvP fight as the page draws it. Once the writer has written `stop_at` bytes, no further
/// participant is listed.
void write_pvp_fight_row(core::JsonWriter& writer, const PvpFightRecord& fight, const data::Catalog& catalog,
                         std::string_view locale, std::size_t stop_at = SIZE_MAX);

/// The open fight first, then the finished ones newest first, `cap` rows in all; once the rows take
/// `max_bytes`, no further fight or participant is listed (a crowd of long names cannot make the list
/// grow past that by more than one participant).
void write_pvp_fight_rows(core::JsonWriter& writer, const std::optional<PvpFightRecord>& open,
                          const std::deque<PvpFightRecord>& finished, const data::Catalog& catalog,
                          std::string_view locale, std::size_t cap = 30, std::size_t max_bytes = SIZE_MAX);

}  // namespace tq::game
