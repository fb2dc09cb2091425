/*
 * Builds the activity summary from the game state without changing it. build_activity_summary
 * first folds the carried-over totals with the current ones, including a fight still open, then
 * fills the plain fields, the zone rows and the activity rows. One set of session totals feeds
 * both the zone and the activity counters, so the two breakdowns refer to the same moment.
 * Whatever is still running is added to copies, not to the stores.
 */
#include "tq/game/summary.hpp"

#include <array>

#include "tq/game/saturating.hpp"
#include "tq/game/zone_kind.hpp"

namespace tq::game {
namespace {

constexpr std::size_t max_top_spells = 5;
// The position is the activity index into the store's arrays, and the text is compared with the
// result of journal_activity, so both order and spelling matter.
constexpr std::array<std::string_view, 4> activity_names = {"gathering", "pve", "dungeons", "pvp"};

// The values are given by position, so their order must follow the fields of CounterTotals; a swap
// between two numeric fields could go unnoticed.
CounterTotals counters_of(const ActivityTally& t) {
    return CounterTotals{t.fame, t.fame_credits, t.gather_fame, t.silver, t.kills, t.deaths, t.damage_done};
}

/// The unique item name, else "#" and the index.
std::string short_item_key(const data::Catalog& catalog, std::int64_t index) {
    if (const data::ItemInfo* item = catalog.item(index)) return item->id;
    return "#" + std::to_string(index);
}

/// The open fight and the open PvP fight (when the own character is in it) as spans ending now.
std::vector<CombatSpan> open_spans(const GameState& state) {
    std::vector<CombatSpan> spans;
    if (const auto& fight = state.fights.current())
        spans.push_back(CombatSpan{fight->started_at, fight->last_at, CombatSpan::fight, fight->instanced});
    if (const auto& pvp = state.pvp.current()) {
        if (const PvpParticipant* me = pvp->me()) {
            // Uses the own character's first and last times, not those of the whole fight. A fight
            // without a zone counts as not instanced.
            spans.push_back(CombatSpan{me->first_at, me->last_at,
                                       pvp->duel ? CombatSpan::duel : CombatSpan::pvp_fight,
                                       pvp->zone && is_instanced_zone(*pvp->zone)});
        }
    }
    return spans;
}

std::vector<ActivityCounters> activity_rows(const GameState& state, const ActivityTally& totals) {
    // On a copy: the summary must leave the store as it is.
    ActivityStore store = state.activity_store;
    // The open spans go in before the tallies, combat times and duel time are read, so that those
    // reads take them into account.
    for (const CombatSpan& span : open_spans(state))
        store.record_span(span);
    const std::array<ActivityTally, 4> tallies = store.tallies_at(totals);

    std::array<ActivityCounters, 4> rows;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        rows[k].activity = std::string(activity_names[k]);
        rows[k].duration_s = static_cast<double>(store.duration_ms()[k]) / 1000.0;
        // The gathering row reports 0 combat time whatever the store holds, and duel time appears
        // on the pvp row alone.
        rows[k].combat_s =
            k == activity::gathering ? 0.0 : static_cast<double>(store.combat_ms()[k]) / 1000.0;
        rows[k].duel_s = k == activity::pvp ? static_cast<double>(store.duel_ms()) / 1000.0 : 0.0;
        rows[k].tally = counters_of(tallies[k]);
    }
    const data::Catalog& catalog = state.catalog();
    for (const auto& [key, count] : store.full_journals()) {
        const data::ItemInfo* item = catalog.item(key.first);
        // A journal is left out when the catalog does not know its item or when journal_activity
        // gives no activity for it.
        if (!item) continue;
        const auto kind = journal_activity(item->id, key.second);
        if (!kind) continue;
        for (auto& row : rows) {
            if (row.activity != *kind) continue;
            auto& journals = row.journals[item->id];
            // Keys that differ only in their second part can end in the same row and item, so
            // counts are added instead of assigned.
            journals = sat_add(journals, count);
        }
    }
    std::vector<ActivityCounters> out;
    for (auto& row : rows) {
        if (activity_row_shows(row)) out.push_back(std::move(row));
    }
    return out;
}

}  // namespace

ActivitySummary build_activity_summary(const GameState& state) {
    const data::Catalog& catalog = state.catalog();
    // This is active time in milliseconds, not a clock time. The zone rows below measure their
    // open interval against it, so their entry times must be on the same scale.
    const std::uint64_t now = state.active_duration();

    CarryOverTotals current;
    current.fights = state.fights.totals();
    // Adds the open fight to the local totals, so that the summary counts it before it is closed.
    if (state.fights.current()) add_fight(current.fights, *state.fights.current());
    for (const auto& [item, entry] : state.items.harvest_by_item())
        current.harvested[item] = entry.quantity;
    current.loot_bags_seen = state.deaths.loot_bags_seen();
    const CarryOverTotals merged = fold_reset_totals(state.carry_over, current);
    const ActivityTally totals = state.session_totals();

    ActivitySummary s;
    for (const auto& [item, quantity] : merged.harvested) {
        auto& sum = s.harvest[short_item_key(catalog, item)];
        // Two indexes can share one item id, so quantities are added. An index of 57 that the
        // catalog lacks appears as "#57".
        sum = sat_add(sum, quantity);
    }
    if (state.own) s.player = state.own->name;
    s.zones = state.visited_zones.zones();
    s.started_at = state.first_at();
    s.ended_at = state.last_at();
    // Without a first time, the duration and the hourly rate keep their default values.
    if (state.first_at()) {
        s.duration_s = static_cast<double>(now) / 1000.0;
        s.fame_per_hour = per_hour(state.stats.fame_gained, now);
    }
    s.fame = state.stats.fame_gained;
    s.gather_fame = state.stats.gather_fame;
    s.fame_credits = state.stats.fame_credits_gained;
    s.silver = state.stats.silver_gained;
    s.fights = merged.fights.fights;
    s.kills = merged.fights.kills;
    s.deaths = merged.fights.deaths;
    s.damage_done = merged.fights.damage;
    s.best_dps = merged.fights.best_dps;
    s.spells = spell_amount_rows(catalog, merged.fights.spell_damage);
    // Takes the leading rows as spell_amount_rows ordered them. The minimum keeps the end in
    // range: 3 spells give 3 rows, 8 give 5.
    s.top_spells.assign(s.spells.begin(), s.spells.begin() + static_cast<std::ptrdiff_t>(
                                                                 std::min(s.spells.size(), max_top_spells)));
    s.loot_bags_seen = merged.loot_bags_seen;
    s.market_quotes = state.stats.market_quotes;
    s.market_mails = state.stats.market_mails;

    const StandingStats& standing = state.standing;
    const std::optional<std::string_view> standing_zone =
        standing.zone() ? std::optional<std::string_view>(*standing.zone()) : std::nullopt;
    s.conqueror_by_zone = zone_name_merge(
        zone_conqueror_rows(standing.zones(), standing_zone, standing.entered_at(), now), catalog);
    // The last argument selects between the two standings: false for this list, true for the
    // smugglers list below.
    s.standing_by_zone = zone_name_merge(
        zone_standing_rows(standing.zones(), standing_zone, standing.entered_at(), now, false), catalog);
    s.smugglers_standing_by_zone = zone_name_merge(
        zone_standing_rows(standing.zones(), standing_zone, standing.entered_at(), now, true), catalog);
    for (const auto& [faction, value] : standing.other_standing())
        s.other_standing[std::to_string(faction)] = value;
    s.might = standing.might();
    s.favor = standing.favor();
    s.rewards_favor = standing.rewards_favor();
    s.standing = standing.standing();
    s.smugglers_standing = standing.smugglers_standing();
    // The view includes the interval still open in the current zone. Names are merged last, since
    // the tracker matches its entries on the zone text it was given.
    s.counters_by_zone = zone_name_merge(
        zone_counter_rows(state.zone_counters.zone_counter_view(now, counters_of(totals))), catalog);
    s.counters_by_activity = activity_rows(state, totals);
    return s;
}

}  // namespace tq::game
