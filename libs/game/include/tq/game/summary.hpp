#pragma once
// The activity summary of a run, built from the whole state without changing it: open fights count as if
// they had closed now.

#include "tq/game/game_state.hpp"
#include "tq/game/rows/activity_summary.hpp"

namespace tq::game {

ActivitySummary build_activity_summary(const GameState& state);

}  // namespace tq::game
