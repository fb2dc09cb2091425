#pragma once
// The game state's complete view for the page, written as one JSON object whose 27 keys come in a fixed
// order. Writing it reads the state only; every list in it is cut to its bound.

#include <string>

#include "tq/core/json_writer.hpp"
#include "tq/game/game_state.hpp"
#include "tq/game/store/snapshot_records.hpp"

namespace tq::game {

/// The lists the snapshot cuts.
inline constexpr std::size_t snapshot_fights = 20;
inline constexpr std::size_t snapshot_chat_lines = 30;
inline constexpr std::size_t snapshot_loot_log_rows = 500;
inline constexpr std::size_t snapshot_pvp_fights = 30;

/// The decoder record of the state's own decoder and message counters.
DecoderStats state_decoder_stats(const GameState& state);

/// Writes the snapshot with `decoder` as its "decoder" record.
void write_snapshot(core::JsonWriter& writer, const GameState& state, const DecoderStats& decoder);

/// The snapshot of the state, compact, with the state's own decoder record.
std::string take_snapshot(const GameState& state);

}  // namespace tq::game
