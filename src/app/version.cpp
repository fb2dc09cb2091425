/*
 * Writes a version as dotted text and reads such text back from left to right, cutting each number
 * off the front of the view once it is read.
 */
#include "app/version.hpp"

#include <charconv>

namespace tq::app {

std::string Version::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<Version> parse_version(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    Version v;
    unsigned* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        // from_chars takes no sign or space here and reports a number too large for unsigned, so
        // "1.-2.3" and an overflow both give nothing.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *parts[i]);
        if (ec != std::errc{} || end == text.data()) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (i < 2) {
            if (!text.starts_with('.')) return std::nullopt;
            text.remove_prefix(1);
        }
    }
    // Pre-release and build suffixes are not offered as updates; the core numbers decide.
    if (!text.empty() && text.front() != '-' && text.front() != '+') return std::nullopt;
    return v;
}

}  // namespace tq::app
