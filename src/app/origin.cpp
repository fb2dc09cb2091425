/*
 * Builds the entry name for an origin, but only from one already in its serialized form; other
 * spellings are refused, not rewritten. `check_origin` takes off the scheme, then a port if there
 * is one, and leaves the rest to `serialized_host`, which passes numeric hosts on to
 * `canonical_ipv4`.
 */
#include "app/origin.hpp"

#include <charconv>

namespace tq::app {

using tq::core::err;

namespace {

bool canonical_ipv4(std::string_view host) {
    int parts = 0;
    while (true) {
        auto dot = host.find('.');
        std::string_view part = host.substr(0, dot);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || ec != std::errc{} || end != part.data() + part.size() || value > 255 ||
            (part.size() > 1 && part.front() == '0')) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4;
}

// A host as the URL rules serialize it: lower-case ASCII labels, or a dotted-decimal IPv4 address when the
// last label is numeric (the parser would rewrite any other numeric form).
bool serialized_host(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    // The final dot is ignored only to find the last label. `example.com.` passes with `com`,
    // while `1.2.3.4.` counts as numeric and is then refused, because `canonical_ipv4` gets the
    // whole host.
    std::string_view trimmed = host.ends_with('.') ? host.substr(0, host.size() - 1) : host;
    std::string_view last =
        trimmed.substr(trimmed.rfind('.') == std::string_view::npos ? 0 : trimmed.rfind('.') + 1);
    if (trimmed.empty() || host.find("..") != std::string_view::npos || host.front() == '.') return false;
    bool numeric = !last.empty() &&
                   (last.find_first_not_of("0123456789") == std::string_view::npos || last.starts_with("0x"));
    return !numeric || canonical_ipv4(host);
}

}  // namespace

tq::core::Result<std::string, tq::core::CommandError> check_origin(std::string_view origin) {
    auto invalid = [] { return err(tq::core::CommandError::of(tq::core::ErrorCode::InvalidOrigin)); };
    if (origin.size() > 200) return invalid();
    std::string_view rest;
    std::string_view default_port;
    if (origin.starts_with("https://")) {
        rest = origin.substr(8);
        default_port = "443";
    } else if (origin.starts_with("http://")) {
        rest = origin.substr(7);
        default_port = "80";
    } else {
        return invalid();
    }
    std::string_view host = rest, port;
    if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value > 65535 ||
            (port.size() > 1 && port.front() == '0') || port == default_port) {
            return invalid();
        }
    }
    if (!serialized_host(host)) return invalid();
    return "cloud-session:" + std::string(origin);
}

}  // namespace tq::app
