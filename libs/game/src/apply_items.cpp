// The item routes: inventory stacks and their gains, equipment-like objects, and crafts, whose fame the
// game reports as ordinary fame gains just before the craft and which must not count as play.

#include <algorithm>

#include "tq/game/game_state.hpp"

namespace tq::game {

void GameState::apply_item_stack(const ItemStack& e) {
    if (paused_)
        items.remember_item_stack(e);
    else
        items.see_item_stack(e);
    loot.note_loot_object(e.object_id, e.item, e.quantity);
}

void GameState::apply_equipment_item(const EquipmentItem& e) {
    crafts.see_equipment_item(e);
    loot.note_loot_object(e.object_id, e.item, e.quantity);
}

void GameState::apply_craft(const CraftFinished& e) {
    if (!own_name() || !is_own(e.crafter)) return;
    crafts.record_craft(e);
    if (paused_) return;
    const double fame = take_back_craft_fame(e.at, e.items);
    activity_store.credit_craft(e.at, e.items);
    if (auto& fight = fights.current()) fight->fame = std::max(0.0, fight->fame - fame);
}

double GameState::take_back_craft_fame(std::uint64_t t, std::uint32_t items_made) {
    std::uint32_t left = std::max<std::uint32_t>(items_made, 1);
    double sum = 0;
    auto& ring = stats.recent_fame;
    while (left > 0 && !ring.empty()) {
        const SessionStats::RecentFame gain = ring.back();
        if (gain.at > t || t - gain.at > ActivityStore::craft_window_ms) break;
        ring.pop_back();
        stats.fame_gained -= gain.value;
        if (gain.gather) stats.gather_fame -= gain.value;
        if (stats.pending_fame && stats.pending_fame->at == gain.at &&
            stats.pending_fame->value == gain.value)
            stats.pending_fame.reset();
        sum += gain.value;
        --left;
    }
    return sum;
}

}  // namespace tq::game
