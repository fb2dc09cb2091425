/*
 * Converts bytes to hex text and back; decoding takes both letter cases and refuses the whole text
 * at the first fault.
 */
#include "tq/core/hex.hpp"

namespace tq::core {

namespace {

int digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes)
        append_hex(text, b);
    return text;
}

std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
    // Two digits make one byte, so an odd length can't be whole bytes. An empty text gives an
    // empty vector.
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = digit_value(text[i]);
        int lo = digit_value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For "4f" this is 4 * 16 + 15 = 79.
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return bytes;
}

}  // namespace tq::core
