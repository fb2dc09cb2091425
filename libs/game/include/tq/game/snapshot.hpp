#pragma once
// The game state's complete view for the page, written as one JSON object whose keys come in a fixed
// order. Writing it reads the state only; every list in it is cut to its bound, so that its size stays
// bounded however long the session runs. Beside each meter, and beside the harvest totals, a small record
// gives the figures over every row the store holds, so that shares and team totals stay exact when the
// list is cut:
//
//   "damageMeterTotals"     {"damage", "healing", "sources"}: sums over every meter row, and their number
//   "openWorldMeterTotals"  the same for "openWorldMeter"; null while it is null
//   "harvestTotalsSum"      {"actions", "quantity", "rows"}: sums over every harvest total, and their number

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/game/game_state.hpp"
#include "tq/game/rows/snapshot_records.hpp"

namespace tq::game {

/// The lists the snapshot cuts. Together they keep a snapshot within 512 KB however full the stores are
/// and however long their texts; the page keeps what it needs of the rows that leave a cut.
inline constexpr std::size_t snapshot_fights = 20;
inline constexpr std::size_t snapshot_chat_lines = 30;
inline constexpr std::size_t snapshot_loot_log_rows = 50;
inline constexpr std::size_t snapshot_pvp_fights = 10;
inline constexpr std::size_t snapshot_meter_rows = 200;
/// Bytes a meter's rows may take, and those of the PvP fights: a crowd of names at their byte bound
/// lists fewer rows (the totals still count every row).
inline constexpr std::size_t snapshot_meter_bytes = 90 * 1024;
inline constexpr std::size_t snapshot_pvp_bytes = 70 * 1024;
/// Spells and consumables listed per meter row.
inline constexpr std::size_t snapshot_row_spells = 5;
inline constexpr std::size_t snapshot_harvest_totals = 60;
inline constexpr std::size_t snapshot_harvest_items = 100;
inline constexpr std::size_t snapshot_harvest_log_rows = 20;
/// The newest deaths, and per death its largest lost harvest and its lost pickups; a death that lost more
/// pickups than that gives null for them (the pickups of its carrying window in the loot log).
inline constexpr std::size_t snapshot_deaths = 10;
inline constexpr std::size_t snapshot_death_rows = 10;
inline constexpr std::size_t snapshot_market_mails = 10;
inline constexpr std::size_t snapshot_market_trades = 10;
inline constexpr std::size_t snapshot_farm_sites = 5;
inline constexpr std::size_t snapshot_crafts = 30;
inline constexpr std::size_t snapshot_carried_items = 100;
inline constexpr std::size_t snapshot_loot_rows = 50;
/// Bytes each other list may take: a list whose rows carry texts that JSON writes longer (escaped quotes,
/// control characters) lists fewer rows; a farm site keeps fewer of its newest plots. With every list at
/// its share and the meters and PvP fights at theirs, a snapshot stays within `snapshot_max_bytes`.
inline constexpr std::size_t snapshot_fights_bytes = 10 * 1024;
inline constexpr std::size_t snapshot_harvest_bytes = 10 * 1024;
inline constexpr std::size_t snapshot_loot_bytes = 16 * 1024;
inline constexpr std::size_t snapshot_market_bytes = 20 * 1024;
inline constexpr std::size_t snapshot_chat_bytes = 20 * 1024;
inline constexpr std::size_t snapshot_deaths_bytes = 20 * 1024;
inline constexpr std::size_t snapshot_loot_log_bytes = 24 * 1024;
inline constexpr std::size_t snapshot_harvest_log_bytes = 12 * 1024;
inline constexpr std::size_t snapshot_harvest_totals_bytes = 34 * 1024;
inline constexpr std::size_t snapshot_market_mails_bytes = 14 * 1024;
inline constexpr std::size_t snapshot_market_trades_bytes = 14 * 1024;
inline constexpr std::size_t snapshot_farm_bytes = 36 * 1024;
inline constexpr std::size_t snapshot_crafts_bytes = 12 * 1024;
inline constexpr std::size_t snapshot_max_bytes = 512 * 1024;
/// The farm sites may also take what the lists before them left unused of `snapshot_max_bytes`, less this
/// much for what follows them (the crafts and the small records at the end).
inline constexpr std::size_t snapshot_after_farm_bytes = snapshot_crafts_bytes + 24 * 1024;

/// Sums over rows of a meter.
struct MeterSums {
    double damage = 0;
    double healing = 0;
    std::uint64_t sources = 0;
    void add(const MeterCandidate& row);
    void add(const FoldedSums& folded);
};

/// Sums over every row of a meter, whatever the snapshot carries of it: all rows, and the rows of the own
/// character with those of its guild or alliance (absent when the own character has none).
struct MeterTotals {
    MeterSums all;
    std::optional<MeterSums> guild;
    std::optional<MeterSums> alliance;
};

/// Whose rows a meter cut keeps first.
struct MeterOwner {
    std::optional<std::string_view> name;
    std::optional<std::string_view> guild;
    std::optional<std::string_view> alliance;
    std::vector<std::string> party;
};

struct MeterCut {
    /// Positions in the candidates, in the order the snapshot lists them.
    std::vector<std::size_t> kept;
    MeterTotals totals;
};

/// The rows a snapshot carries of a meter: the own character, then the party members (names compared
/// ignoring ASCII case), then the others, each group by damage (equal damage in the candidates' order), at
/// most `limit` rows; the totals count every row, the meter's `folded` rows too. Only the kept rows are
/// ordered.
MeterCut cut_meter_rows(const std::vector<MeterCandidate>& rows, const MeterOwner& owner,
                        std::size_t limit = snapshot_meter_rows, const FoldedRows* folded = nullptr);

/// The decoder record of the state's own decoder and message counters.
DecoderStats state_decoder_stats(const GameState& state);

/// Writes the snapshot with `decoder` as its "decoder" record.
void write_snapshot(core::JsonWriter& writer, const GameState& state, const DecoderStats& decoder);

/// The snapshot of the state, compact, with the state's own decoder record.
std::string take_snapshot(const GameState& state);

}  // namespace tq::game
