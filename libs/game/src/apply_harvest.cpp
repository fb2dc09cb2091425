// The harvest routes: every harvest in sight is logged and totalled under its harvester's name; the own
// character's harvests also claim the item gains they yielded and the fame gain they earned, which then
// counts as gathering fame. Harvest lost at a death leaves the totals again.

#include "tq/game/game_state.hpp"
#include "tq/game/saturating.hpp"

namespace tq::game {

namespace {

/// The fame gain and the harvest that earned it arrive at most this far apart, in either order.
constexpr std::uint64_t harvest_fame_window_ms = 200;

}  // namespace

ItemQuantities GameState::carried_harvest() const {
    ItemQuantities out;
    for (const auto& [item, harvest] : items.harvest_by_item())
        out.emplace_hint(out.end(), item, harvest.quantity);
    return out;
}

void GameState::apply_harvest(const Harvested& e) {
    const bool mine = own_name() && is_own(e.harvester);
    if (mine) {
        if (auto claimed = pair_own_harvest(e.at, e.item))
            activity_store.reattribute_to_gathering(claimed->at, claimed->value);
        activity_store.mark_activity(activity::gathering, active_duration());
    }
    HarvestRecord record{.at = e.at, .own = mine, .item = e.item, .quantity = e.quantity};
    if (mine) {
        record.harvester = own->name;
        record.harvester_guild = own_guild;
        record.harvester_alliance = own_alliance;
    } else if (const EntityInSight* seen = entities.find(e.harvester);
               seen && seen->is_player() && seen->name) {
        record.harvester = *seen->name;
        record.harvester_guild = seen->guild;
        record.harvester_alliance = seen->alliance;
    } else {
        record.harvester = "#" + std::to_string(e.harvester);
    }
    harvest_log.record_harvest(std::move(record));
}

std::optional<SessionStats::Gain> GameState::pair_own_harvest(std::uint64_t t, std::int64_t item) {
    items.note_own_harvest(t, item);
    const std::optional<SessionStats::Gain> pending = std::exchange(stats.pending_fame, std::nullopt);
    if (!pending || sat_sub(t, pending->at) > harvest_fame_window_ms) {
        stats.harvest_mark = t;
        return std::nullopt;
    }
    stats.gather_fame += pending->value;
    stats.harvest_mark.reset();
    for (auto it = stats.recent_fame.rbegin(); it != stats.recent_fame.rend(); ++it) {
        if (it->at == pending->at && !it->gather) {
            it->gather = true;
            break;
        }
    }
    return pending;
}

void GameState::lose_carried_harvest(const std::vector<std::pair<std::int64_t, std::int64_t>>& losses) {
    for (const auto& [item, quantity] : losses) {
        items.lose_harvest(item, quantity);
        if (auto me = own_name()) harvest_log.subtract_harvest(*me, item, quantity);
    }
}

}  // namespace tq::game
