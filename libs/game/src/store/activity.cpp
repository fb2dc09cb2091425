/*
 * Keeps per-activity totals of fame, silver, time and combat, and corrects them when a later event
 * shows where a gain belongs. Fame, fame credits and silver go into tallies_ and then through
 * mark_activity, which books the time of the activity that was running. add_fame also queues the
 * gain in recent_gains_, which the reattribute methods and credit_craft search from the newest
 * end. Kills, deaths and damage arrive as running totals, and note_zone_change books their growth
 * to the kind of zone being left.
 */
#include "tq/game/store/activity.hpp"

#include <algorithm>
#include <cmath>

namespace tq::game {

namespace {
bool is_activity(std::uint8_t kind) {
    return kind <= activity::pvp;
}
}  // namespace

// Callers must reset current_since_ afterwards, or the same stretch would count twice. A gap
// longer than max_gap_ms is dropped whole, not cut down to the limit.
void ActivityStore::close_running(std::uint64_t now) {
    if (current_ > 253 || !is_activity(current_)) return;
    const std::uint64_t gap = sat_sub(now, current_since_);
    if (gap <= max_gap_ms) duration_ms_[current_] = sat_add(duration_ms_[current_], gap);
}

void ActivityStore::mark_activity(std::uint8_t kind, std::uint64_t now) {
    close_running(now);
    current_ = kind;
    current_since_ = now;
    if (kind != activity::none) last_kind_ = kind;
}

void ActivityStore::add_fame(std::uint64_t at, double value, bool gather, std::uint8_t kind,
                             std::uint64_t now) {
    if (is_activity(kind)) {
        tallies_[kind].fame += value;
        if (gather) tallies_[kind].gather_fame += value;
    }
    // The gain is queued even when kind isn't an activity, so a later reattribution can still move
    // it to one.
    if (recent_gains_.size() >= max_recent_gains) recent_gains_.pop_front();
    recent_gains_.push_back(RecentGain{at, value, kind, gather});
    mark_activity(kind, now);
}

void ActivityStore::reattribute_to_gathering(std::uint64_t at, double value) {
    for (auto it = recent_gains_.rbegin(); it != recent_gains_.rend(); ++it) {
        // Entries already marked as gather are skipped, so a repeated call can't move the same
        // gain twice.
        if (it->at != at || it->gather || !(it->value == value)) continue;
        if (is_activity(it->kind)) tallies_[it->kind].fame -= value;
        tallies_[activity::gathering].fame += value;
        tallies_[activity::gathering].gather_fame += value;
        it->kind = activity::gathering;
        it->gather = true;
        return;
    }
}

void ActivityStore::reattribute_to_pvp(std::uint64_t at, double value, bool instanced) {
    if (instanced) return;
    for (auto it = recent_gains_.rbegin(); it != recent_gains_.rend(); ++it) {
        // Testing it->at > at first keeps the unsigned difference from wrapping. For at = 1000,
        // gains stamped 950 to 1000 qualify.
        if (it->at > at || at - it->at > 50 || it->gather || it->kind == activity::pvp) continue;
        if (!(std::fabs(it->value - value) < 0.000001)) continue;
        // The recorded it->value is moved, not the argument, so the old tally loses just what it
        // was given.
        if (is_activity(it->kind)) tallies_[it->kind].fame -= it->value;
        tallies_[activity::pvp].fame += it->value;
        it->kind = activity::pvp;
        return;
    }
}

// Takes the newest gains back out of the tallies, one per item, with zero items treated as one.
// The first gain later than t or older than the window ends the walk, even if items are left.
void ActivityStore::credit_craft(std::uint64_t t, std::uint32_t items) {
    std::uint32_t left = std::max<std::uint32_t>(items, 1);
    while (left > 0 && !recent_gains_.empty()) {
        const RecentGain gain = recent_gains_.back();
        if (gain.at > t || t - gain.at > craft_window_ms) break;
        recent_gains_.pop_back();
        if (is_activity(gain.kind)) {
            tallies_[gain.kind].fame -= gain.value;
            if (gain.gather) tallies_[gain.kind].gather_fame -= gain.value;
        }
        --left;
    }
}

void ActivityStore::record_span(const CombatSpan& span) {
    const std::uint64_t d = sat_sub(span.end, span.start);
    if (!span.instanced) {
        if (span.kind == CombatSpan::fight)
            combat_ms_[1] = sat_add(combat_ms_[1], d);
        else if (span.kind == CombatSpan::pvp_fight)
            combat_ms_[3] = sat_add(combat_ms_[3], d);
        else
            duel_ms_ = sat_add(duel_ms_, d);
        return;
    }
    if (span.kind == CombatSpan::duel) return;
    const std::uint64_t start = span.start;
    const std::uint64_t end = sat_add(start, d);
    std::uint64_t overlap = 0;
    std::uint64_t merged_start = start;
    std::uint64_t merged_end = end;
    // Stored intervals never overlap each other, so shared time can be summed one by one. With
    // [0,100] and [150,200] stored, a new span [50,180] has length 130 and overlap 50 + 30 = 80,
    // so 50 is added and the single interval [0,200] remains.
    for (auto it = instanced_intervals_.begin(); it != instanced_intervals_.end();) {
        const auto [s, e] = *it;
        if (e >= start && end >= s) {
            overlap = sat_add(overlap, sat_sub(std::min(e, end), std::max(start, s)));
            merged_start = std::min(merged_start, s);
            merged_end = std::max(merged_end, e);
            it = instanced_intervals_.erase(it);
        } else {
            ++it;
        }
    }
    auto pos = std::find_if(instanced_intervals_.begin(), instanced_intervals_.end(),
                            [&](const auto& iv) { return iv.first >= merged_start; });
    instanced_intervals_.insert(pos, {merged_start, merged_end});
    if (instanced_intervals_.size() > max_intervals) instanced_intervals_.pop_front();
    combat_ms_[2] = sat_add(combat_ms_[2], sat_sub(d, overlap));
}

std::array<ActivityTally, 4> ActivityStore::tallies_at(const ActivityTally& totals) const {
    // Works on a copy, so asking books nothing. If zone_mark_ holds 10 kills and totals has 14, 4
    // go to the current zone's kind.
    std::array<ActivityTally, 4> out = tallies_;
    ActivityTally& zone = out[zone_instanced_ ? activity::dungeons : activity::pve];
    zone.kills = sat_add(zone.kills, sat_sub(totals.kills, zone_mark_.kills));
    zone.deaths = sat_add(zone.deaths, sat_sub(totals.deaths, zone_mark_.deaths));
    zone.damage_done += totals.damage_done - zone_mark_.damage_done;
    return out;
}

void ActivityStore::note_zone_change(bool instanced, bool bank, const ActivityTally& totals,
                                     std::uint64_t now) {
    // Must run before zone_mark_ and zone_instanced_ change, since tallies_at reads both to book
    // the zone being left.
    tallies_ = tallies_at(totals);
    zone_mark_ = ZoneMark{totals.kills, totals.deaths, totals.damage_done};
    const bool old = zone_instanced_;
    zone_instanced_ = instanced;
    // A move between two zones that are neither bank nor instanced leaves the running activity
    // alone.
    if (bank) {
        close_running(now);
        current_ = activity::none;
        current_since_ = now;
    } else if (instanced) {
        close_running(now);
        current_ = activity::dungeons;
        current_since_ = now;
        last_kind_ = activity::dungeons;
    } else if (old) {
        close_running(now);
        current_ = activity::none;
        current_since_ = now;
    }
}

void ActivityStore::credit_fame_credits(std::uint8_t kind, std::uint64_t now, double amount) {
    if (is_activity(kind)) tallies_[kind].fame_credits += amount;
    mark_activity(kind, now);
}

void ActivityStore::credit_silver(std::uint8_t kind, std::uint64_t now, double amount) {
    if (is_activity(kind)) tallies_[kind].silver += amount;
    mark_activity(kind, now);
}

void ActivityStore::credit_full_journal(std::int64_t item, bool instanced) {
    const auto key = std::make_pair(item, instanced);
    auto it = full_journals_.find(key);
    if (it == full_journals_.end()) {
        // At the cap new keys are ignored, while known ones go on counting.
        if (full_journals_.size() >= max_full_journals) return;
        it = full_journals_.emplace(key, 0).first;
    }
    it->second = sat_add(it->second, std::uint64_t{1});
}

}  // namespace tq::game
