/*
 * Derives session figures and writes them, with decoder counters, festivities and message counts,
 * as JSON. The session record arrives already collected; what is still worked out here is the
 * active time, the hourly rates and the zone's name. Active time excludes pauses and is the base
 * of the rates, so a pause does not lower them. Missing values are written as null, which keeps
 * the set of keys the same from one snapshot to the next.
 */
#include "tq/game/rows/snapshot_records.hpp"

#include <algorithm>
#include <map>

#include "tq/game/rows/activity_summary.hpp"
#include "tq/game/rows/item_rows.hpp"
#include "tq/game/saturating.hpp"

namespace tq::game {

void write_decoder_stats(core::JsonWriter& w, const DecoderStats& s) {
    w.begin_object().field("packets", s.packets).field("encrypted", s.encrypted);
    w.field("encryptedResponses", s.encrypted_responses)
        .field("errors", s.errors)
        .field("messages", s.messages);
    w.field("unnamed", s.unnamed).field("events", s.events).key("lastError");
    write_optional_text(w, s.last_error);
    w.end_object();
}

// Time from the first to the last event less the pauses, in milliseconds. With first 1000, last
// 10000, 2000 of finished pauses and a pause running since 7000, the idle mark is 1000 + 2000 +
// 3000 = 6000 and the result 4000. The saturating steps give 0 instead of wrapping when the pauses
// exceed the span.
std::uint64_t active_duration(const SessionClock& c) {
    if (!c.first_at) return 0;
    const std::uint64_t first = *c.first_at;
    // A pause that began before the first event counts from that event on, since earlier time is
    // not in the span at all.
    const std::uint64_t running = c.paused ? sat_sub(c.last_at, std::max(c.paused_since, first)) : 0;
    const std::uint64_t idle = sat_add(sat_add(first, c.paused_total), running);
    return sat_sub(c.last_at, idle);
}

// Picks the tier with the highest summed mob count. Mobs that the catalog does not know or that
// have no tier do not vote, and with no votes there is no tier.
std::optional<std::uint8_t> zone_tier(const std::unordered_map<std::int64_t, std::uint64_t>& mob_counts,
                                      const data::Catalog& catalog) {
    std::map<std::uint8_t, std::uint64_t> by_tier;
    for (const auto& [type, count] : mob_counts) {
        const data::MobInfo* mob = catalog.mob_by_type(type);
        if (mob && mob->tier) by_tier[*mob->tier] = sat_add(by_tier[*mob->tier], count);
    }
    std::optional<std::pair<std::uint64_t, std::uint8_t>> best;
    for (const auto& [tier, total] : by_tier) {
        // The pair compares totals first and tiers second, so a tie goes to the higher tier: 10
        // mobs of tier 4 and 10 of tier 5 give 5.
        if (!best || std::pair{total, tier} > *best) best = std::pair{total, tier};
    }
    if (!best) return std::nullopt;
    return best->second;
}

void write_session_stats(core::JsonWriter& w, const SessionStatsRecord& s, const data::Catalog& catalog) {
    const std::uint64_t active = active_duration(s.clock);
    // Before the first event there is no time to divide by, so the rate is null. The lambda writes
    // the key as well, so it must be called between complete fields.
    auto rate = [&](std::string_view key, double figure) {
        w.key(key);
        write_optional_number(w, s.clock.first_at ? per_hour(figure, active) : std::nullopt);
    };
    std::optional<std::string_view> zone_name;
    if (s.zone) {
        // A zone missing from the catalog keeps its raw value under "zone" while "zoneName"
        // becomes null.
        if (const data::MapInfo* map = catalog.map_info(*s.zone)) zone_name = map->name;
    }
    w.begin_object().key("player");
    // An empty player name is treated as unknown and written as null.
    write_optional_text(w, s.player && !s.player->empty() ? s.player : std::nullopt);
    w.key("zone");
    write_optional_text(w, s.zone);
    w.key("zoneName");
    write_optional_text(w, zone_name);
    w.key("zoneEnteredAt");
    write_optional_number(w, s.zone_entered_at);
    w.key("zoneEntry");
    if (s.zone_entry) {
        const ZoneEntryFigures& e = *s.zone_entry;
        w.begin_object().field("fameGained", e.fame_gained).field("fameCredits", e.fame_credits);
        w.field("silverGained", e.silver_gained).field("infamyGained", e.infamy_gained);
        w.field("might", e.might).field("favor", e.favor).field("standing", e.standing);
        w.field("smugglersStanding", e.smugglers_standing).end_object();
    } else {
        w.null();
    }
    w.key("startedAt");
    write_optional_number(w, s.clock.first_at);
    w.key("scopeResetAt");
    write_scope_reset_times(w, s.scope_reset_at);
    // The active time is in milliseconds and goes out in seconds, so 1500 becomes 1.5.
    w.field("lastAt", s.clock.last_at).field("durationS", static_cast<double>(active) / 1000.0);
    w.field("fameGained", s.fame_gained).field("gatherFame", s.gather_fame).key("fameTotal");
    write_optional_number(w, s.fame_total);
    rate("famePerHour", s.fame_gained);
    w.field("silverGained", s.silver_gained);
    rate("silverPerHour", s.silver_gained);
    w.field("infamyGained", s.infamy_gained).field("playersSeen", s.players_seen).key("guild");
    write_optional_text(w, s.guild);
    w.key("alliance");
    write_optional_text(w, s.alliance);
    w.field("fameCredits", s.fame_credits).key("fameCreditsTotal");
    write_optional_number(w, s.fame_credits_total);
    w.field("might", s.might);
    rate("mightPerHour", s.might);
    w.field("favor", s.favor);
    rate("favorPerHour", s.favor);
    w.field("rewardsFavor", s.rewards_favor).field("standing", s.standing);
    w.field("smugglersStanding", s.smugglers_standing);
    rate("smugglersStandingPerHour", s.smugglers_standing);
    w.key("zoneTier");
    write_optional_number(w, s.zone_tier);
    w.field("paused", s.clock.paused).field("arena", s.arena).key("carriedSince");
    write_optional_number(w, s.carried_since);
    w.key("carried");
    write_carried_rows(w, catalog, s.carried);
    w.end_object();
}

void write_festivities(core::JsonWriter& w, const std::optional<Festivities>& festivities) {
    if (!festivities) {
        w.null();
        return;
    }
    w.begin_object().field("at", festivities->at).key("events").begin_array();
    for (const Festival& festival : festivities->events) {
        w.begin_object();
        // The festival hands over its own keys and values, so the field names are decided there
        // and not here.
        festival.fields([&](std::string_view key, const auto& value) { w.field(key, value); });
        w.end_object();
    }
    w.end_array().end_object();
}

void write_top_messages(core::JsonWriter& w, const std::unordered_map<std::string, std::uint64_t>& counts,
                        std::size_t cap) {
    // The rows hold views of the map's keys instead of copies, which works because the map
    // outlives this call.
    write_top_message_rows(w, {counts.begin(), counts.end()}, cap);
}

void write_top_message_rows(core::JsonWriter& w, std::vector<std::pair<std::string_view, std::uint64_t>> rows,
                            std::size_t cap) {
    // Names break ties between equal counts. Without that, the order of equals would follow the
    // hash map's iteration and could change between runs.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    w.begin_array();
    for (std::size_t i = 0; i < rows.size() && i < cap; ++i)
        w.begin_array().string(rows[i].first).number(rows[i].second).end_array();
    w.end_array();
}

}  // namespace tq::game
