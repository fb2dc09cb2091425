/*
 * Finds where an HTTP request head ends in bytes that arrive in pieces, and picks the method,
 * path, token and host out of a whole head. The search can be repeated as bytes are added, because
 * the caller keeps its position between calls; the parse then goes through the head once, line by
 * line. Both split at "\n" and strip line ends the same way, so they agree on which empty line
 * ends the head.
 */
#include "tq/overlay/request_head.hpp"

#include <cstdint>

namespace tq::overlay {

namespace {

// The line without every "\r" and "\n" at its end.
std::string_view strip_line_end(std::string_view line) noexcept {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) noexcept {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The first query part that begins with "k=", its value as sent.
std::optional<std::string_view> token_of(std::string_view query) noexcept {
    // The name must open its part: "ak=1&k=2&k=3" gives "2". A bare "k=" gives an empty value,
    // which is not the same as no token.
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        if (part.starts_with("k=")) return part.substr(2);
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

}  // namespace

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The result counts the empty line itself. After "GET / HTTP/1.1\r\n\r" `scanned` rests at 16, and
// once the "\n" arrives the next call returns 18 without searching the first line again. Bytes
// before `scanned` must therefore stay in place between calls.
std::optional<std::size_t> find_head_end(std::string_view bytes, std::size_t& scanned) noexcept {
    // `scanned` always sits at the start of a line that has not ended yet.
    while (scanned < bytes.size()) {
        const std::size_t newline = bytes.find('\n', scanned);
        if (newline == std::string_view::npos) return std::nullopt;
        const std::string_view line = bytes.substr(scanned, newline - scanned);
        scanned = newline + 1;
        if (strip_line_end(line).empty()) return scanned;
    }
    return std::nullopt;
}

bool is_valid_utf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const std::uint8_t b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t min = 0;
        std::uint32_t cp = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = b & 0x1Fu;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = b & 0x0Fu;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = b & 0x07u;
        } else {
            return false;
        }
        // The lead byte and its `extra` followers must all be there, or the loop below would read
        // past the end.
        if (static_cast<std::size_t>(end - p) <= extra) return false;
        for (std::size_t i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3Fu);
        }
        // `min` refuses overlong forms: C0 AF decodes to 0x2F, below 0x80. Surrogates and values
        // past 0x10FFFF are refused too.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

std::optional<RequestHead> parse_request_head(std::string_view head) noexcept {
    RequestHead out;
    bool first = true;
    while (!head.empty()) {
        const std::size_t newline = head.find('\n');
        const std::string_view raw = head.substr(0, newline);
        head.remove_prefix(newline == std::string_view::npos ? head.size() : newline + 1);
        // Checking line by line cuts no valid character, as "\n" never occurs inside a multi-byte
        // sequence.
        if (!is_valid_utf8(raw)) return std::nullopt;
        const std::string_view line = strip_line_end(raw);
        if (line.empty()) {
            if (first) return std::nullopt;
            return out;
        }
        if (first) {
            first = false;
            const std::size_t space = line.find(' ');
            if (space == std::string_view::npos) return std::nullopt;
            out.method = line.substr(0, space);
            std::string_view target = line.substr(space + 1);
            // What follows the target is ignored, so "GET /a?k=1 HTTP/1.1" gives path "/a" and
            // token "1", with or without the version.
            target = target.substr(0, target.find(' '));
            const std::size_t question = target.find('?');
            out.path = target.substr(0, question);
            if (question != std::string_view::npos) out.token = token_of(target.substr(question + 1));
            continue;
        }
        const std::size_t colon = line.find(':');
        // The first host line wins, even with an empty value. A line without a colon is passed
        // over, not refused.
        if (colon == std::string_view::npos || out.host) continue;
        if (equals_ignoring_ascii_case(trim(line.substr(0, colon)), "host")) {
            out.host = trim(line.substr(colon + 1));
        }
    }
    // The head ran out before its empty line.
    return std::nullopt;
}

}  // namespace tq::overlay
