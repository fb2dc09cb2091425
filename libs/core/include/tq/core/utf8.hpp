#pragma once
// UTF-8 well-formedness, one sequence at a time: the decoder checks game texts with it, and the order
// reader checks JSON strings.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace tq::core {

struct Utf8Step {
    bool valid;
    std::size_t length;  // of the well-formed sequence, or of the maximal invalid subpart (at least 1)
};

/// One step of UTF-8 decoding at p, with n > 0 bytes left. An invalid step covers the longest prefix of
/// a well-formed sequence that is there, and at least one byte.
inline Utf8Step utf8_step(const std::uint8_t* p, std::size_t n) noexcept {
    std::uint8_t b0 = p[0];
    if (b0 < 0x80) return {true, 1};
    std::size_t follow = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the first continuation byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        follow = 1;
    } else if (b0 == 0xE0) {
        follow = 2;
        lo = 0xA0;
    } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
        follow = 2;
    } else if (b0 == 0xED) {
        follow = 2;
        hi = 0x9F;
    } else if (b0 == 0xF0) {
        follow = 3;
        lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        follow = 3;
    } else if (b0 == 0xF4) {
        follow = 3;
        hi = 0x8F;
    } else {
        return {false, 1};
    }
    for (std::size_t i = 1; i <= follow; ++i) {
        if (i >= n || p[i] < lo || p[i] > hi) return {false, i};
        lo = 0x80;
        hi = 0xBF;
    }
    return {true, follow + 1};
}

/// The length of the well-formed sequence that starts at text[i] (i inside the text), or 0.
inline std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept {
    Utf8Step step = utf8_step(reinterpret_cast<const std::uint8_t*>(text.data()) + i, text.size() - i);
    return step.valid ? step.length : 0;
}

/// The longest start of `text` of at most `max_bytes` bytes that does not end inside a UTF-8 sequence:
/// a cut falls before the lead byte of the sequence it would split.
inline std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) noexcept {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    // A sequence is at most four bytes: at most three continuation bytes to step back over.
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back)
        --end;
    return text.substr(0, end);
}

inline bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII runs are the common case; test eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        Utf8Step step = utf8_step(p + i, n - i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

}  // namespace tq::core
