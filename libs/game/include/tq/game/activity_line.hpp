#pragma once
// The short readable line of the activity feed for each game event, with item, mob, spell and zone names
// from the catalog.

#include <string>
#include <string_view>

#include "tq/data/catalog.hpp"
#include "tq/game/game_event.hpp"

namespace tq::game {

/// The event's activity line; item names in `locale` (else "EN-US", else the item's id). Every look-up
/// has a fallback, so this cannot fail.
std::string format_activity_line(const GameEvent& event, const data::Catalog& catalog,
                                 std::string_view locale);

}  // namespace tq::game
