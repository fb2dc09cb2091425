/*
 * Prepares and writes per-zone lists of three kinds: might and favor, standing, and general
 * counters. Counter entries are first freed of empty zones and converted to seconds; rows of the
 * three kinds can then be merged so that zones with the same display name become one row. Merging
 * and writing are separate steps, so the caller decides whether a list shows zones as recorded or
 * by name.
 */
#include "tq/game/rows/zone_rows.hpp"

#include <algorithm>
#include <utility>

namespace tq::game {

namespace {

// Kills and deaths stop at their type's maximum instead of wrapping around; the remaining figures
// are added directly.
void add_totals(CounterTotals& into, const CounterTotals& from) {
    into.fame += from.fame;
    into.fame_credits += from.fame_credits;
    into.gather_fame += from.gather_fame;
    into.silver += from.silver;
    into.kills = sat_add(into.kills, from.kills);
    into.deaths = sat_add(into.deaths, from.deaths);
    into.damage_done += from.damage_done;
}

// One overload for each row type lets merge_by_name add rows without knowing their fields. A new
// row type, or a new figure in a row, needs its sum here, or the merge will not compile or will
// lose the figure.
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

// Takes the rows by value because it renames them and moves them into the result. The result
// follows the first appearance of each name. The search is linear for each row, which suits short
// zone lists.
template <typename Row>
std::vector<Row> merge_by_name(std::vector<Row> rows, const data::Catalog& catalog) {
    std::vector<Row> merged;
    for (Row& row : rows) {
        // The rename has to come before the search, because rows are matched on the display name.
        // If zones "A1" and "A2" both map to "Forest" and last 60 and 30 seconds, one "Forest" row
        // of 90 seconds results. A zone missing from the catalog keeps its text and can still
        // match an equal one.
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

std::vector<ZoneCounters> zone_counter_rows(const std::vector<ZoneCounterEntry>& entries) {
    std::vector<ZoneCounters> rows;
    for (const auto& e : entries) {
        const CounterTotals& c = e.counters;
        // A counter that is not a number counts as not 0.
        const bool empty = e.duration == 0 && c.kills == 0 && c.deaths == 0 && c.damage_done == 0 &&
                           c.fame == 0 && c.fame_credits == 0 && c.gather_fame == 0 && c.silver == 0;
        // A zone is dropped only when its time and its counters are all zero; a stay without any
        // gains is kept for its duration.
        if (empty) continue;
        // Durations arrive in milliseconds and are kept in seconds from here on, so 2500 becomes
        // 2.5.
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

// Writes bare fields into the object the caller has open, so the same counters can sit beside
// other keys, as in the zone rows below.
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
