#pragma once
// Lower-case hex text of bytes, and back.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tq::core {

/// Appends the two lower-case digits of a byte, high nibble first.
inline void append_hex(std::string& out, std::uint8_t byte) {
    static constexpr char digits[] = "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

/// Two lower-case digits per byte; "" for no bytes.
std::string hex_encode(std::span<const std::uint8_t> bytes);

/// The bytes of a text of hex digit pairs (either case); nothing when the length is odd or a character is
/// not a hex digit.
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

}  // namespace tq::core
