#pragma once
// The one place that decides what a game message means: a named message is recognised by its kind and
// its exact name and becomes at most one game event.

#include <optional>

#include "tq/game/game_event.hpp"
#include "tq/game/named_message.hpp"

namespace tq::game {

/// The event a message yields, or none for a name outside the tables, a kind without that name, or a
/// missing or ill-typed required parameter. Pure; allocates nothing for a message it does not recognise.
std::optional<GameEvent> classify_message(const NamedMessage& message);

}  // namespace tq::game
