/*
 * Groups the player's combat changes into fights. update_fight opens a fight on the first hit,
 * adds to it and closes it when the next hit comes too late; close_if_idle closes it when no hit
 * comes. Closing adds the fight to the running totals, queues its time span in queued_gains_ and
 * moves a slimmed copy to the bounded list of past fights, so the totals still cover fights that
 * have left the list.
 */
#include "tq/game/store/fights.hpp"

#include <algorithm>
#include <compare>

#include "tq/game/saturating.hpp"
#include "tq/game/store/entities.hpp"

namespace tq::game {

namespace {

/// Adds `amount` under `key`; a key not yet in a map that holds `limit` keys is left out.
void add_bounded(std::map<std::int64_t, double>& map, std::int64_t key, double amount, std::size_t limit) {
    if (auto it = map.find(key); it != map.end()) {
        it->second += amount;
    } else if (map.size() < limit) {
        map.emplace(key, amount);
    }
}

/// A closed fight is only ever shown with its main target (the most damage; on equal damage the later
/// id): the other targets are let go, so that the past fights stay small.
void keep_main_target(Fight& fight) {
    const std::pair<const std::int64_t, double>* main = nullptr;
    // The map runs in id order, so >= lets the later id win a tie. strong_order also gives NaN a
    // place in the order, which keeps the choice well defined.
    for (const auto& entry : fight.target_damage)
        if (!main || std::strong_order(entry.second, main->second) >= 0) main = &entry;
    // A fight in which the player dealt no damage has no targets.
    if (!main) return;
    const std::int64_t id = main->first;
    const double damage = main->second;
    std::erase_if(fight.target_damage, [&](const auto& entry) { return entry.first != id; });
    std::erase_if(fight.target_info, [&](const auto& entry) { return entry.first != id; });
    fight.target_damage[id] = damage;
}

}  // namespace

double fight_seconds(const Fight& fight) noexcept {
    // At least one second, so that a single hit does not divide by zero: 300 ms counts as 1.0 and
    // 2500 ms as 2.5.
    return std::max(static_cast<double>(sat_sub(fight.last_at, fight.started_at)) / 1000.0, 1.0);
}

void add_fight(FightTotals& totals, const Fight& fight) {
    totals.fights = sat_add(totals.fights, std::uint64_t{1});
    totals.kills = sat_add(totals.kills, static_cast<std::uint64_t>(fight.killed.size()));
    if (fight.died) totals.deaths = sat_add(totals.deaths, std::uint64_t{1});
    totals.damage += fight.damage_done;
    const double dps = fight.damage_done / fight_seconds(fight);
    // dps == dps is false for NaN, which therefore never becomes the best. The negated comparison
    // lets a real value replace a NaN already stored.
    if (!(totals.best_dps > dps) && dps == dps) totals.best_dps = dps;
    for (const auto& [spell, damage] : fight.spell_damage)
        add_bounded(totals.spell_damage, spell, damage, FightTracker::max_total_spells);
}

FightTotals merge_totals(const FightTotals& a, const FightTotals& b) {
    FightTotals out = a;
    out.fights = sat_add(a.fights, b.fights);
    out.kills = sat_add(a.kills, b.kills);
    out.deaths = sat_add(a.deaths, b.deaths);
    out.damage = a.damage + b.damage;
    if (b.best_dps > a.best_dps) out.best_dps = b.best_dps;
    // The spells of `a` are in place already; new ones from `b` are added while there is room, so
    // at the limit the order of the arguments matters.
    for (const auto& [spell, damage] : b.spell_damage)
        add_bounded(out.spell_damage, spell, damage, FightTracker::max_total_spells);
    return out;
}

// Takes one health change and ignores it unless it is a loss in which the player is the source or
// the target. Hits exchanged with other players are dropped before the current fight is touched,
// so they neither prolong nor close it.
void FightTracker::update_fight(std::int64_t own_id, const CombatChange& change,
                                const EntitiesInSight& entities) {
    // Written as a negation so that NaN is refused along with zero and healing.
    if (!(change.delta < 0)) return;
    const bool as_target = change.target == own_id;
    const bool as_source = change.source && *change.source == own_id;
    if (!as_target && !as_source) return;
    // The other party: a player makes a PvP fight, not a fight.
    const bool sourceless_hit_on_me = as_target && !change.source;
    // Without a source there is no other party to test, and reading change.source below would be
    // invalid.
    if (!sourceless_hit_on_me) {
        const std::int64_t other = as_target ? *change.source : change.target;
        if (other != own_id && entities.is_player(other)) return;
    }
    // A gap of exactly 5000 ms continues the fight; 5001 ms closes it and this hit opens the next
    // one.
    if (current_ && sat_sub(change.t, current_->last_at) > 5000) close_current_fight();
    if (!current_) {
        current_.emplace();
        current_->started_at = change.t;
        current_->zone_generation = zone_generation;
        current_->instanced = zone_instanced;
    }
    Fight& f = *current_;
    // An out-of-order hit never moves the fight's end backwards.
    f.last_at = std::max(f.last_at, change.t);
    const double amount = -change.delta;
    if (as_source && !as_target) {
        f.damage_done += amount;
        // Damage without a spell is collected under -1.
        add_bounded(f.spell_damage, change.spell.value_or(-1), amount, max_fight_spells);
        add_bounded(f.target_damage, change.target, amount, max_fight_targets);
        // A target counts as killed once per fight, even if further hits report it at zero health.
        if (change.health <= 0 && f.killed.size() < max_fight_kills &&
            std::find(f.killed.begin(), f.killed.end(), change.target) == f.killed.end())
            f.killed.push_back(change.target);
    } else {
        // Damage the player does to themselves lands here too, as taken and not as done.
        f.damage_taken += amount;
        if (change.health <= 0) f.died = true;
    }
}

void FightTracker::note_fight_target(std::int64_t target, std::optional<TargetInfo> info) {
    // Info is kept just for targets with recorded damage, so update_fight must have run for the
    // target first; this also holds target_info to the same limit.
    if (!current_ || !info || !current_->target_damage.contains(target)) return;
    current_->target_info.insert_or_assign(target, std::move(*info));
}

void FightTracker::close_current_fight() {
    if (!current_) return;
    Fight fight = std::move(*current_);
    current_.reset();
    queued_gains_.push_back(CombatSpan{fight.started_at, fight.last_at, CombatSpan::fight, fight.instanced});
    add_fight(totals_, fight);
    keep_main_target(fight);
    past_.push_back(std::move(fight));
    if (past_.size() > max_past) past_.pop_front();
}

// For callers with a clock: closes the fight once idle_close_ms have passed since its last hit,
// and returns whether it did.
bool FightTracker::close_if_idle(std::uint64_t t) {
    if (!current_ || sat_sub(t, current_->last_at) < idle_close_ms) return false;
    close_current_fight();
    return true;
}

// Drops the current fight without adding it to the totals or queueing its span. zone_generation
// keeps its value.
void FightTracker::reset() {
    past_.clear();
    queued_gains_.clear();
    current_.reset();
    totals_ = FightTotals{};
    zone_instanced = false;
}

}  // namespace tq::game
