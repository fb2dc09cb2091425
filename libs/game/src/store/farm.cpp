/*
 * Builds the player's farm sites from sightings of buildings, their farm state, harvest answers
 * and island lists. Sightings go into buildings_ by object id; with the zone and the own
 * character's name known, attribution copies them into a site of sites_, where they outlive the
 * building records. During a zone change sightings are stored but not attributed: when it ends,
 * the caller clears the marks with forget_previous_zone_buildings or end_zone_change_in_place and
 * can then run reattribute_buildings. farm_sites_view and write_farm_sites read the result.
 */
#include "tq/game/store/farm.hpp"

#include "tq/game/rows/item_rows.hpp"

#include <algorithm>
#include <functional>
#include <span>
#include <tuple>

namespace tq::game {

namespace {

// Both present and equal as doubles; a NaN coordinate is never equal.
bool same_position(const std::optional<Position>& a, const std::optional<Position>& b) {
    return a && b && a->x == b->x && a->y == b->y;
}

bool has_name(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void add_character(FarmSite& site, std::string_view name) {
    // A name already listed costs no place, and once the list is full new names are left out.
    if (!has_name(site.characters, name) && site.characters.size() < FarmStore::max_characters) {
        site.characters.emplace_back(name);
    }
}

void write_position(core::JsonWriter& w, const std::optional<Position>& p) {
    if (!p) {
        w.null();
        return;
    }
    w.begin_array().number(p->x).number(p->y).end_array();
}

}  // namespace

// Strips one leading part that starts with 'T' and ends at the first underscore, then wants an
// exact match: "T4_KENNEL" becomes "KENNEL" and passes, while "T4_KENNEL_X" becomes "KENNEL_X" and
// does not. The construction site test looks at the start of the whole name instead.
bool is_farm_building(std::string_view item) {
    std::string_view base = item;
    const auto underscore = item.find('_');
    if (underscore != std::string_view::npos && underscore >= 1 && item.front() == 'T') {
        base = item.substr(underscore + 1);
    }
    if (base == "KENNEL" || base == "PASTURE" || base == "FARMHOUSE" || base == "HERBGARDEN") return true;
    return item.starts_with("ConstructionSite");
}

// Finds the site or creates it on first use; null means that the store is full and the key is new.
// The pointer leads into the vector sites_, so it must not be kept across another call that may
// add a site.
FarmSite* FarmStore::site_for_key(const SeenBuilding& building, std::string_view zone) {
    std::string key(zone);
    // Lands of one zone are separate sites: zone "A" with land "7" gives the key "A:7", and
    // without a land the key is just "A".
    if (building.land) {
        key += ':';
        key += *building.land;
    }
    for (auto& site : sites_) {
        if (site.key == key) return &site;
    }
    if (sites_.size() >= max_sites) return nullptr;
    FarmSite& site = sites_.emplace_back();
    site.key = std::move(key);
    site.zone = std::string(zone);
    site.land = building.land;
    return &site;
}

// Replaces the record under the object id with the new sighting. At the cap, known ids are still
// refreshed but new ones are dropped. The farm state, which this event does not carry, is taken
// over from the old record when the guid is the same.
void FarmStore::record_building(const BuildingSeen& event, std::optional<std::string_view> zone,
                                std::optional<std::string_view> own_name) {
    auto existing = buildings_.find(event.id);
    if (existing == buildings_.end() && buildings_.size() >= max_buildings) return;

    SeenBuilding building;
    building.position = event.position;
    building.guid = event.guid;
    building.item = event.item;
    building.names = event.names;
    building.land = event.land;
    building.seen_at = event.at;
    // Marks the record as seen during the change, so that forget_previous_zone_buildings keeps it
    // and record_farmable does not attribute it yet.
    building.seen_during_zone_change = zone_change_pending_;
    // A new object under a reused id starts without the old object's farm state.
    if (existing != buildings_.end() && existing->second.guid == event.guid) {
        building.farmable = std::move(existing->second.farmable);
    }
    SeenBuilding& stored = buildings_[event.id] = std::move(building);
    // While a zone change is pending the given zone may not be the one this building stands in, so
    // attribution waits for reattribute_buildings.
    if (zone && !zone_change_pending_) attribute_building_to_site(stored, *zone, own_name);
}

// Lists a farm building under its site if the own character is among its names. At one position a
// single building is kept, the one seen last; on equal times the incoming one wins, since just a
// strictly later sighting turns it away.
void FarmStore::attribute_building_to_site(const SeenBuilding& building, std::string_view zone,
                                           std::optional<std::string_view> own_name) {
    if (!own_name || !is_farm_building(building.item) || !has_name(building.names, *own_name)) return;
    FarmSite* site = site_for_key(building, zone);
    if (!site) return;
    add_character(*site, *own_name);
    // Reattribution can bring in old sightings, so the site's time may only move forward.
    site->seen_at = std::max(site->seen_at, building.seen_at);

    auto& list = site->buildings;
    if (building.position) {
        // A newer sighting of another building at this spot wins over this older one.
        const bool newer_elsewhere = std::any_of(list.begin(), list.end(), [&](const SiteBuilding& b) {
            return b.key != building.guid && same_position(b.position, building.position) &&
                   b.seen_at > building.seen_at;
        });
        if (newer_elsewhere) return;
        // Past the test above, other buildings at this spot are as old or older, so they give way.
        // This comes before the size check below and can free a place in a full list.
        std::erase_if(list, [&](const SiteBuilding& b) {
            return b.key != building.guid && same_position(b.position, building.position);
        });
    }
    SiteBuilding entry{building.guid, building.item, building.position, building.seen_at};
    auto same =
        std::find_if(list.begin(), list.end(), [&](const SiteBuilding& b) { return b.key == entry.key; });
    // A known building is overwritten in place and keeps its slot; a new one goes to the end, or
    // is left out when the list is full.
    if (same != list.end()) {
        *same = std::move(entry);
    } else if (list.size() < max_site_buildings) {
        list.push_back(std::move(entry));
    }
}

// Farm state can only be added to a building that is already recorded, so record_building has to
// come first. The state is stored even when it cannot be attributed yet, and reattribute_buildings
// picks it up later.
void FarmStore::record_farmable(const FarmableSeen& event, std::optional<std::string_view> zone,
                                std::optional<std::string_view> own_name) {
    auto it = buildings_.find(event.id);
    if (it == buildings_.end()) return;
    it->second.farmable = FarmableInfo{event.planted_at, event.food, event.boosted_at, event.at};
    // Tests the mark of this building, not the pending flag: a building known from before the
    // change still belongs to the zone it was seen in.
    if (zone && !it->second.seen_during_zone_change) attribute_plot_to_site(it->second, *zone, own_name);
}

// Turns a building's farm state into a plot of its site. Unlike attribute_building_to_site it does
// not test the item name: having farm state is enough. Harvest marks, then position, then the guid
// decide whether the plot is stored.
void FarmStore::attribute_plot_to_site(const SeenBuilding& building, std::string_view zone,
                                       std::optional<std::string_view> own_name) {
    if (!own_name || !building.farmable || !has_name(building.names, *own_name)) return;
    FarmSite* site = site_for_key(building, zone);
    if (!site) return;
    add_character(*site, *own_name);
    const FarmableInfo& state = *building.farmable;

    auto harvested = std::find_if(site->harvested.begin(), site->harvested.end(),
                                  [&](const HarvestedPlot& h) { return h.key == building.guid; });
    if (harvested != site->harvested.end()) {
        // Harvested after this planting: the plot is empty until it is planted again.
        if (harvested->at >= state.planted_at) return;
        // Planted again since the harvest, so the mark has done its work. For a harvest at 500, a
        // planting at 500 or earlier stops above, and one at 501 gets here.
        site->harvested.erase(harvested);
    }
    site->seen_at = std::max(site->seen_at, state.seen_at);

    FarmPlot plot{building.guid, building.item, building.position, state.planted_at,
                  state.seen_at, state.food,    state.boosted_at};
    auto& plots = site->plots;
    if (plot.position) {
        // Plots at one position are compared by planting time, not by sighting time. A later
        // planting turns this plot away and earlier ones are removed, while two plots planted at
        // the same moment both stay.
        const bool newer_elsewhere = std::any_of(plots.begin(), plots.end(), [&](const FarmPlot& p) {
            return p.key != plot.key && same_position(p.position, plot.position) &&
                   p.planted_at > plot.planted_at;
        });
        if (newer_elsewhere) return;
        std::erase_if(plots, [&](const FarmPlot& p) {
            return p.key != plot.key && same_position(p.position, plot.position) &&
                   p.planted_at < plot.planted_at;
        });
    }
    auto same =
        std::find_if(plots.begin(), plots.end(), [&](const FarmPlot& p) { return p.key == plot.key; });
    // The same plot seen again replaces its old entry, which needs no free place and so works on a
    // full list too.
    if (same != plots.end()) {
        *same = std::move(plot);
    } else if (plots.size() < max_plots) {
        plots.push_back(std::move(plot));
    } else {
        // Full: the plot planted earliest gives way to a later planting, never to an older one.
        auto oldest = std::min_element(plots.begin(), plots.end(), [](const FarmPlot& a, const FarmPlot& b) {
            return a.planted_at < b.planted_at;
        });
        // With the earliest planting at 100, a plot planted at 100 is turned away and one planted
        // at 101 takes the place.
        if (oldest->planted_at < plot.planted_at) {
            plots.erase(oldest);
            plots.push_back(std::move(plot));
        }
    }
}

// Matches the answer to the harvest held in pending_harvest_, since the code takes no plot id from
// the answer. On success the plot leaves its site and a harvest mark stays behind, which stops a
// late or repeated sighting of the same planting from bringing the plot back.
void FarmStore::record_harvest_answer(const HarvestAnswered& event) {
    const auto id = pending_harvest_;
    // The pending id is used up by a failed answer as well, so a later answer cannot be matched to
    // it.
    pending_harvest_.reset();
    if (!id || !event.success) return;
    auto it = buildings_.find(*id);
    if (it == buildings_.end()) return;
    const std::string& guid = it->second.guid;
    for (auto& site : sites_) {
        const auto removed = std::erase_if(site.plots, [&](const FarmPlot& p) { return p.key == guid; });
        // Only a site that really held the plot gets a mark.
        if (removed == 0) continue;
        const bool known = std::any_of(site.harvested.begin(), site.harvested.end(),
                                       [&](const HarvestedPlot& h) { return h.key == guid; });
        if (known) continue;
        // Marks are appended, so the first one is the one recorded earliest. Once it is dropped,
        // an old sighting of that plot could be listed again.
        if (site.harvested.size() >= max_harvested) site.harvested.erase(site.harvested.begin());
        site.harvested.push_back(HarvestedPlot{guid, event.at});
    }
}

// Keeps two maps with separate caps: the latest data of the listed islands, and the time at which
// an island of the own character was first listed.
void FarmStore::record_islands_listed(const IslandsListed& event, std::optional<std::string_view> own_name) {
    for (const Island& island : event.islands) {
        // When full, islands already known are still updated.
        if (islands_.size() < max_islands || islands_.contains(island.zone)) islands_[island.zone] = island;
        if (own_name && island.owner == *own_name && !own_islands_.contains(island.zone) &&
            own_islands_.size() < max_islands) {
            // An island already in the map is skipped above, so this stays the first time.
            // farm_sites_view orders by it, and later lists do not reorder the islands.
            own_islands_.emplace(island.zone, event.at);
        }
    }
}

void FarmStore::record_island_level(const IslandEntered& event) {
    if (island_levels_.size() >= max_islands && !island_levels_.contains(event.zone)) return;
    island_levels_[event.zone] = event.level;
}

// Ends a zone change that led to another zone. Buildings not seen during the change belong to the
// old zone and go. This must run before reattribute_buildings, which puts the remaining farm
// buildings under the zone it is given.
void FarmStore::forget_previous_zone_buildings() {
    std::erase_if(buildings_, [](const auto& entry) { return !entry.second.seen_during_zone_change; });
    for (auto& [id, building] : buildings_)
        building.seen_during_zone_change = false;
    zone_change_pending_ = false;
}

// Ends a zone change after which the buildings recorded earlier still count: the marks are cleared
// and no record is dropped.
void FarmStore::end_zone_change_in_place() {
    for (auto& [id, building] : buildings_)
        building.seen_during_zone_change = false;
    zone_change_pending_ = false;
}

// Catches up on the attribution that was skipped while the zone or the name was unknown or a zone
// change was pending. Running it again is harmless, since entries are replaced by guid.
void FarmStore::reattribute_buildings(std::string_view zone, std::optional<std::string_view> own_name) {
    // Copies first: attribution must not see a map that it changes.
    std::vector<SeenBuilding> copies;
    for (const auto& [id, building] : buildings_) {
        if (building.farmable || is_farm_building(building.item)) copies.push_back(building);
    }
    for (const auto& building : copies) {
        // Both are tried because their tests differ: a farm building without farm state is taken
        // by the first, a building with farm state but another item name by the second.
        attribute_building_to_site(building, zone, own_name);
        attribute_plot_to_site(building, zone, own_name);
    }
}

// Returns a copy of the sites, followed by a bare entry for each own island that has no site yet,
// so that an island shows up before a building is seen on it. These entries exist in the view
// alone and are not stored in sites_.
std::vector<FarmSite> FarmStore::farm_sites_view() const {
    std::vector<FarmSite> view = sites_;
    std::vector<std::pair<std::uint64_t, std::string_view>> extra;
    for (const auto& own : own_islands_) {
        const bool has_site =
            std::any_of(sites_.begin(), sites_.end(), [&](const FarmSite& s) { return s.key == own.first; });
        if (!has_site) extra.emplace_back(own.second, own.first);
    }
    // By the time of first listing, then by zone name, which keeps the order steady between calls.
    std::sort(extra.begin(), extra.end());
    for (const auto& [first_listed, zone] : extra) {
        auto island = islands_.find(std::string(zone));
        if (island == islands_.end()) continue;
        FarmSite site;
        site.key = island->second.zone;
        site.zone = island->second.zone;
        site.characters.push_back(island->second.owner);
        view.push_back(std::move(site));
    }
    return view;
}

// Writes at most `cap` sites, choosing those seen last but leaving them in the store's order, and
// at most `site_rows` entries of each list in a site.
void write_farm_sites(core::JsonWriter& w, const FarmStore& store, const data::Catalog& catalog,
                      std::size_t cap, std::size_t site_rows) {
    auto map_name = [&](std::string_view zone) -> std::optional<std::string_view> {
        const data::MapInfo* info = catalog.map_info(zone);
        if (!info) return std::nullopt;
        return std::string_view(info->name);
    };
    std::vector<FarmSite> sites = store.farm_sites_view();
    // Must come before the selection below, where cap - 1 would wrap around for zero.
    if (cap == 0) sites.clear();
    if (sites.size() > cap) {
        std::vector<std::uint64_t> times;
        for (const FarmSite& site : sites)
            times.push_back(site.seen_at);
        // Puts the cap-th latest time at index cap - 1 without sorting the rest. Seen times 50,
        // 40, 40, 40, 10 with a cap of 3 give 40: one site is newer, two places are left, so the
        // first two sites at 40 stay and the third goes with the one at 10.
        std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(cap - 1), times.end(),
                         std::greater<>());
        const std::uint64_t oldest_kept = times[cap - 1];
        // Sites seen at the oldest kept time fill the places left, first in the store's order.
        std::size_t newer = 0;
        for (const FarmSite& site : sites)
            if (site.seen_at > oldest_kept) ++newer;
        std::size_t at_oldest = cap - newer;
        std::erase_if(sites, [&](const FarmSite& site) {
            if (site.seen_at > oldest_kept) return false;
            if (site.seen_at == oldest_kept && at_oldest > 0) {
                // Captured by reference, so the count of places left carries over from one site to
                // the next.
                --at_oldest;
                return false;
            }
            return true;
        });
    }
    w.begin_array();
    for (const FarmSite& site : sites) {
        w.begin_object();
        w.field("key", site.key).field("zone", site.zone);
        w.key("zoneName");
        write_optional_text(w, map_name(site.zone));
        w.key("land");
        write_optional_text(w, site.land);
        // Each list of a site keeps its newest `site_rows` entries.
        auto newest = [&](const auto& list) {
            // The minimum is needed because a span's last() must not ask for more elements than
            // there are.
            return std::span(list).last(std::min(list.size(), site_rows));
        };
        w.key("characters").begin_array();
        for (const auto& name : newest(site.characters))
            w.string(name);
        w.end_array();
        w.field("seenAt", site.seen_at);
        w.key("plots").begin_array();
        for (const FarmPlot& plot : newest(site.plots)) {
            w.begin_object().field("key", plot.key).field("item", plot.item);
            w.key("position");
            write_position(w, plot.position);
            w.field("plantedAt", plot.planted_at).field("seenAt", plot.seen_at);
            w.key("food");
            if (plot.food) {
                w.begin_object()
                    .field("nutrition", plot.food->nutrition)
                    .field("at", plot.food->at)
                    .field("rate", plot.food->rate)
                    .end_object();
            } else {
                w.null();
            }
            w.key("boostedAt");
            write_optional_number(w, plot.boosted_at);
            w.end_object();
        }
        w.end_array();
        w.key("buildings").begin_array();
        for (const SiteBuilding& b : newest(site.buildings)) {
            w.begin_object().field("key", b.key).field("item", b.item);
            w.key("position");
            write_position(w, b.position);
            w.field("seenAt", b.seen_at).end_object();
        }
        w.end_array();
        w.key("island");
        // Islands and levels are stored by zone, not by site key, so sites on different lands of
        // one zone show the same values.
        if (auto island = store.islands().find(site.zone); island != store.islands().end()) {
            w.begin_object().field("home", island->second.home);
            w.key("homeName");
            write_optional_text(w, map_name(island->second.home));
            w.field("owner", island->second.owner).end_object();
        } else {
            w.null();
        }
        w.key("level");
        if (auto level = store.island_levels().find(site.zone); level != store.island_levels().end()) {
            w.number(level->second);
        } else {
            w.null();
        }
        w.key("harvested").begin_array();
        for (const HarvestedPlot& h : newest(site.harvested))
            w.begin_object().field("key", h.key).field("at", h.at).end_object();
        w.end_array();
        w.end_object();
    }
    w.end_array();
}

}  // namespace tq::game
