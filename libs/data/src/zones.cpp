/*
 * Works out what a death costs at a location and whether there is a bank. The Enum and Record
 * specialisations let json::read fill a ZoneDeathsData, which parse_zone_deaths moves into a
 * shared ZoneDeaths; zone_deaths() does this for the embedded document on first use. death_rule
 * looks first for an instance marker at the front of the location, and only a location without one
 * falls through to its cluster type.
 */
#include "tq/data/zones.hpp"

#include "embedded.hpp"
#include "tq/core/strict_json.hpp"
#include "tq/data/document_slot.hpp"

namespace json = tq::core::json;
using namespace tq::data;

template <>
struct json::Enum<DeathOutcome> {
    // The order must match the enumerator values, because death_outcome_text uses them as
    // positions here: inventory is 2 and takes the third word. A new outcome needs its word at its
    // own number.
    static constexpr std::array<std::string_view, 3> words{"none", "full", "inventory"};
};

template <>
struct json::Record<ClusterTypeRow> {
    static constexpr std::string_view name = "ClusterTypeRow";
    static auto fields() {
        return std::array{
            field<&ClusterTypeRow::lethal>("lethal", required),
            field<&ClusterTypeRow::lethal_entry>("lethalEntry", required),
            field<&ClusterTypeRow::outcome>("outcome", required),
            field<&ClusterTypeRow::bank>("bank", required),
        };
    }
};

template <>
struct json::Record<InstanceRow> {
    static constexpr std::string_view name = "InstanceRow";
    static auto fields() {
        return std::array{field<&InstanceRow::safe>("safe", required),
                          field<&InstanceRow::lethal>("lethal", required),
                          field<&InstanceRow::bank>("bank", required)};
    }
};

template <>
struct json::Record<ZoneDeathsData> {
    static constexpr std::string_view name = "ZoneDeaths";
    static auto fields() {
        return std::array{
            field<&ZoneDeathsData::cluster_types>("clusterTypes", required),
            field<&ZoneDeathsData::zones>("zones", required),
            field<&ZoneDeathsData::instances>("instances", required),
            field<&ZoneDeathsData::other_instance>("otherInstance", required),
        };
    }
};

namespace tq::data {

std::string_view death_outcome_text(DeathOutcome outcome) noexcept {
    const auto index = static_cast<std::size_t>(outcome);
    const auto& words = json::Enum<DeathOutcome>::words;
    // A value outside the enumerators, such as 3, reads as "none" instead of running past the
    // array.
    return index < words.size() ? words[index] : std::string_view("none");
}

std::optional<std::string_view> ZoneDeaths::instance_marker(std::string_view location) noexcept {
    if (location.empty() || location.front() != '@') return std::nullopt;
    // Starts at 1 to pass over the opening sign. A location of just "@" has nothing left to search
    // and carries no marker.
    const auto second = location.find('@', 1);
    if (second == std::string_view::npos) return std::nullopt;
    // The closing sign belongs to the marker: in "@ISLAND@abc" it is at 7, so eight characters are
    // kept, "@ISLAND@". Keys of instances need both signs to match.
    return location.substr(0, second + 1);
}

const InstanceRow* ZoneDeaths::instance_row(std::string_view location) const noexcept {
    auto marker = instance_marker(location);
    if (!marker) return nullptr;
    auto it = data_.instances.find(*marker);
    // A marker without a row of its own still counts as an instance and takes other_instance. A
    // null result therefore means no marker at all, which is what sends death_rule on to the
    // cluster type.
    return it == data_.instances.end() ? &data_.other_instance : &it->second;
}

std::optional<std::string_view> ZoneDeaths::zone_cluster_type(std::string_view cluster_id) const noexcept {
    auto it = data_.zones.find(cluster_id);
    if (it == data_.zones.end()) return std::nullopt;
    // The view leads into data_, so it lasts only as long as this object.
    return std::string_view(it->second);
}

bool ZoneDeaths::cluster_type_flag(std::optional<std::string_view> cluster_type) const noexcept {
    if (!cluster_type) return false;
    auto it = data_.cluster_types.find(*cluster_type);
    return it != data_.cluster_types.end() && it->second.lethal_entry;
}

bool ZoneDeaths::instance_flag(std::string_view location) const noexcept {
    const InstanceRow* row = instance_row(location);
    return row && row->lethal != DeathOutcome::none;
}

DeathRule ZoneDeaths::death_rule(std::string_view location, std::optional<std::string_view> cluster_type,
                                 bool lethal) const noexcept {
    // A row with safe none, lethal full and no bank gives (false, full) when lethal is true and
    // (false, none) when it is false. The cluster type has no say here.
    if (const InstanceRow* row = instance_row(location)) return {row->bank, lethal ? row->lethal : row->safe};
    if (cluster_type) {
        auto it = data_.cluster_types.find(*cluster_type);
        // The selector is ignored on this path, since a cluster type has a single outcome.
        if (it != data_.cluster_types.end()) return {it->second.bank, it->second.outcome};
    }
    return {};
}

tq::core::Result<std::shared_ptr<const ZoneDeaths>, std::string> parse_zone_deaths(std::string_view text) {
    ZoneDeathsData data;
    auto read = json::read(text, data);
    if (!read.ok()) return tq::core::err("Invalid zone deaths: " + read.error());
    return std::make_shared<const ZoneDeaths>(std::move(data));
}

std::shared_ptr<const ZoneDeaths> zone_deaths() {
    static auto* slot = new DocumentSlot<ZoneDeaths>("embedded zone-deaths.json is valid",
                                                     embedded::zone_deaths_json(), &parse_zone_deaths);
    return slot->get();
}

}  // namespace tq::data
