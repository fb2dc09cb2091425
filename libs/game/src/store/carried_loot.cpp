/*
 * Holds loot records in arrival order, dropping the oldest beyond the cap, or those stamped up to
 * and including a given time.
 */
#include "tq/game/store/carried_loot.hpp"

#include <algorithm>
#include <utility>

namespace tq::game {

void CarriedLoot::add(LootRecord entry) {
    entries_.push_back(std::move(entry));
    if (entries_.size() > max_entries) entries_.pop_front();
}

void CarriedLoot::keep_after(std::uint64_t at) {
    std::erase_if(entries_, [at](const LootRecord& e) { return e.at <= at; });
}

}  // namespace tq::game
