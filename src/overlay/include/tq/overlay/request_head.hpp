#pragma once
// The request head of the overlay server: finding where it ends in the bytes read so far, and reading the
// request line and the Host header out of it. Pure functions over bytes; the server does the socket work.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tq::overlay {

/// At most this many bytes of a connection are read for its request head.
inline constexpr std::size_t max_request_head = 8192;

/// Finds the end of a request head in `bytes` (the bytes read so far). Lines end at "\n"; a line that is
/// empty once every "\r" at its end is stripped ends the head. Returns the number of bytes up to and
/// including that line's "\n", or nothing while no empty line has arrived. `scanned` carries where the
/// previous call stopped, so a head fed in small pieces is scanned once in all; start it at 0.
std::optional<std::size_t> find_head_end(std::string_view bytes, std::size_t& scanned) noexcept;

/// What the server reads from a request head. The views point into the head's bytes.
struct RequestHead {
    std::string_view method;
    /// The target up to its first "?".
    std::string_view path;
    /// The value of the first query part that begins with "k=", exactly as sent; nothing without one.
    std::optional<std::string_view> token;
    /// The value of the first header named "host" (any case), trimmed; nothing without one.
    std::optional<std::string_view> host;
};

/// Reads a complete head (what `find_head_end` measured, its empty last line included). Nothing when the
/// head is malformed: a line that is not valid UTF-8, an empty first line, or a request line without a
/// space.
std::optional<RequestHead> parse_request_head(std::string_view head) noexcept;

/// Whether two texts are equal when ASCII letters are compared without case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

/// Whether `text` is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace tq::overlay
