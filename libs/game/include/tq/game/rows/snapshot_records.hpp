#pragma once
// The records the snapshot assembles itself: the decoder's counters, the session figures, the
// festivities last seen and the most frequent message names; plus the active time they are based on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/game/game_event.hpp"
#include "tq/game/session_controls.hpp"

namespace tq::game {

struct DecoderStats {
    std::uint64_t packets = 0;
    std::uint64_t encrypted = 0;
    std::uint64_t encrypted_responses = 0;
    std::uint64_t errors = 0;
    std::uint64_t messages = 0;
    std::uint64_t unnamed = 0;
    std::uint64_t events = 0;
    std::optional<std::string> last_error;
};
void write_decoder_stats(core::JsonWriter& writer, const DecoderStats& stats);

/// The session's clock as the engine keeps it.
struct SessionClock {
    std::optional<std::uint64_t> first_at;
    std::uint64_t last_at = 0;
    bool paused = false;
    std::uint64_t paused_since = 0;
    std::uint64_t paused_total = 0;
};
/// Milliseconds of session time minus the time paused, a running pause included; 0 before the first
/// event. Every step saturates.
std::uint64_t active_duration(const SessionClock& clock);

/// The dominant mob tier of a zone from the count of mobs seen per mob type: the tier with the largest
/// count, the higher tier on equal counts; nothing when no counted mob has a known tier.
std::optional<std::uint8_t> zone_tier(const std::unordered_map<std::int64_t, std::uint64_t>& mob_counts,
                                      const data::Catalog& catalog);

/// The session's running figures as they stood when the current zone was entered, so that what a visit
/// gains is measured from its entry even when the first snapshot in the zone comes later.
struct ZoneEntryFigures {
    double fame_gained = 0;
    double fame_credits = 0;
    double silver_gained = 0;
    double infamy_gained = 0;
    double might = 0;
    double favor = 0;
    double standing = 0;
    double smugglers_standing = 0;
};

struct SessionStatsRecord {
    std::optional<std::string> player;
    std::optional<std::string> zone;
    std::optional<std::uint64_t> zone_entered_at;
    std::optional<ZoneEntryFigures> zone_entry;
    SessionClock clock;
    ScopeResetTimes scope_reset_at;
    double fame_gained = 0;
    double gather_fame = 0;
    std::optional<double> fame_total;
    double silver_gained = 0;
    double infamy_gained = 0;
    std::uint64_t players_seen = 0;
    std::optional<std::string> guild;
    std::optional<std::string> alliance;
    double fame_credits = 0;
    std::optional<double> fame_credits_total;
    double might = 0;
    double favor = 0;
    double rewards_favor = 0;
    double standing = 0;
    double smugglers_standing = 0;
    std::optional<std::uint8_t> zone_tier;
    bool arena = false;
    std::optional<std::uint64_t> carried_since;
    /// (item index, quantity) in ascending item order.
    std::vector<std::pair<std::int64_t, double>> carried;
};
/// The snapshot's "session": rates appear once a minute of active time has passed.
void write_session_stats(core::JsonWriter& writer, const SessionStatsRecord& stats,
                         const data::Catalog& catalog);

/// The snapshot's "festivities": {at, events}, or null when none were seen.
void write_festivities(core::JsonWriter& writer, const std::optional<Festivities>& festivities);

/// The snapshot's "topMessages": [name, count] pairs, largest count first, equal counts by name, cut
/// to `cap`.
void write_top_messages(core::JsonWriter& writer,
                        const std::unordered_map<std::string, std::uint64_t>& counts, std::size_t cap = 30);
/// The same from (name, count) rows in any order.
void write_top_message_rows(core::JsonWriter& writer,
                            std::vector<std::pair<std::string_view, std::uint64_t>> rows,
                            std::size_t cap = 30);

}  // namespace tq::game
