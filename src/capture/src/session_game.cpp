/*
 * Turns command words into enum values by their position in a fixed list; the match is exact, so
 * "Party" or an empty text fails with the text quoted after the failure prefix.
 */
#include "tq/session/session_game.hpp"

#include <array>

namespace tq::session {
namespace {

template <typename E, std::size_t N>
core::Result<E, std::string> parse_word(std::string_view text, const std::array<std::string_view, N>& words,
                                        std::string_view failure) {
    for (std::size_t i = 0; i < N; ++i) {
        // The index becomes the enum value ("loot" gives 2), so the words must stay in the
        // enumerators' order.
        if (words[i] == text) return static_cast<E>(i);
    }
    return core::err(std::string(failure) + std::string(text));
}

}  // namespace

core::Result<PvpTarget, std::string> parse_pvp_target(std::string_view text) {
    static constexpr std::array<std::string_view, 5> words = {"me", "party", "guild", "alliance", "everyone"};
    return parse_word<PvpTarget>(text, words, "Unknown PvP target: ");
}

core::Result<ResetScope, std::string> parse_reset_scope(std::string_view text) {
    static constexpr std::array<std::string_view, 5> words = {"meter", "fights", "loot", "harvest", "pvp"};
    return parse_word<ResetScope>(text, words, "Unknown reset scope: ");
}

}  // namespace tq::session
