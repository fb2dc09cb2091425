/*
 * Provides the rules for activity figures (whether a counter row has anything to show, which
 * activity a journal item belongs to, a rate per hour) and writes a finished summary as one JSON
 * object. The writer computes nothing itself: rates and totals must already be in the
 * ActivitySummary it gets. The file text comes from the same writer in pretty style, so a change
 * of fields there changes the file too.
 */
#include "tq/game/rows/activity_summary.hpp"

#include "tq/game/rows/item_rows.hpp"

namespace tq::game {

// One figure is enough. Times must be positive, while tallies need only differ from zero, so a
// negative one would count as well.
bool activity_row_shows(const ActivityCounters& r) {
    const CounterTotals& t = r.tally;
    return r.duration_s > 0 || r.combat_s > 0 || r.duel_s > 0 || t.fame != 0 || t.fame_credits != 0 ||
           t.silver != 0 || t.damage_done != 0 || t.kills != 0 || t.deaths != 0 || !r.journals.empty();
}

// Takes the kind between the marker and the ending: T4_JOURNAL_ORE_FULL has start 11 and end 14,
// so ORE, which is gathering. Only HUNTER depends on `instanced`; an unlisted kind gives nullopt.
std::optional<std::string_view> journal_activity(std::string_view name, bool instanced) {
    const auto marker = name.find("_JOURNAL_");
    if (marker == std::string_view::npos || !name.ends_with("_FULL")) return std::nullopt;
    const std::size_t start = marker + 9;
    const std::size_t end = name.size() - 5;
    // Marker and ending can share an underscore: T4_JOURNAL_FULL has start 11 but end 10, and the
    // unsigned end - start would wrap.
    if (end < start) return std::nullopt;
    const std::string_view kind = name.substr(start, end - start);
    if (kind == "ORE" || kind == "WOOD" || kind == "HIDE" || kind == "FIBER" || kind == "STONE" ||
        kind == "FISHING") {
        return "gathering";
    }
    if (kind == "HUNTER") return instanced ? std::string_view("dungeons") : std::string_view("pve");
    return std::nullopt;
}

// Under a minute there is no rate, since a short span inflates it: 500 in 6 s would read as 300000
// per hour. Over 30 minutes, 500 gives 1000.
std::optional<double> per_hour(double figure, std::uint64_t active_ms) {
    if (active_ms < 60000) return std::nullopt;
    return figure / (static_cast<double>(active_ms) / 3600000.0);
}

// Several chains end in key(), and the next call supplies that key's value, so these statements
// cannot be reordered on their own.
void write_activity_summary(core::JsonWriter& w, const ActivitySummary& s) {
    w.begin_object().field("version", ActivitySummary::version).key("player");
    write_optional_text(w, s.player);
    w.key("zones").begin_array();
    for (const auto& zone : s.zones)
        w.string(zone);
    w.end_array().key("startedAt");
    write_optional_number(w, s.started_at);
    w.field("endedAt", s.ended_at).field("durationS", s.duration_s).field("fame", s.fame).key("famePerHour");
    write_optional_number(w, s.fame_per_hour);
    w.field("gatherFame", s.gather_fame).field("fameCredits", s.fame_credits).field("silver", s.silver);
    w.field("fights", s.fights).field("kills", s.kills).field("deaths", s.deaths);
    w.field("damageDone", s.damage_done).field("bestDps", s.best_dps);
    w.key("topSpells");
    write_spell_rows(w, s.top_spells);
    w.key("spells");
    write_spell_rows(w, s.spells);
    w.key("harvest").begin_object();
    for (const auto& [item, quantity] : s.harvest)
        w.field(item, quantity);
    w.end_object();
    w.field("lootBagsSeen", s.loot_bags_seen).field("marketQuotes", s.market_quotes);
    w.field("marketMails", s.market_mails).field("might", s.might).field("favor", s.favor);
    w.field("rewardsFavor", s.rewards_favor).key("conquerorByZone");
    write_zone_rows(w, s.conqueror_by_zone);
    w.field("standing", s.standing).key("standingByZone");
    write_zone_rows(w, s.standing_by_zone);
    w.field("smugglersStanding", s.smugglers_standing).key("smugglersStandingByZone");
    write_zone_rows(w, s.smugglers_standing_by_zone);
    // Left out altogether when empty, unlike harvest, which is then an empty object; readers must
    // treat this key as optional.
    if (!s.other_standing.empty()) {
        w.key("otherStanding").begin_object();
        for (const auto& [faction, value] : s.other_standing)
            w.field(faction, value);
        w.end_object();
    }
    w.key("countersByZone");
    write_zone_rows(w, s.counters_by_zone);
    w.key("countersByActivity").begin_array();
    for (const auto& r : s.counters_by_activity) {
        w.begin_object()
            .field("activity", r.activity)
            .field("durationS", r.duration_s)
            .field("combatS", r.combat_s);
        w.field("duelS", r.duel_s);
        write_counter_fields(w, r.tally);
        w.key("journals").begin_object();
        for (const auto& [item, count] : r.journals)
            w.field(item, count);
        w.end_object().end_object();
    }
    w.end_array().end_object();
}

std::string activity_summary_file_text(const ActivitySummary& summary) {
    std::string out;
    core::JsonWriter w(out, core::JsonWriter::Style::pretty);
    write_activity_summary(w, summary);
    return out;
}

}  // namespace tq::game
