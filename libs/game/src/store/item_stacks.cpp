/*
 * Works out item gains from changes in stacks and decides which of them came from harvesting. A
 * known stack that grows is a gain at once, while a new stack waits in new_stacks_ until
 * note_item_put. Stack events and the harvest may arrive in either order: last_harvest_ covers
 * stacks that come after it, and note_own_harvest looks back at loose gains and moved stacks that
 * came before.
 */
#include "tq/game/store/item_stacks.hpp"

#include <algorithm>

#include "tq/game/saturating.hpp"

namespace tq::game {

namespace {

std::uint64_t age(std::uint64_t now, std::uint64_t then) {
    // Times are unsigned, so a later `then` would wrap around. It gives 0 instead, which lies
    // inside a window.
    return now > then ? now - then : 0;
}

}  // namespace

bool ItemStackStore::within_last_harvest(std::int64_t item, std::uint64_t at) const {
    return last_harvest_ && last_harvest_->item == item && age(at, last_harvest_->at) <= harvest_window_ms;
}

void ItemStackStore::push_gain(ItemGain gain) {
    gains_.push_back(gain);
    if (gains_.size() > max_gains) gains_.pop_front();
}

// Creates the entry on first use. Null means that the map is full and the item is new, so callers
// must check.
HarvestByItem* ItemStackStore::harvest_entry(std::int64_t item) {
    if (harvest_by_item_.size() >= max_harvest_items && !harvest_by_item_.contains(item)) return nullptr;
    return &harvest_by_item_[item];
}

void ItemStackStore::add_harvest_quantity(std::int64_t item, std::int64_t quantity) {
    if (HarvestByItem* entry = harvest_entry(item)) entry->quantity = sat_add(entry->quantity, quantity);
}

// Stores a stack as a starting point without counting a gain; later growth is measured from it by
// see_item_stack.
void ItemStackStore::remember_item_stack(const ItemStack& event) {
    if (stacks_.size() < max_stacks || stacks_.contains(event.object_id)) {
        stacks_[event.object_id] = {event.item, event.quantity};
    }
}

void ItemStackStore::see_item_stack(const ItemStack& event) {
    auto it = stacks_.find(event.object_id);
    if (it == stacks_.end() && stacks_.size() >= max_stacks) return;
    std::optional<std::pair<std::int64_t, std::int64_t>> former;
    if (it != stacks_.end()) former = it->second;
    stacks_[event.object_id] = {event.item, event.quantity};

    // A different item under a known object id is handled as a new stack, since the quantities
    // cannot be compared.
    if (former && former->first == event.item) {
        const std::int64_t delta = sat_sub(event.quantity, former->second);
        // The smaller quantity is already stored, so a stack going from 10 to 6 to 9 yields a gain
        // of 3.
        if (delta <= 0) return;
        const bool harvest = within_last_harvest(event.item, event.at);
        if (harvest) add_harvest_quantity(event.item, delta);
        // A gain outside the harvest window is marked loose, which lets a harvest reported
        // afterwards still claim it.
        push_gain(ItemGain{event.at, event.item, delta, !harvest});
        return;
    }
    // A new stack is no gain until it is put away.
    new_stacks_.push_back(StackRecord{event.at, event.object_id, event.item, event.quantity});
    if (new_stacks_.size() > max_new_stacks) new_stacks_.pop_front();
}

void ItemStackStore::note_item_put(const ItemPut& event) {
    auto it = new_stacks_.end();
    // Searches from the newest, so the latest sighting of the object is taken. event.item holds an
    // object id here, not an item type.
    for (auto r = new_stacks_.rbegin(); r != new_stacks_.rend(); ++r) {
        if (r->object_id == event.item && age(event.at, r->at) <= put_window_ms) {
            // base() points one past the element that the reverse iterator means.
            it = std::prev(r.base());
            break;
        }
    }
    if (it == new_stacks_.end()) return;
    const StackRecord entry = *it;
    new_stacks_.erase(it);
    if (entry.quantity <= 0) return;
    // Measured from the time the stack was seen, not from the time it was put away.
    if (last_harvest_ && last_harvest_->item == entry.item &&
        age(entry.at, last_harvest_->at) <= harvest_window_ms) {
        add_harvest_quantity(entry.item, entry.quantity);
        push_gain(ItemGain{entry.at, entry.item, entry.quantity, false});
        return;
    }
    // No harvest matches yet, so no gain is pushed; note_own_harvest may still claim the stack.
    moved_stacks_.push_back(entry);
    if (moved_stacks_.size() > max_moved_stacks) moved_stacks_.pop_front();
}

// Counts the action, then claims what arrived before it within the window. Gains are still
// recorded as harvested when the per-item map is full and `entry` is null.
void ItemStackStore::note_own_harvest(std::uint64_t at, std::int64_t item) {
    HarvestByItem* entry = harvest_entry(item);
    if (entry) entry->actions = sat_add(entry->actions, std::uint64_t{1});
    for (auto g = gains_.rbegin(); g != gains_.rend(); ++g) {
        if (age(at, g->at) > harvest_window_ms) break;
        if (g->item == item && g->loose) {
            // Clearing the flag keeps a second harvest from counting the same gain again.
            g->loose = false;
            if (entry) entry->quantity = sat_add(entry->quantity, g->quantity);
        }
    }
    std::deque<StackRecord> kept;
    std::deque<StackRecord> taken;
    for (const StackRecord& s : moved_stacks_) {
        (s.item == item && age(at, s.at) <= harvest_window_ms ? taken : kept).push_back(s);
    }
    moved_stacks_ = std::move(kept);
    for (const StackRecord& s : taken) {
        if (entry) entry->quantity = sat_add(entry->quantity, s.quantity);
        push_gain(ItemGain{s.at, item, s.quantity, false});
    }
    // From here on, matching stacks are credited as they arrive.
    last_harvest_ = LastHarvest{at, item};
}

void ItemStackStore::lose_harvest(std::int64_t item, std::int64_t quantity) {
    auto it = harvest_by_item_.find(item);
    if (it == harvest_by_item_.end()) return;
    // Stops at zero; the number of actions is unchanged.
    it->second.quantity = std::max<std::int64_t>(0, sat_sub(it->second.quantity, quantity));
}

// Forgets the stacks and the last harvest but keeps the gains and the harvest sums, which
// clear_harvest empties separately.
void ItemStackStore::clear_zone() {
    stacks_.clear();
    new_stacks_.clear();
    moved_stacks_.clear();
    last_harvest_.reset();
}

void ItemStackStore::clear_harvest() {
    harvest_by_item_.clear();
    last_harvest_.reset();
}

}  // namespace tq::game
