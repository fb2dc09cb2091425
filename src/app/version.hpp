#pragma once
// The program's version number, as the release feed and the about texts write it.

#include <optional>
#include <string>
#include <string_view>

namespace tq::app {

struct Version {
    unsigned major = 0, minor = 0, patch = 0;
    std::string text() const;
    auto operator<=>(const Version&) const = default;
};

/// "1.2.3" (an optional leading "v"); nothing on any other text.
std::optional<Version> parse_version(std::string_view text);

}  // namespace tq::app
