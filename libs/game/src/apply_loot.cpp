// The loot routes: containers in sight and what leaves them for the own character, the game's reports of
// who looted whom, and where each piece of loot is credited (the loot log, the PvP fight it was won or
// lost in, the loot the own character carries, the running activity).

#include "tq/game/game_state.hpp"
#include "tq/game/text_match.hpp"

namespace tq::game {

void GameState::apply_item_put(const ItemPut& e) {
    std::optional<PutRecord> put = loot.put_item(e);
    if (paused_) return;
    items.note_item_put(e);
    if (!put) return;
    credit_own_takes({&*put, 1}, e.at);
}

void GameState::apply_container_content(const ContainerContent& e) {
    std::vector<PutRecord> records = loot.fill_container(e);
    if (paused_) return;
    credit_own_takes(records, e.at);
}

void GameState::credit_own_takes(std::span<const PutRecord> records, std::uint64_t t) {
    const std::optional<std::string_view> me = own_name();
    if (!me || records.empty()) return;
    const std::uint8_t kind = current_activity();
    for (const PutRecord& put : records) {
        activity_store.mark_activity(kind, active_duration());
        LootRecord entry{.at = t,
                         .looter = std::string(*me),
                         .from = put.from,
                         .item = put.item,
                         .quantity = static_cast<double>(put.quantity),
                         .from_own_container = true,
                         .zone = location_};
        // The PvP fight counts a grab once: its second report is the one the loot log drops.
        if (log_loot(std::move(entry)))
            pvp.record_pvp_item(true, PvpItem{.item = put.item,
                                              .counterpart = put.from,
                                              .t = t,
                                              .quantity = static_cast<double>(put.quantity)});
    }
}

void GameState::apply_loot_grab(const LootGrabbed& e) {
    std::string looter = e.looter;
    if (looter == "PA" && e.looter_id) {
        if (auto name = entity_name(*e.looter_id)) looter = std::move(*name);
    }
    LootRecord entry{.at = e.at,
                     .looter = looter,
                     .from = e.from,
                     .item = e.item,
                     .quantity = e.quantity,
                     .silver = e.silver,
                     .zone = location_};
    if (!log_loot(std::move(entry))) return;
    const std::optional<std::string_view> me = own_name();
    if (!me) return;
    PvpItem item{.item = e.item, .t = e.at, .quantity = e.quantity, .silver = e.silver};
    bool gained = false;
    if (ascii_iequals(looter, *me)) {
        gained = true;
        item.counterpart = e.from;
    } else if (ascii_iequals(e.from, *me)) {
        item.counterpart = looter;
    } else {
        return;
    }
    pvp.record_pvp_item(gained, std::move(item));
}

bool GameState::log_loot(LootRecord entry) {
    std::optional<LootRecord> stored = loot_log.push_loot(std::move(entry));
    if (!stored) return false;
    const std::optional<std::string_view> me = own_name();
    if (me && !stored->silver && stored->item && ascii_iequals(stored->looter, *me) &&
        !carried_loot.bank_zone)
        carried_loot.add(std::move(*stored));
    return true;
}

}  // namespace tq::game
