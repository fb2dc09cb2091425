/*
 * Works out what each craft produced by comparing stack sizes. see_equipment_item remembers the
 * latest state of each object along with the quantity it had before, and record_craft looks up the
 * objects named by the finished craft to turn that difference into a gain. The sighting must
 * therefore arrive before the craft event and within craft_window_ms of it. Results sit in a
 * bounded queue that write_crafts prints newest first.
 */
#include "tq/game/store/crafts.hpp"

#include <algorithm>

#include "tq/game/rows/item_rows.hpp"
#include "tq/game/saturating.hpp"

namespace tq::game {

void CraftStore::see_equipment_item(const EquipmentItem& event) {
    auto it = objects_.find(event.object_id);
    std::optional<std::int64_t> previous;
    // Read before the entry is overwritten below. If the id now holds a different item, there is
    // no previous quantity and the whole stack will count as gained.
    if (it != objects_.end() && it->second.item == event.item) previous = it->second.quantity;
    if (it == objects_.end()) {
        // Eviction follows the first sighting; seeing an object again doesn't move it back in
        // order_, which holds each id once.
        if (objects_.size() >= max_objects && !order_.empty()) {
            objects_.erase(order_.front());
            order_.pop_front();
        }
        order_.push_back(event.object_id);
    }
    objects_[event.object_id] =
        EquipmentObject{previous, event.at, event.item, event.quantity, event.quality};
}

void CraftStore::record_craft(const CraftFinished& event) {
    CraftRecord record;
    for (const std::int64_t id : event.made) {
        auto it = objects_.find(id);
        // Checking the order of the two times first keeps the difference from going below zero.
        const bool fresh = it != objects_.end() && event.at >= it->second.seen_at &&
                           event.at - it->second.seen_at <= craft_window_ms;
        std::int64_t gain = 0;
        if (fresh) {
            const EquipmentObject& object = it->second;
            // A stack that went from 5 to 8 gives 3, while a stack of 8 with no previous quantity
            // gives 8.
            gain = object.previous_quantity ? sat_sub(object.quantity, *object.previous_quantity)
                                            : object.quantity;
        }
        // An id that is unknown, stale or shows no growth is only counted as unresolved. Past this
        // point the object was found, so it can be dereferenced.
        if (gain < 1) {
            record.unresolved = sat_add(record.unresolved, std::uint32_t{1});
            continue;
        }
        const EquipmentObject& object = it->second;
        auto row = std::find_if(record.items.begin(), record.items.end(), [&](const CraftItem& c) {
            return c.item == object.item && c.quality == object.quality;
        });
        if (row != record.items.end()) {
            row->quantity = sat_add(row->quantity, gain);
        } else {
            record.items.push_back(CraftItem{object.item, gain, object.quality});
        }
    }
    // Counts every craft, including those since dropped from crafts_, so seq starts at 1 and
    // doesn't restart when the queue is full.
    craft_count_ = sat_add(craft_count_, std::uint64_t{1});
    if (crafts_.size() >= max_crafts) crafts_.pop_front();
    record.building = event.building;
    record.returned = event.returned;
    record.seq = craft_count_;
    record.at = event.at;
    crafts_.push_back(std::move(record));
}

// Both go together, as order_ must list just the ids in objects_. The next sighting of an object
// then has no previous quantity.
void CraftStore::clear_objects() {
    objects_.clear();
    order_.clear();
}

void CraftStore::write_crafts(core::JsonWriter& w, const data::Catalog& catalog, std::size_t cap) const {
    w.begin_array();
    std::size_t written = 0;
    for (auto it = crafts_.rbegin(); it != crafts_.rend() && written < cap; ++it, ++written) {
        w.begin_object().field("seq", it->seq).field("at", it->at);
        w.key("building");
        write_optional_number(w, it->building);
        w.key("items").begin_array();
        for (const CraftItem& item : it->items) {
            w.begin_object().key("itemId");
            write_optional_text(w, item_id_text(catalog, item.item));
            w.field("quantity", item.quantity).key("quality");
            write_optional_number(w, item.quality);
            w.end_object();
        }
        w.end_array();
        w.field("unresolved", it->unresolved);
        w.key("returned").begin_array();
        for (const ItemCount& count : it->returned) {
            w.begin_object().key("itemId");
            write_optional_text(w, item_id_text(catalog, count.item));
            w.field("quantity", count.quantity).end_object();
        }
        w.end_array();
        w.end_object();
    }
    w.end_array();
}

}  // namespace tq::game
