/*
 * Sums might, favor and standing, overall and per zone, without counting a gain twice when it is
 * reported again. Reports can carry a running total, and one equal to the last seen marks a
 * repeat. Totals are remembered even while counting is off, so a repeat is still recognised once
 * it is on. Zone sums go to the record of the current zone, which switch_standing_zone sets.
 */
#include "tq/game/store/standing.hpp"

#include <algorithm>

#include "tq/game/saturating.hpp"

namespace tq::game {

namespace {
bool other_faction(std::int64_t faction) {
    return faction != 0 && faction != 1;
}
}  // namespace

ZoneStandingRecord* StandingStats::zone_record(std::string_view zone) {
    auto it = std::find_if(zones_.begin(), zones_.end(), [&](const auto& r) { return r.zone == zone; });
    if (it != zones_.end()) return &*it;
    // When full, known zones are still found but a new one gives null, so callers must test the
    // result.
    if (zones_.size() >= max_zones) return nullptr;
    zones_.push_back(ZoneStandingRecord{.zone = std::string(zone)});
    return &zones_.back();
}

void StandingStats::switch_standing_zone(std::string_view zone, std::uint64_t now) {
    // Time is booked to the zone being left, so a stay shows up only at the next switch: entered
    // at 1000 and left at 61000 adds 60000.
    if (zone_) {
        if (auto* record = zone_record(*zone_))
            record->duration = sat_add(record->duration, sat_sub(now, entered_at_));
    }
    zone_ = std::string(zone);
    entered_at_ = now;
}

void StandingStats::record_might_and_favor(bool counting, std::int64_t category, double might, double favor,
                                           std::optional<double> favor_total) {
    // Without a positive favor gain and a total there is nothing to recognise a repeat by, so the
    // report counts as it is. The negated test also catches a NaN.
    if (!(favor > 0) || !favor_total) {
        if (favor_total) last_favor_total_ = favor_total;
        if (!counting) return;
    } else {
        const bool repeat = last_favor_total_ && *last_favor_total_ == *favor_total;
        last_favor_total_ = favor_total;
        if (!counting || repeat) return;
    }
    // A negative category goes to the separate reward sum and leaves might and the zone record
    // untouched.
    if (category < 0) {
        rewards_favor_ += favor;
        return;
    }
    might_ += might;
    favor_ += favor;
    if (auto* record = current_record()) {
        record->might += might;
        record->favor += favor;
    }
}

void StandingStats::record_standing(bool counting, std::int64_t faction, double gained,
                                    std::optional<double> total) {
    // Limits how many factions besides 0 and 1 are tracked. Past the limit a new one is ignored
    // entirely, gain included.
    if (other_faction(faction) && !last_standing_totals_.contains(faction)) {
        const auto others = std::count_if(last_standing_totals_.begin(), last_standing_totals_.end(),
                                          [](const auto& e) { return other_faction(e.first); });
        if (static_cast<std::size_t>(others) >= max_other_factions) return;
    }
    bool count = counting;
    if (total) {
        auto it = last_standing_totals_.find(faction);
        if (it != last_standing_totals_.end()) {
            // The comparison must come before the stored total is overwritten. A gain of 50 with
            // total 1050 counts once; the same total again does not.
            count = counting && !(it->second == *total);
            it->second = *total;
        } else {
            last_standing_totals_.emplace(faction, *total);
        }
    }
    if (!count) return;
    if (faction == 0) {
        standing_ += gained;
        if (auto* record = current_record()) record->standing += gained;
    } else if (faction == 1) {
        smugglers_standing_ += gained;
        if (auto* record = current_record()) record->smugglers_standing += gained;
    } else {
        auto it = other_standing_.find(faction);
        if (it != other_standing_.end())
            it->second += gained;
        else if (other_standing_.size() < max_other_factions)
            other_standing_.emplace(faction, gained);
    }
}

}  // namespace tq::game
