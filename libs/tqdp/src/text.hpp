#pragma once
// Small text helpers of the market-data side.

#include <string>
#include <string_view>

namespace tq::tqdp::detail {

/// `text` without the Unicode white space (White_Space property) at both ends.
std::string_view trim_white_space(std::string_view text) noexcept;

/// A copy with ASCII letters lower-cased and every other byte kept, so byte offsets stay the same.
std::string ascii_lower(std::string_view text);

/// Whether `text` is well-formed UTF-8.
bool is_utf8(std::string_view text) noexcept;

/// `text` without a UTF-8 sequence left incomplete at its end (as by cutting a text at a byte count).
std::string_view without_cut_character(std::string_view text) noexcept;

}  // namespace tq::tqdp::detail
