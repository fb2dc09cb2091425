#pragma once
// Whether a location id names an instanced zone (dungeons, expeditions, arenas and other instances),
// from the id's own text.

#include <string_view>

namespace tq::game {

/// Trimmed and upper-cased first; arenas are instanced, towns, islands, halls, hideouts and the like are
/// not; then instance markers, dungeon prefixes and words of instanced places decide.
bool is_instanced_zone(std::string_view zone);

/// The id begins with "@ARENA@".
inline bool is_arena_zone(std::string_view zone) noexcept {
    return zone.size() >= 7 && zone.substr(0, 7) == "@ARENA@";
}

/// A bank is at hand: the zone rules say so, or the id names a black bank (letter case ignored).
bool in_bank_zone(std::string_view location, bool bank);

}  // namespace tq::game
