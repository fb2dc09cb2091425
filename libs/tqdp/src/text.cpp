/*
 * Trims, lower-cases and validates text at the byte level without allocating, except for the copy
 * that ascii_lower returns. One strict decoder, sequence_at, serves both the UTF-8 check and the
 * trimming, so malformed bytes are never taken for white space. The views returned point into the
 * caller's text and are valid only as long as it is.
 */
#include "text.hpp"

#include <cstdint>

namespace tq::tqdp::detail {

namespace {

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length of the well-formed sequence at `text[i]`, or 0; `cp` receives its code point.
std::size_t sequence_at(std::string_view text, std::size_t i, char32_t& cp) noexcept {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    std::uint32_t value = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, value = lead & 0x07u;
    } else {
        return 0;
    }
    // Callers pass i below text.size(), so this subtraction cannot wrap.
    if (text.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0u) != 0x80u) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3Fu);
    }
    // Refuses overlong forms, surrogates and values past the last code point, which the lead byte
    // ranges alone let through.
    if ((n == 3 && value < 0x800) || (n == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    cp = static_cast<char32_t>(value);
    return n;
}

// Start of the code point that ends just before `end` (well-formed text assumed, else `end` - 1).
std::size_t previous_start(std::string_view text, std::size_t end) noexcept {
    // Needs `end` above 0. The walk back covers at most four bytes, the longest UTF-8 sequence.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0u) == 0x80u)
        --start;
    return start;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t cp = 0;
        const std::size_t n = sequence_at(text, begin, cp);
        if (n == 0 || !is_white_space(cp)) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previous_start(text, end);
        char32_t cp = 0;
        // The decoded length must reach exactly to `end`. For "a" followed by a stray 0x80 the
        // start found is "a", whose length 1 is not 2, so trimming stops there.
        if (start < begin || sequence_at(text, start, cp) != end - start || !is_white_space(cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool is_utf8(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t n = sequence_at(text, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string_view without_cut_character(std::string_view text) noexcept {
    // Three bytes are enough, since a cut sequence lacks at least one of its four at most.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0u) == 0x80u) continue;  // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        // With "a" E2 82 the lead byte is found at back = 2 and needs 3 bytes, so only "a" is
        // kept. A complete E2 82 AC is found at back = 3 and stays.
        return length > back ? text.substr(0, text.size() - back) : text;
    }
    return text;
}

}  // namespace tq::tqdp::detail
