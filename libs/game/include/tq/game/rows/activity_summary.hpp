#pragma once
// The summary of a capture run (version 4) as a plain record and its JSON writer. The engine fills the
// record from its stores; the snapshot writes it compactly and the session file with a two-space indent.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/game/rows/spell_rows.hpp"
#include "tq/game/rows/zone_rows.hpp"

namespace tq::game {

struct ActivityCounters {
    /// "gathering", "pve", "dungeons" or "pvp".
    std::string activity;
    double duration_s = 0;
    double combat_s = 0;
    double duel_s = 0;
    CounterTotals tally;
    /// Full journals by the journal's unique item name.
    std::map<std::string, std::uint64_t> journals;
};

/// Whether an activity row shows anything; rows that do not are left out of the summary.
bool activity_row_shows(const ActivityCounters& row);

/// The activity a full journal counts for: "gathering" for the ore, wood, hide, fiber, stone and fishing
/// journals, "dungeons" (instanced) or "pve" for the hunter's; nothing for any other item name.
std::optional<std::string_view> journal_activity(std::string_view unique_name, bool instanced);

struct ActivitySummary {
    static constexpr std::uint32_t version = 4;
    std::optional<std::string> player;
    std::vector<std::string> zones;
    std::optional<std::uint64_t> started_at;
    std::uint64_t ended_at = 0;
    double duration_s = 0;
    double fame = 0;
    std::optional<double> fame_per_hour;
    double gather_fame = 0;
    double fame_credits = 0;
    double silver = 0;
    std::uint64_t fights = 0;
    std::uint64_t kills = 0;
    std::uint64_t deaths = 0;
    double damage_done = 0;
    double best_dps = 0;
    std::vector<SpellValueRow> top_spells;
    std::vector<SpellValueRow> spells;
    /// Harvested quantities by item key, in key order.
    std::map<std::string, std::int64_t> harvest;
    std::uint64_t loot_bags_seen = 0;
    std::uint64_t market_quotes = 0;
    std::uint64_t market_mails = 0;
    double might = 0;
    double favor = 0;
    double rewards_favor = 0;
    std::vector<ZoneConqueror> conqueror_by_zone;
    double standing = 0;
    std::vector<ZoneStanding> standing_by_zone;
    double smugglers_standing = 0;
    std::vector<ZoneStanding> smugglers_standing_by_zone;
    /// Left out of the JSON when empty.
    std::map<std::string, double> other_standing;
    std::vector<ZoneCounters> counters_by_zone;
    std::vector<ActivityCounters> counters_by_activity;
};

/// Fame per hour once `active_ms` reaches a minute of active time, else nothing.
std::optional<double> per_hour(double figure, std::uint64_t active_ms);

/// Writes the summary; the writer's style decides between the compact and the indented form.
void write_activity_summary(core::JsonWriter& writer, const ActivitySummary& summary);
/// The summary file's text: two-space indented.
std::string activity_summary_file_text(const ActivitySummary& summary);

}  // namespace tq::game
