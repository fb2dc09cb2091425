/*
 * Turns a JSON table of per-region settings into a RegionTable and finds which region a game
 * connection belongs to. parse_region_table reads the text into a RegionFile, whose members may
 * all be absent, and take() copies and checks each entry into the table slot with that region's
 * index. server_region then works on the finished table: it picks the side of the connection that
 * uses the game port and compares its address with the stored prefixes. In the table an empty
 * string stands for a setting that was not given.
 */
#include "tq/tqdp/region.hpp"

#include <optional>

#include "tq/core/strict_json.hpp"

namespace {

struct RegionEntry {
    std::optional<std::string> server_prefix;
    std::optional<std::string> pow_base;
    std::optional<std::string> api_base;
};

struct RegionFile {
    std::optional<RegionEntry> america;
    std::optional<RegionEntry> asia;
    std::optional<RegionEntry> europe;
};

}  // namespace

template <>
struct tq::core::json::Record<RegionEntry> {
    static constexpr std::string_view name = "RegionSettings";
    static auto fields() {
        return std::array{field<&RegionEntry::server_prefix>("serverPrefix", optional),
                          field<&RegionEntry::pow_base>("powBase", optional),
                          field<&RegionEntry::api_base>("apiBase", optional)};
    }
};

template <>
struct tq::core::json::Record<RegionFile> {
    static constexpr std::string_view name = "RegionTable";
    static auto fields() {
        return std::array{field<&RegionFile::america>("america", optional),
                          field<&RegionFile::asia>("asia", optional),
                          field<&RegionFile::europe>("europe", optional)};
    }
};

namespace tq::tqdp {

namespace {

constexpr std::string_view game_port = "5056";

// Scheme and host only: the upload and read-back paths are appended to it.
bool is_base_address(std::string_view text) {
    std::string_view rest;
    if (text.starts_with("https://")) {
        rest = text.substr(8);
    } else if (text.starts_with("http://")) {
        rest = text.substr(7);
    } else {
        return false;
    }
    // A scheme with nothing after it names no host.
    if (rest.empty()) return false;
    // A slash, a question mark or an at sign is outside this set, so after the scheme "host:8443"
    // passes while "host/" fails on its last character. The square brackets admit an IPv6 host.
    for (char c : rest) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-' || c == ':' || c == '[' || c == ']' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

core::Result<void, std::string> take(const std::optional<RegionEntry>& entry, MarketRegion region,
                                     RegionSettings& out) {
    if (!entry) return {};
    // A missing key and an empty value both become an empty string here, so later code needs only
    // one test for "not set".
    out.server_prefix = entry->server_prefix.value_or("");
    out.pow_base = entry->pow_base.value_or("");
    out.api_base = entry->api_base.value_or("");
    // The check runs after the copy, so `out` already holds the bad value when this fails;
    // parse_region_table returns the error and drops its whole table.
    for (const auto* address : {&out.pow_base, &out.api_base}) {
        if (!address->empty() && !is_base_address(*address))
            return core::err("region " + std::string(region_name(region)) +
                             ": not a scheme and host without a path: \"" + *address + "\"");
    }
    return {};
}

// The address before ":5056" when `side` ends in that port.
std::optional<std::string_view> game_server_address(std::string_view side) {
    // The last colon is used, so colons inside the address stay in it. The whole text after it
    // must equal the port: "host:5056" gives "host", "host:15056" gives nothing.
    const auto colon = side.rfind(':');
    if (colon == std::string_view::npos || side.substr(colon + 1) != game_port) return std::nullopt;
    return side.substr(0, colon);
}

}  // namespace

std::string_view region_name(MarketRegion region) noexcept {
    switch (region) {
        case MarketRegion::america:
            return "america";
        case MarketRegion::asia:
            return "asia";
        case MarketRegion::europe:
            return "europe";
    }
    // Reached only by a value outside the enumerators, which a cast can produce.
    return "america";
}

core::Result<RegionTable, std::string> parse_region_table(std::string_view json) {
    RegionFile file;
    if (auto read = core::json::read(json, file); !read) return core::err(read.error());
    RegionTable table;
    // The order here must follow the numeric values of MarketRegion, because the index is cast to
    // the enum and also selects the slot that server_region reads back.
    const std::array entries{&file.america, &file.asia, &file.europe};
    for (std::size_t i = 0; i < region_count; ++i) {
        if (auto ok = take(*entries[i], static_cast<MarketRegion>(i), table.regions[i]); !ok)
            return core::err(ok.error());
    }
    return table;
}

std::optional<MarketRegion> server_region(const RegionTable& table, std::string_view connection) {
    const auto arrow = connection.find('>');
    if (arrow == std::string_view::npos) return std::nullopt;
    // The left side wins if it ends in the game port. The right side is tried only when the left
    // does not, and not when the left merely fails to match a prefix.
    auto address = game_server_address(connection.substr(0, arrow));
    if (!address) address = game_server_address(connection.substr(arrow + 1));
    if (!address) return std::nullopt;
    for (std::size_t i = 0; i < region_count; ++i) {
        const auto& prefix = table.regions[i].server_prefix;
        // An empty prefix is skipped because every address starts with it. If two prefixes match,
        // the region with the lower index is returned.
        if (!prefix.empty() && address->starts_with(prefix)) return static_cast<MarketRegion>(i);
    }
    return std::nullopt;
}

}  // namespace tq::tqdp
