/*
 * Tracks deaths and what was lost in them, using rules that depend on the location.
 * record_knockdown builds a pending record, note_respawn drops it unless a player made the kill,
 * and settle_pending_death moves it into deaths_ or discards it. Time and harvest noted on leaving
 * a bank zone are the baseline for the losses, so settling has to see each zone change for the
 * next knockdown to be right.
 */
#include "tq/game/store/deaths.hpp"

#include <algorithm>

#include "tq/game/saturating.hpp"

namespace tq::game {

// The rules take precedence over map_kinds_. A view taken from map_kinds_ lasts only as long as
// that entry.
std::optional<std::string_view> DeathTracker::location_cluster_type(std::string_view location) const {
    if (auto type = rules_->zone_cluster_type(location)) return type;
    auto it = map_kinds_.find(location);
    if (it != map_kinds_.end()) return std::string_view(it->second);
    return std::nullopt;
}

data::DeathRule DeathTracker::location_rule(std::string_view location) const {
    return rules_->death_rule(location, location_cluster_type(location), lethal_);
}

void DeathTracker::note_zone_death_rules(std::string_view location) {
    // A location starting with @ gets its flag from the instance rules. When the cluster type is
    // unknown, lethal_ keeps its earlier value.
    if (!location.empty() && location.front() == '@') {
        lethal_ = rules_->instance_flag(location);
    } else if (auto type = location_cluster_type(location)) {
        lethal_ = rules_->cluster_type_flag(type);
    }
    // Comes after lethal_ is set, because location_rule reads it.
    bank_zone_ = location_rule(location).bank;
}

void DeathTracker::update_bank_zone(std::uint64_t t, std::string_view location, CarriedLoot& carried) const {
    const bool bank = rules_->death_rule(location, location_cluster_type(location), false).bank;
    if (carried.bank_zone && !bank) carried.left_bank_at = t;
    // Loot is cleared on entering, leaving or moving between bank zones, and kept between two
    // other zones.
    if (carried.bank_zone || bank) carried.clear();
    carried.bank_zone = bank;
}

std::optional<DeathSettlement> DeathTracker::settle_pending_death(std::uint64_t t, std::string_view location,
                                                                  const ItemQuantities& carried_harvest) {
    std::optional<DeathSettlement> answer;
    // The exchange empties pending_, so a second call can't record the same death again.
    std::optional<DeathRecord> record = std::exchange(pending_, std::nullopt);
    keep_pending_ = false;
    if (record && record->outcome != data::DeathOutcome::none) {
        last_loss_at_ = record->at;
        // Copies the lost harvest before the record is moved into deaths_.
        answer = DeathSettlement{record->lost_harvest, record->at, record->outcome};
        deaths_.push_back(std::move(*record));
        if (deaths_.size() > max_deaths) deaths_.pop_front();
    }
    const bool bank = location_rule(location).bank;
    // Only the step out of a bank zone takes a new baseline; moves between other zones keep the
    // old one.
    if (!bank && bank_zone_) {
        left_bank_at_ = t;
        harvest_at_departure_ = carried_harvest;
    }
    bank_zone_ = bank;
    if (auto type = location_cluster_type(location)) lethal_ = rules_->cluster_type_flag(type);
    return answer;
}

void DeathTracker::record_knockdown(std::uint64_t t, std::optional<std::string_view> location,
                                    const std::vector<std::int64_t>& equipment, bool killed_by_player,
                                    const ItemQuantities& carried_harvest, const CarriedLoot& carried) {
    // A second knockdown keeps the first record and can only add the reason to hold it through a
    // respawn.
    if (pending_) {
        keep_pending_ = keep_pending_ || killed_by_player;
        return;
    }
    keep_pending_ = killed_by_player;
    DeathRecord r;
    r.at = t;
    if (location) r.zone = std::string(*location);
    // Without a location the outcome is none, so settling will discard the record.
    r.outcome = location ? location_rule(*location).outcome : data::DeathOutcome::none;
    if (bank_zone_) {
        // Starting the window at t leaves it empty, so no loot counts as lost in a bank zone.
        r.carried_since = t;
    } else {
        // The later of the two times opens the window. Leaving the bank at 1000 and a loss at 4000
        // give 4000, so loot stamped 4000 is out and 4001 is in; with neither time the window has
        // no start.
        if (left_bank_at_ && last_loss_at_)
            r.carried_since = std::max(*left_bank_at_, *last_loss_at_);
        else
            r.carried_since = left_bank_at_ ? left_bank_at_ : last_loss_at_;
        for (const auto& [item, quantity] : carried_harvest) {
            auto before = harvest_at_departure_.find(item);
            const std::int64_t had = before == harvest_at_departure_.end() ? 0 : before->second;
            // Only the harvest gathered since departure is lost: 35 carried against 20 at
            // departure gives 15.
            const std::int64_t gained = sat_sub(quantity, had);
            if (gained >= 1) r.lost_harvest.emplace_back(item, gained);
        }
    }
    // The loot taken in the carrying window, oldest first, the newest 500 kept.
    for (const auto& e : carried.entries()) {
        if (e.at > t || (r.carried_since && e.at <= *r.carried_since)) continue;
        r.lost_loot.push_back(e);
    }
    if (r.lost_loot.size() > max_lost_loot)
        r.lost_loot.erase(r.lost_loot.begin(),
                          r.lost_loot.end() - static_cast<std::ptrdiff_t>(max_lost_loot));
    r.equipment.assign(equipment.begin(), equipment.begin() + static_cast<std::ptrdiff_t>(
                                                                  std::min(equipment.size(), max_equipment)));
    pending_ = std::move(r);
}

void DeathTracker::note_respawn() {
    if (!keep_pending_) pending_.reset();
}

void DeathTracker::note_loot_bag(std::uint64_t t, std::string owner, std::optional<Position> position) {
    loot_bags_.push_back(LootBagSighting{t, std::move(owner), position});
    if (loot_bags_.size() > max_loot_bags) loot_bags_.pop_front();
    // Counts sightings already dropped from loot_bags_ too, so it can exceed the queue's size.
    loot_bags_seen_ = sat_add(loot_bags_seen_, std::uint64_t{1});
}

void DeathTracker::clear_loot_bags() noexcept {
    loot_bags_.clear();
    loot_bags_seen_ = 0;
}

}  // namespace tq::game
