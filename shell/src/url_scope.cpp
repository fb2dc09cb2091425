/*
 * Decides whether a URL is admitted by lists of allow and deny patterns that may hold "*".
 * UrlPattern::compile cuts a pattern into scheme, host, port and path, and matches compares them
 * with the parts of a ParsedUrl through glob_match, the path after resolved_path has removed its
 * dot segments. In UrlScope::admits a single deny match outweighs every allow match, and a URL
 * that no pattern matches is refused.
 */
#include "tq/shell/url_scope.hpp"

#include <vector>

namespace tq::shell {

namespace {

// Folds only `text`, and only ASCII letters, so the locale plays no part; `lower` has to be in
// lower case already.
bool equals_lower(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) return false;
    }
    return true;
}

bool is_single_dot(std::string_view segment) noexcept {
    return segment == "." || equals_lower(segment, "%2e");
}

// A dot may be written plainly or as %2e, in either case and mixed: ".%2E" is a double dot too.
bool is_double_dot(std::string_view segment) noexcept {
    return segment == ".." || equals_lower(segment, ".%2e") || equals_lower(segment, "%2e.") ||
           equals_lower(segment, "%2e%2e");
}

}  // namespace

// Works through the segments with `kept` as a stack: "/a/b/../c" keeps a and b, drops b at the
// double dot, adds c and gives "/a/c". An escaped slash or backslash gives nullopt, since whether
// it separates segments depends on who decodes it.
std::optional<std::string> resolved_path(std::string_view path) {
    // Moves on by one character and not by three, so the escape in "%%2f" is found as well.
    for (std::size_t at = path.find('%'); at != std::string_view::npos; at = path.find('%', at + 1)) {
        const std::string_view escape = path.substr(at, 3);
        if (equals_lower(escape, "%2f") || equals_lower(escape, "%5c")) return std::nullopt;
    }
    std::vector<std::string_view> kept;
    // The leading separator would otherwise add an empty first segment and double the slash in the
    // result.
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) path.remove_prefix(1);
    while (true) {
        const std::size_t end = path.find_first_of("/\\");
        const std::string_view segment = path.substr(0, end);
        const bool last = end == std::string_view::npos;
        if (is_double_dot(segment)) {
            // At the root there is nothing to drop: "/../a" gives "/a".
            if (!kept.empty()) kept.pop_back();
            // A dot segment at the end names a folder, so the empty segment keeps the closing
            // slash: "/a/b/.." gives "/a/".
            if (last) kept.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last) kept.emplace_back();
        } else {
            // Empty segments are kept as well, so "/a//b" stays as it is.
            kept.push_back(segment);
        }
        if (last) break;
        path.remove_prefix(end + 1);
    }
    std::string out;
    for (std::string_view segment : kept)
        out.append("/").append(segment);
    return out.empty() ? "/" : out;
}

// "*" stands for any run of characters, slashes and dots included, or for none, and the whole text
// has to match. With "a*c" on "abcc", the b is given to the star, the first c matches but leaves
// text over, so the star takes that c too and the last one ends the match.
bool glob_match(std::string_view pattern, std::string_view text) noexcept {
    // Iterative wildcard match with one back-track point: linear in practice, no recursion.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over at the end match the empty rest.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::optional<UrlPattern> UrlPattern::compile(std::string_view pattern) {
    // Split by hand: the host part may hold "*", which no URL parser accepts as a host.
    auto scheme_end = pattern.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
    UrlPattern out;
    out.text_ = std::string(pattern);
    out.scheme_ = std::string(pattern.substr(0, scheme_end));
    std::string_view rest = pattern.substr(scheme_end + 3);
    auto path_start = rest.find('/');
    std::string_view authority = rest.substr(0, path_start);
    // A pattern without a path covers the root path alone, not everything on the host.
    out.path_ = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    auto colon = authority.rfind(':');
    // An authority with a bracket is not cut, because the colons within an IPv6 address would be
    // taken for the port's. Otherwise "*.test:8443" gives host "*.test" and port "8443".
    if (colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        out.port_ = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
    }
    out.host_ = std::string(authority);
    return out;
}

// Default ports are filled in on both sides, so an https pattern without a port matches a URL with
// 443 written out or left away. The comparison is case-sensitive and a ParsedUrl has scheme and
// host in lower case, so a pattern has to be written that way.
bool UrlPattern::matches(const ParsedUrl& url) const {
    if (url.has_userinfo || url.host.empty()) return false;
    std::string_view port = url.port.empty() ? default_port(url.scheme) : std::string_view(url.port);
    std::string_view want_port = port_.empty() ? default_port(scheme_) : std::string_view(port_);
    const auto path = resolved_path(url.path);
    return path && glob_match(scheme_, url.scheme) && glob_match(host_, url.host) &&
           glob_match(want_port, port) && glob_match(path_, *path);
}

bool UrlScope::admits(const ParsedUrl& url) const {
    for (const auto& d : deny) {
        if (d.matches(url)) return false;
    }
    for (const auto& a : allow) {
        if (a.matches(url)) return true;
    }
    return false;
}

}  // namespace tq::shell
