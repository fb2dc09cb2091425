/*
 * Splits running totals into shares per zone by taking differences: on a zone change the totals at
 * entry are subtracted from the totals now, and the result goes to the zone just left. The tracker
 * holds one open interval (zone_, entered_at_, baseline_) beside the closed entries_. A switch
 * closes that interval and opens the next, while a view adds it to a copy and leaves the state
 * alone. Times must share one scale, because durations are plain differences.
 */
#include "tq/game/store/zone_counter_tracker.hpp"

#include <algorithm>
#include <utility>

#include "tq/game/saturating.hpp"

namespace tq::game {

namespace {

// Kills and deaths are compared with > because add_interval drops a decrease in them, so a fall
// alone leaves nothing to book. The other counters use !=, as their falls are booked too.
bool moved(const CounterTotals& now, const CounterTotals& base) {
    return now.fame != base.fame || now.fame_credits != base.fame_credits ||
           now.gather_fame != base.gather_fame || now.silver != base.silver ||
           now.damage_done != base.damage_done || now.kills > base.kills || now.deaths > base.deaths;
}

// Adds the interval from `entered_at` with `base` to `now` with `totals`; a total that went down lowers
// a f64 counter, while kills and deaths never go below what they were.
void add_interval(ZoneCounterEntry& entry, const CounterTotals& totals, const CounterTotals& base,
                  std::uint64_t entered_at, std::uint64_t now) {
    CounterTotals& c = entry.counters;
    c.fame += totals.fame - base.fame;
    c.fame_credits += totals.fame_credits - base.fame_credits;
    c.gather_fame += totals.gather_fame - base.gather_fame;
    c.silver += totals.silver - base.silver;
    c.damage_done += totals.damage_done - base.damage_done;
    c.kills = sat_add(c.kills, totals.kills > base.kills ? totals.kills - base.kills : 0);
    c.deaths = sat_add(c.deaths, totals.deaths > base.deaths ? totals.deaths - base.deaths : 0);
    entry.duration = sat_add(entry.duration, now > entered_at ? now - entered_at : 0);
}

}  // namespace

void ZoneCounterTracker::zone_counter_switch(std::string_view zone, std::uint64_t now,
                                             const CounterTotals& totals) {
    // All three fields move on before the early returns, so the new zone starts from these totals
    // even when the old interval is dropped.
    const std::string left = std::exchange(zone_, std::string(zone));
    const std::uint64_t left_entered_at = std::exchange(entered_at_, now);
    const CounterTotals left_baseline = std::exchange(baseline_, totals);
    if (!moved(totals, left_baseline) && now <= left_entered_at) return;
    auto entry =
        std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.zone == left; });
    if (entry == entries_.end()) {
        if (entries_.size() >= max_entries) return;  // beyond 200 zones the interval is lost
        entry = entries_.insert(entries_.end(), ZoneCounterEntry{left, {}, 0});
    }
    add_interval(*entry, totals, left_baseline, left_entered_at, now);
}

std::vector<ZoneCounterEntry> ZoneCounterTracker::zone_counter_view(std::uint64_t now,
                                                                    const CounterTotals& totals) const {
    std::vector<ZoneCounterEntry> view = entries_;
    auto entry = std::find_if(view.begin(), view.end(), [&](const auto& e) { return e.zone == zone_; });
    if (entry == view.end()) {
        // With a full list and no entry for the open zone, the closed entries are returned without
        // the open interval.
        if (view.size() >= max_entries) return view;
        entry = view.insert(view.end(), ZoneCounterEntry{zone_, {}, 0});
    }
    add_interval(*entry, totals, baseline_, entered_at_, now);
    return view;
}

}  // namespace tq::game
