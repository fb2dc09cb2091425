/*
 * Holds the entities in sight by id and counts mob sightings by type. Inserts also log their ids
 * while a zone change is tracked, and keep_announced_since_zone_change uses that log to drop what
 * belonged to the former zone.
 */
#include "tq/game/store/entities.hpp"

#include <limits>

#include "tq/game/saturating.hpp"

namespace tq::game {

void EntitiesInSight::insert(std::int64_t id, EntityInSight entity) {
    // Room is made in two steps: records marked gone go first, and if that leaves too many, the
    // whole map is emptied.
    if (records_.size() >= evict_at) {
        std::erase_if(records_, [](const auto& entry) { return entry.second.gone; });
        if (records_.size() >= clear_at) records_.clear();
    }
    if (zone_change_ids_ && zone_change_ids_->size() < max_zone_change_ids) {
        zone_change_ids_->push_back(id);
        zone_change_set_.insert(id);
    }
    records_.insert_or_assign(id, std::move(entity));
}

void EntitiesInSight::see_mob(std::int64_t id, std::int64_t type_id) {
    insert(id, EntityInSight{.kind = EntityKind::mob, .type_id = type_id});
    auto it = mob_counts_.find(type_id);
    if (it != mob_counts_.end())
        it->second = sat_add(it->second, std::uint32_t{1});
    else if (mob_counts_.size() < max_mob_types)
        mob_counts_.emplace(type_id, 1);
}

void EntitiesInSight::mark_gone(std::int64_t id) {
    if (auto* e = find(id)) e->gone = true;
}

const EntityInSight* EntitiesInSight::find(std::int64_t id) const {
    auto it = records_.find(id);
    return it == records_.end() ? nullptr : &it->second;
}

EntityInSight* EntitiesInSight::find(std::int64_t id) {
    auto it = records_.find(id);
    return it == records_.end() ? nullptr : &it->second;
}

void EntitiesInSight::keep_announced_since_zone_change() {
    decltype(records_) kept(&record_nodes_);
    if (zone_change_ids_) {
        for (std::int64_t id : *zone_change_ids_) {
            // Moves the record without copying it. An id logged twice yields an empty node the
            // second time.
            auto node = records_.extract(id);
            if (!node.empty()) kept.insert(std::move(node));
        }
    }
    records_ = std::move(kept);
    end_zone_change();
    // see_mob counts sightings, repeats included; from here the counts restart at one per kept mob
    // record.
    mob_counts_.clear();
    for (const auto& [id, e] : records_)
        if (e.is_mob()) {
            auto& count = mob_counts_[e.type_id];
            count = sat_add(count, std::uint32_t{1});
        }
}

}  // namespace tq::game
