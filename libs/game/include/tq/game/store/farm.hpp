#pragma once
// The player's farm sites, learned from the buildings and farm objects in sight, the harvest answers and
// the island lists. One site per zone (or zone and land) on which the own character owns or uses a farm
// building. The engine passes in the current zone and the own name; this store never reads them itself.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/game/game_event.hpp"

namespace tq::game {

/// The last farm-object state seen for a building.
struct FarmableInfo {
    std::uint64_t planted_at = 0;
    std::optional<FoodRow> food;
    std::optional<std::uint64_t> boosted_at;
    std::uint64_t seen_at = 0;
};

struct SeenBuilding {
    std::optional<Position> position;
    std::optional<FarmableInfo> farmable;
    std::string guid;
    std::string item;
    std::vector<std::string> names;
    std::optional<std::string> land;
    std::uint64_t seen_at = 0;
    /// Seen between a zone change's start and the next join: it belongs to the zone being entered.
    bool seen_during_zone_change = false;
};

struct SiteBuilding {
    std::string key;
    std::string item;
    std::optional<Position> position;
    std::uint64_t seen_at = 0;
};

struct FarmPlot {
    std::string key;
    std::string item;
    std::optional<Position> position;
    std::uint64_t planted_at = 0;
    std::uint64_t seen_at = 0;
    std::optional<FoodRow> food;
    std::optional<std::uint64_t> boosted_at;
};

struct HarvestedPlot {
    std::string key;
    std::uint64_t at = 0;
};

struct FarmSite {
    /// The zone text, or zone ":" land when the building that made the site had a land.
    std::string key;
    std::string zone;
    std::optional<std::string> land;
    std::vector<std::string> characters;
    std::vector<FarmPlot> plots;
    std::vector<SiteBuilding> buildings;
    /// Oldest first.
    std::vector<HarvestedPlot> harvested;
    std::uint64_t seen_at = 0;
};

/// Whether an item text names a farm building ("T4_HERBGARDEN", "KENNEL", "ConstructionSite...").
bool is_farm_building(std::string_view item);

class FarmStore {
  public:
    static constexpr std::size_t max_sites = 100;
    static constexpr std::size_t max_buildings = 5000;
    static constexpr std::size_t max_islands = 500;
    static constexpr std::size_t max_site_buildings = 100;
    static constexpr std::size_t max_plots = 500;
    static constexpr std::size_t max_harvested = 500;
    /// Own character names kept per site (each join may bring another name).
    static constexpr std::size_t max_characters = 100;

    void record_building(const BuildingSeen& event, std::optional<std::string_view> zone,
                         std::optional<std::string_view> own_name);
    void record_farmable(const FarmableSeen& event, std::optional<std::string_view> zone,
                         std::optional<std::string_view> own_name);
    void record_harvest_request(const HarvestRequested& event) { pending_harvest_ = event.id; }
    void record_harvest_answer(const HarvestAnswered& event);
    void record_islands_listed(const IslandsListed& event, std::optional<std::string_view> own_name);
    void record_island_level(const IslandEntered& event);

    /// On `zoneChangeStarted`: buildings seen from now on belong to the zone being entered.
    void start_zone_change() { zone_change_pending_ = true; }
    /// On a join into another zone: drops the buildings of the zone left, keeps those seen since the
    /// zone change started.
    void forget_previous_zone_buildings();
    /// On a join that keeps the zone: the zone change is over and nothing seen during it is foreign.
    void end_zone_change_in_place();
    /// Attributes every stored farm building and farm object again (after a join that keeps the zone).
    void reattribute_buildings(std::string_view zone, std::optional<std::string_view> own_name);

    /// The sites in creation order, then a bare site per own island that has none yet.
    std::vector<FarmSite> farm_sites_view() const;

    const std::unordered_map<std::string, Island>& islands() const noexcept { return islands_; }
    const std::unordered_map<std::string, std::uint32_t>& island_levels() const noexcept {
        return island_levels_;
    }
    const std::vector<FarmSite>& sites() const noexcept { return sites_; }
    const std::unordered_map<std::int64_t, SeenBuilding>& buildings() const noexcept { return buildings_; }
    std::optional<std::int64_t> pending_harvest() const noexcept { return pending_harvest_; }
    bool zone_change_pending() const noexcept { return zone_change_pending_; }

  private:
    FarmSite* site_for_key(const SeenBuilding& building, std::string_view zone);
    void attribute_building_to_site(const SeenBuilding& building, std::string_view zone,
                                    std::optional<std::string_view> own_name);
    void attribute_plot_to_site(const SeenBuilding& building, std::string_view zone,
                                std::optional<std::string_view> own_name);

    std::optional<std::int64_t> pending_harvest_;
    std::vector<FarmSite> sites_;
    std::unordered_map<std::int64_t, SeenBuilding> buildings_;
    std::unordered_map<std::string, Island> islands_;
    std::unordered_map<std::string, std::uint64_t> own_islands_;
    std::unordered_map<std::string, std::uint32_t> island_levels_;
    bool zone_change_pending_ = false;
};

/// Writes the snapshot's `farmSites` list: every site of `farm_sites_view` with the zone's map name,
/// the island record and the island level added.
/// The farm sites, at most `cap`: the most recently seen ones, in the store's order; of each list of a
/// site (characters, plots, buildings, harvested plots) the newest `site_rows`.
void write_farm_sites(core::JsonWriter& writer, const FarmStore& store, const data::Catalog& catalog,
                      std::size_t cap = SIZE_MAX, std::size_t site_rows = SIZE_MAX);

}  // namespace tq::game
