#pragma once
// How much of a text from the traffic the game state keeps. Every text is kept at most a fixed number of
// bytes, cut at a UTF-8 character boundary, so that what the state holds is bounded in bytes and not only
// in counts however hostile the traffic is. The bounds are far above what the game sends.

#include <cstddef>
#include <string>
#include <string_view>

#include "tq/core/utf8.hpp"

namespace tq::game {

/// Character, guild and alliance names.
inline constexpr std::size_t max_name_bytes = 64;
/// The location the own character is in: a zone or cluster id, copied into every loot, death and fight
/// record made there.
inline constexpr std::size_t max_zone_bytes = 96;
/// The ids of a market order: its item, its reference and its kind.
inline constexpr std::size_t max_id_bytes = 128;
/// Chat lines, item and cluster texts and every other text.
inline constexpr std::size_t max_text_bytes = 512;
/// Mail bodies, which carry a few fields of a sale.
inline constexpr std::size_t max_mail_text_bytes = 4096;

/// `text` cut to at most `max_bytes` bytes at a character boundary.
inline std::string_view bounded_view(std::string_view text, std::size_t max_bytes = max_text_bytes) noexcept {
    return core::utf8_prefix(text, max_bytes);
}

inline std::string bounded_text(std::string_view text, std::size_t max_bytes = max_text_bytes) {
    return std::string(bounded_view(text, max_bytes));
}

}  // namespace tq::game
