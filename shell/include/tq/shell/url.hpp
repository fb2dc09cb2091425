#pragma once
// URLs as the shell's HTTP client and opener see them. Parsing goes through libcurl's URL parser, the same
// one that later makes the request, so what a scope check looks at is what the request reaches.

#include <optional>
#include <string>
#include <string_view>

namespace tq::shell {

struct ParsedUrl {
    std::string scheme;  ///< lower case
    std::string host;    ///< lower case; empty for schemes without one (mailto:)
    std::string port;    ///< as written, empty when absent
    std::string path;    ///< with its leading "/"
    std::string query;   ///< without "?"
    bool has_userinfo = false;
    std::string normalized;  ///< the URL as the parser writes it back
};

/// Parses an absolute URL; nothing when it is not one.
std::optional<ParsedUrl> parse_url(std::string_view text);

/// The default port of a scheme ("443" for https), or empty.
std::string_view default_port(std::string_view scheme) noexcept;

}  // namespace tq::shell
