/*
 * Works out what the player gained from loot bags and chests by following the containers that are
 * open. A container must be seen by name before it is opened, and an object must be noted before
 * its move can be reported. Gains come from two paths: a single put, or new container content that
 * lacks objects asked for in a take-all. Each table is emptied when it grows too large, instead of
 * dropping single entries.
 */
#include "tq/game/store/loot_store.hpp"

#include <algorithm>

namespace tq::game {

void LootStore::see_loot_container(std::int64_t id, const std::string& name) {
    if (names_.size() >= max_names) names_.clear();
    names_[id] = name;
}

void LootStore::note_loot_object(std::int64_t object_id, std::int64_t item, std::int64_t quantity) {
    if (objects_.size() >= max_objects && !objects_.contains(object_id)) objects_.clear();
    objects_[object_id] = {item, quantity};
}

void LootStore::open_container(const ContainerOpened& event) {
    auto name = names_.find(event.object_id);
    if (name == names_.end()) return;  // only loot bags and chests are followed
    if (open_.size() >= max_open && !open_.contains(event.guid)) open_.clear();
    // Opening the same guid again replaces the entry and forgets what had been requested from it.
    open_[event.guid] = OpenContainer{name->second, event.items, {}};
}

void LootStore::take_all(const TakeAllRequested& event) {
    // Moves between two loot containers are not the player's gains.
    if (open_.empty() || open_.contains(event.to)) return;
    auto from = open_.find(event.from);
    if (from == open_.end()) return;
    std::unordered_map<std::int64_t, std::int64_t> requested;
    for (std::size_t i = 0; i < event.items.size(); ++i) {
        if (event.items[i] == 0) continue;
        // A missing quantity is stored as 0: items {5, 0, 7} with quantities {2} give 5 -> 2 and 7
        // -> 0.
        requested[event.items[i]] = i < event.quantities.size() ? event.quantities[i] : 0;
    }
    from->second.requested = std::move(requested);
}

PutRecord LootStore::record_for(const OpenContainer& container,
                                const std::pair<std::int64_t, std::int64_t>& object,
                                std::optional<std::int64_t> requested) const {
    // A request of 3 against a known stack of 10 gives 3; a request of 0 falls back to 10. The
    // result is never below 1.
    std::int64_t quantity = requested && *requested > 0 ? *requested : object.second;
    return PutRecord{container.name, object.first, std::max<std::int64_t>(quantity, 1)};
}

std::optional<PutRecord> LootStore::put_item(const ItemPut& event) {
    if (open_.empty() || open_.contains(event.guid)) return std::nullopt;
    const std::int64_t object = event.item;
    auto container = std::find_if(open_.begin(), open_.end(), [&](const auto& entry) {
        const auto& slots = entry.second.objects;
        return std::find(slots.begin(), slots.end(), object) != slots.end();
    });
    if (container == open_.end()) return std::nullopt;
    OpenContainer& open = container->second;
    // Taken out before the lookups below, so the same object is not reported again by a second put
    // or by later content.
    std::erase(open.objects, object);
    std::optional<std::int64_t> requested;
    if (auto r = open.requested.find(object); r != open.requested.end()) {
        requested = r->second;
        open.requested.erase(r);
    }
    auto known = objects_.find(object);
    if (known == objects_.end()) return std::nullopt;
    return record_for(open, known->second, requested);
}

std::vector<PutRecord> LootStore::fill_container(const ContainerContent& event) {
    std::vector<PutRecord> records;
    auto container = open_.find(event.guid);
    if (container == open_.end()) return records;
    OpenContainer& open = container->second;
    auto requested = std::move(open.requested);
    // A moved-from map has no specified content, so it is emptied explicitly; a request counts for
    // one content update only.
    open.requested = {};
    auto old_objects = std::exchange(open.objects, event.items);
    for (const std::int64_t id : old_objects) {
        // With old objects {5, 0, 7}, new items {7} and a request for 5, only 5 is reported: 0 is
        // skipped and 7 is still there.
        if (id == 0 || std::find(event.items.begin(), event.items.end(), id) != event.items.end()) continue;
        auto r = requested.find(id);
        if (r == requested.end()) continue;  // vanished without being asked for
        auto known = objects_.find(id);
        if (known == objects_.end()) continue;
        records.push_back(record_for(open, known->second, r->second));
    }
    return records;
}

void LootStore::clear_loot_store() {
    names_.clear();
    objects_.clear();
    open_.clear();
}

}  // namespace tq::game
