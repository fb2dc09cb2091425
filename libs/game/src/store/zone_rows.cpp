/*
 * Turns figures per zone into rows for output: tracker entries become rows in seconds, rows whose
 * zones resolve to one map name are summed, and the result is written as JSON arrays. Counter data
 * passes through zone_counter_view, zone_counter_rows, zone_name_merge and write_zone_rows in that
 * order; conqueror and standing rows join at the merge. The tracker methods keep one open interval
 * beside the closed entries and book it to the zone that was left.
 */
#include "tq/game/store/zone_rows.hpp"

#include <algorithm>
#include <utility>

namespace tq::game {

namespace {

bool moved(const CounterTotals& now, const CounterTotals& base) {
    return now.fame != base.fame || now.fame_credits != base.fame_credits ||
           now.gather_fame != base.gather_fame || now.silver != base.silver ||
           now.damage_done != base.damage_done || now.kills > base.kills || now.deaths > base.deaths;
}

// Adds the interval from `entered_at` with `base` to `now` with `totals`; a total that went down lowers
// a f64 counter, while kills and deaths never go below what they were.
void add_interval(ZoneCounterEntry& entry, const CounterTotals& totals, const CounterTotals& base,
                  std::uint64_t entered_at, std::uint64_t now) {
    // With a baseline of 5 kills and a total of 3, kills gain 0, while silver going from 100 to 70
    // adds -30.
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

// Sums two finished shares, so unlike add_interval it subtracts no baseline.
void add_totals(CounterTotals& into, const CounterTotals& from) {
    into.fame += from.fame;
    into.fame_credits += from.fame_credits;
    into.gather_fame += from.gather_fame;
    into.silver += from.silver;
    into.kills = sat_add(into.kills, from.kills);
    into.deaths = sat_add(into.deaths, from.deaths);
    into.damage_done += from.damage_done;
}

// The add_row overloads let merge_by_name handle each row type. They leave zone alone, because
// both rows already carry the same one when they are called.
void add_row(ZoneConqueror& into, const ZoneConqueror& from) {
    into.might += from.might;
    into.favor += from.favor;
    into.duration_s += from.duration_s;
}
void add_row(ZoneStanding& into, const ZoneStanding& from) {
    into.standing += from.standing;
    into.duration_s += from.duration_s;
}
void add_row(ZoneCounters& into, const ZoneCounters& from) {
    into.duration_s += from.duration_s;
    add_totals(into.counters, from.counters);
}

// Takes the rows by value so that they can be renamed and moved out. Each row is searched for
// among those already merged, so the first row of a name fixes its place in the output. Two ids
// that resolve to one name, with 60 s and 30 s, give one row of 90 s.
template <typename Row>
std::vector<Row> merge_by_name(std::vector<Row> rows, const data::Catalog& catalog) {
    std::vector<Row> merged;
    for (Row& row : rows) {
        // The rename comes before the search because rows are matched on their final names. A zone
        // the catalog does not know keeps its text.
        if (const data::MapInfo* map = catalog.map_info(row.zone)) row.zone = map->name;
        auto same =
            std::find_if(merged.begin(), merged.end(), [&](const Row& m) { return m.zone == row.zone; });
        if (same != merged.end()) {
            add_row(*same, row);
        } else {
            merged.push_back(std::move(row));
        }
    }
    return merged;
}

}  // namespace

void ZoneCounterTracker::zone_counter_switch(std::string_view zone, std::uint64_t now,
                                             const CounterTotals& totals) {
    // The old values come out as the new ones go in, so the code below works on the zone that was
    // left and the next interval starts at these totals.
    const std::string left = std::exchange(zone_, std::string(zone));
    const std::uint64_t left_entered_at = std::exchange(entered_at_, now);
    const CounterTotals left_baseline = std::exchange(baseline_, totals);
    // Either a changed counter or elapsed time is enough to book the interval; a switch with
    // neither creates no entry.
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
    // The open interval goes into this copy; adding it to entries_ would count it a second time at
    // the next switch.
    std::vector<ZoneCounterEntry> view = entries_;
    auto entry = std::find_if(view.begin(), view.end(), [&](const auto& e) { return e.zone == zone_; });
    if (entry == view.end()) {
        if (view.size() >= max_entries) return view;
        // This entry can stay all zero when nothing has happened in the zone yet;
        // zone_counter_rows leaves such entries out.
        entry = view.insert(view.end(), ZoneCounterEntry{zone_, {}, 0});
    }
    add_interval(*entry, totals, baseline_, entered_at_, now);
    return view;
}

std::vector<ZoneCounters> zone_counter_rows(const std::vector<ZoneCounterEntry>& entries) {
    std::vector<ZoneCounters> rows;
    for (const auto& e : entries) {
        const CounterTotals& c = e.counters;
        // A counter that is not a number counts as not 0.
        const bool empty = e.duration == 0 && c.kills == 0 && c.deaths == 0 && c.damage_done == 0 &&
                           c.fame == 0 && c.fame_credits == 0 && c.gather_fame == 0 && c.silver == 0;
        if (empty) continue;
        // Durations are kept in milliseconds and shown in seconds, so 1500 becomes 1.5.
        rows.push_back(ZoneCounters{e.zone, static_cast<double>(e.duration) / 1000.0, c});
    }
    return rows;
}

std::vector<ZoneConqueror> zone_name_merge(std::vector<ZoneConqueror> rows, const data::Catalog& catalog) {
    return merge_by_name(std::move(rows), catalog);
}
std::vector<ZoneStanding> zone_name_merge(std::vector<ZoneStanding> rows, const data::Catalog& catalog) {
    return merge_by_name(std::move(rows), catalog);
}
std::vector<ZoneCounters> zone_name_merge(std::vector<ZoneCounters> rows, const data::Catalog& catalog) {
    return merge_by_name(std::move(rows), catalog);
}

// Rows are written in the order given, and an empty list still gives an array.
void write_zone_rows(core::JsonWriter& w, const std::vector<ZoneConqueror>& rows) {
    w.begin_array();
    for (const auto& r : rows) {
        w.begin_object().field("zone", r.zone).field("might", r.might).field("favor", r.favor);
        w.field("durationS", r.duration_s).end_object();
    }
    w.end_array();
}

void write_zone_rows(core::JsonWriter& w, const std::vector<ZoneStanding>& rows) {
    w.begin_array();
    for (const auto& r : rows) {
        w.begin_object()
            .field("zone", r.zone)
            .field("standing", r.standing)
            .field("durationS", r.duration_s)
            .end_object();
    }
    w.end_array();
}

// Writes into the object the caller has open and neither begins nor ends one, so the counters sit
// beside zone and durationS instead of in a nested object.
void write_counter_fields(core::JsonWriter& w, const CounterTotals& c) {
    w.field("fame", c.fame).field("fameCredits", c.fame_credits).field("gatherFame", c.gather_fame);
    w.field("silver", c.silver)
        .field("kills", c.kills)
        .field("deaths", c.deaths)
        .field("damageDone", c.damage_done);
}

void write_zone_rows(core::JsonWriter& w, const std::vector<ZoneCounters>& rows) {
    w.begin_array();
    for (const auto& r : rows) {
        w.begin_object().field("zone", r.zone).field("durationS", r.duration_s);
        write_counter_fields(w, r.counters);
        w.end_object();
    }
    w.end_array();
}

}  // namespace tq::game
