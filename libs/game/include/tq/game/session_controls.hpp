#pragma once
// The values of the session's control commands: the scope of a reset and whose PvP fights count, parsed
// from the words the page sends, and the record of the last reset time per scope.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tq/core/json_writer.hpp"
#include "tq/core/result.hpp"

namespace tq::game {

enum class CaptureScope : std::uint8_t { meter = 0, fights = 1, loot = 2, harvest = 3, pvp = 4 };
enum class PvpTarget : std::uint8_t { me = 0, party = 1, guild = 2, alliance = 3, everyone = 4 };

/// "meter", "fights", "loot", "harvest" or "pvp", exactly; else "Unknown reset scope: " and the text.
core::Result<CaptureScope, std::string> parse_reset_scope(std::string_view text);
/// "me", "party", "guild", "alliance" or "everyone", exactly; else "Unknown PvP target: " and the text.
core::Result<PvpTarget, std::string> parse_pvp_target(std::string_view text);

/// When each scope was last reset; the "pvp" scope keeps no time.
struct ScopeResetTimes {
    std::optional<std::uint64_t> meter;
    std::optional<std::uint64_t> fights;
    std::optional<std::uint64_t> loot;
    std::optional<std::uint64_t> harvest;

    /// Notes a reset of `scope` at `now`.
    void note(CaptureScope scope, std::uint64_t now);
};

/// {meter, fights, loot, harvest}, each a time or null.
void write_scope_reset_times(core::JsonWriter& writer, const ScopeResetTimes& times);

}  // namespace tq::game
