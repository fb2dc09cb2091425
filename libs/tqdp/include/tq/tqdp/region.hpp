#pragma once
// The regional game servers and the market-data service's addresses for each of them. The table is a
// setting: empty by default, and with no region known nothing is uploaded.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tq/core/result.hpp"

namespace tq::tqdp {

/// A regional game server; the number is its index ("serverid" is the index + 1).
enum class MarketRegion : std::uint8_t { america = 0, asia = 1, europe = 2 };

inline constexpr std::size_t region_count = 3;

/// "america", "asia" or "europe": the texts of the capture status.
std::string_view region_name(MarketRegion region) noexcept;

/// The three settings of one region. An empty text is a setting that is not given.
struct RegionSettings {
    /// Text prefix of the game servers' addresses (any length).
    std::string server_prefix;
    /// Scheme and host of the proof-of-work upload service, without a trailing slash.
    std::string pow_base;
    /// Scheme and host of the public prices API, without a trailing slash.
    std::string api_base;
    bool operator==(const RegionSettings&) const = default;
};

struct RegionTable {
    std::array<RegionSettings, region_count> regions;

    const RegionSettings& operator[](MarketRegion region) const noexcept {
        return regions[static_cast<std::size_t>(region)];
    }
    bool operator==(const RegionTable&) const = default;
};

/// Reads the table's JSON form:
///     {"america":{"serverPrefix":TEXT,"powBase":URL,"apiBase":URL}, "asia":{...}, "europe":{...}}
/// A region left out, and any of its keys left out, stays empty. Addresses must be "http://" or
/// "https://" and a host (with an optional port), with no path, query or trailing slash.
core::Result<RegionTable, std::string> parse_region_table(std::string_view json);

/// The region of a connection text ("addr:port>addr:port"): the side whose port is exactly "5056", the
/// source side first, and the first region whose non-empty prefix starts that side's address.
std::optional<MarketRegion> server_region(const RegionTable& table, std::string_view connection);

}  // namespace tq::tqdp
