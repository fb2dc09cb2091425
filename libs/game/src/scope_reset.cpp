// The user's reset of one part of the picture. What a scope clears still counts in the session summary:
// its running totals are folded into the carry-over first.

#include <algorithm>

#include "tq/game/game_state.hpp"

namespace tq::game {

// Works out what a reset of the scope would remove, without changing anything. It has to be called
// while the data still exists.
CarryOverTotals GameState::totals_cleared_by(CaptureScope scope) const {
    CarryOverTotals cleared;
    switch (scope) {
        case CaptureScope::fights:
            cleared.fights = fights.totals();
            // The fight still in progress is added on top of the totals, so that resetting in the
            // middle of a fight does not lose it from the summary.
            if (fights.current()) add_fight(cleared.fights, *fights.current());
            break;
        case CaptureScope::loot:
            cleared.loot_bags_seen = deaths.loot_bags_seen();
            break;
        case CaptureScope::harvest:
            // The source map is walked in ascending order, so the end is the right hint and each
            // insertion is cheap.
            for (const auto& [item, harvest] : items.harvest_by_item())
                cleared.harvested.emplace_hint(cleared.harvested.end(), item, harvest.quantity);
            break;
        // These two scopes add nothing to the carry-over.
        case CaptureScope::meter:
        case CaptureScope::pvp:
            break;
    }
    return cleared;
}

void GameState::reset_scope(CaptureScope scope, std::uint64_t now) {
    // This must stay ahead of the clearing below; afterwards the totals would be read as empty.
    carry_over = fold_reset_totals(carry_over, totals_cleared_by(scope));
    if (!first_at_) first_at_ = now;
    // The clock moves forward only, even if the given time lies before the last event. A reset
    // also starts the session when nothing else has.
    last_at_ = std::max(last_at_, now);
    scope_reset_at.note(scope, now);
    switch (scope) {
        case CaptureScope::meter:
            damage_meter.clear();
            open_world_meter.clear();
            open_world_meter_diverged = false;
            break;
        case CaptureScope::fights:
            // The open fight is closed and the gains are settled while the fights are still there;
            // the reset comes last.
            fights.close_current_fight();
            settle_gains();
            fights.reset();
            break;
        case CaptureScope::loot:
            loot_log.clear();
            deaths.clear_loot_bags();
            break;
        case CaptureScope::harvest:
            items.clear_harvest();
            // Harvest lives in three places, and they are cleared together so that they keep
            // agreeing.
            deaths.clear_harvest_at_departure();
            harvest_log.clear();
            break;
        case CaptureScope::pvp:
            pvp.finish_pvp_fight(FightEnd::manual, now);
            settle_gains();
            pvp.discard_fights();
            break;
    }
}

}  // namespace tq::game
