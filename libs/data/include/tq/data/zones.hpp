#pragma once
// Zone death rules: what a death costs and whether there is a bank, by cluster type and instance marker.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tq/core/result.hpp"

namespace tq::data {

/// What a death costs. Written in the file as "none", "full" and "inventory".
enum class DeathOutcome : std::uint8_t {
    none = 0,       ///< nothing is lost
    full = 1,       ///< inventory and equipment are lost
    inventory = 2,  ///< the carried inventory is lost
};

/// The word of an outcome as the file and the page write it.
std::string_view death_outcome_text(DeathOutcome outcome) noexcept;

struct ClusterTypeRow {
    bool lethal = false;
    bool lethal_entry = false;
    DeathOutcome outcome = DeathOutcome::none;
    bool bank = false;
};

struct InstanceRow {
    DeathOutcome safe = DeathOutcome::none;    ///< the outcome when the caller's selector is false
    DeathOutcome lethal = DeathOutcome::none;  ///< the outcome when the selector is true
    bool bank = false;
};

/// The answer of `death_rule`.
struct DeathRule {
    bool bank = false;
    DeathOutcome outcome = DeathOutcome::none;
    bool operator==(const DeathRule&) const = default;
};

/// The zone death document as read.
struct ZoneDeathsData {
    std::map<std::string, ClusterTypeRow, std::less<>> cluster_types;
    std::map<std::string, std::string, std::less<>> zones;
    std::map<std::string, InstanceRow, std::less<>> instances;
    InstanceRow other_instance;
};

/// The parsed death rules. Immutable; look-ups run on any thread and allocate nothing.
class ZoneDeaths {
  public:
    explicit ZoneDeaths(ZoneDeathsData data) : data_(std::move(data)) {}

    const std::map<std::string, ClusterTypeRow, std::less<>>& cluster_types() const noexcept {
        return data_.cluster_types;
    }
    const std::map<std::string, std::string, std::less<>>& zones() const noexcept { return data_.zones; }
    const std::map<std::string, InstanceRow, std::less<>>& instances() const noexcept {
        return data_.instances;
    }
    const InstanceRow& other_instance() const noexcept { return data_.other_instance; }

    /// The cluster type of `cluster_id`, or nothing.
    std::optional<std::string_view> zone_cluster_type(std::string_view cluster_id) const noexcept;
    /// The cluster type's `lethal_entry`; false without a name or for an unknown type.
    bool cluster_type_flag(std::optional<std::string_view> cluster_type) const noexcept;
    /// True when `location` carries an instance marker whose row (or `other_instance`) has a lethal
    /// outcome other than none.
    bool instance_flag(std::string_view location) const noexcept;
    /// The bank flag and outcome of a location: its instance row when it carries a marker (the outcome
    /// chosen by `lethal`), else the row of `cluster_type`, else (false, none).
    DeathRule death_rule(std::string_view location, std::optional<std::string_view> cluster_type,
                         bool lethal) const noexcept;

    /// The instance marker that `location` begins with ("@NAME@"), or nothing.
    static std::optional<std::string_view> instance_marker(std::string_view location) noexcept;

  private:
    const InstanceRow* instance_row(std::string_view location) const noexcept;

    ZoneDeathsData data_;
};

/// Reads a zone death document. The error is "Invalid zone deaths: " and the reader's description.
tq::core::Result<std::shared_ptr<const ZoneDeaths>, std::string> parse_zone_deaths(std::string_view text);

/// The embedded death rules, parsed on first use and shared. Throws EmbeddedDataError when broken.
std::shared_ptr<const ZoneDeaths> zone_deaths();

}  // namespace tq::data
