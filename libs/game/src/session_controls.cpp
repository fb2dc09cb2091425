/*
 * Translates the words of user commands into enum values, and keeps and writes the time of the
 * last reset of each scope. Parsing yields either the value or an error text that quotes the
 * input. The reset times are recorded during a scope reset and later written as part of the
 * session stats.
 */
#include "tq/game/session_controls.hpp"

#include <array>
#include <utility>

namespace tq::game {

core::Result<CaptureScope, std::string> parse_reset_scope(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, CaptureScope>, 5> words{{
        {"meter", CaptureScope::meter},
        {"fights", CaptureScope::fights},
        {"loot", CaptureScope::loot},
        {"harvest", CaptureScope::harvest},
        {"pvp", CaptureScope::pvp},
    }};
    // The comparison is exact, so "Meter", " loot" or an empty text ends in the error below.
    for (const auto& [word, scope] : words) {
        if (text == word) return scope;
    }
    return core::err("Unknown reset scope: " + std::string(text));
}

// Works like parse_reset_scope: a fixed table, an exact match, and an error naming the rejected
// word.
core::Result<PvpTarget, std::string> parse_pvp_target(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, PvpTarget>, 5> words{{
        {"me", PvpTarget::me},
        {"party", PvpTarget::party},
        {"guild", PvpTarget::guild},
        {"alliance", PvpTarget::alliance},
        {"everyone", PvpTarget::everyone},
    }};
    for (const auto& [word, target] : words) {
        if (text == word) return target;
    }
    return core::err("Unknown PvP target: " + std::string(text));
}

void ScopeResetTimes::note(CaptureScope scope, std::uint64_t now) {
    switch (scope) {
        case CaptureScope::meter:
            meter = now;
            break;
        case CaptureScope::fights:
            fights = now;
            break;
        case CaptureScope::loot:
            loot = now;
            break;
        case CaptureScope::harvest:
            harvest = now;
            break;
        // No time is kept for this scope, and the writer below accordingly has no such key.
        case CaptureScope::pvp:
            break;
    }
}

// The four keys are written in any case, with null for a scope that has not been reset, so a
// reader can tell "not reset" from a missing field.
void write_scope_reset_times(core::JsonWriter& w, const ScopeResetTimes& times) {
    auto time = [&](std::string_view key, const std::optional<std::uint64_t>& value) {
        w.key(key);
        if (value) {
            w.number(*value);
        } else {
            w.null();
        }
    };
    w.begin_object();
    time("meter", times.meter);
    time("fights", times.fights);
    time("loot", times.loot);
    time("harvest", times.harvest);
    w.end_object();
}

}  // namespace tq::game
