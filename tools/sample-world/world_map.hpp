#pragma once
// The world map of the invented world: every map zone of the world with its names, neighbours, dungeons,
// resources and chests, its points of interest and resource spots, and where it lies on the world view.
// Built from the zones of `World`, so every map the native side reports is a map of the page.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "page_writer.hpp"
#include "world.hpp"

namespace tq::sample_world {

struct MapConnection {
    std::string to;
    std::string road_type;
    /// Where on the map the exit lies ("x y").
    std::string pos;
    /// "tunnel" or "den" when the exit leads there, else empty.
    std::string leads_to;
    /// The map a tunnel comes out at, else empty.
    std::string tunnel_to;
};

struct MapDungeon {
    std::string type;
    std::string kind;
};

struct MapPlace {
    std::string kind;
    std::string type;
    std::string pos;
};

struct MapResource {
    std::string type;
    std::uint8_t tier = 1;
    std::uint32_t count = 0;
};

struct MapPoi {
    std::string ref;
    /// "x height z".
    std::string pos;
    std::string category;
};

struct ResourceSpot {
    std::string type;
    std::string density;
    std::vector<std::uint8_t> tiers;
    std::vector<std::pair<std::int32_t, std::int32_t>> points;
};

struct MapEntry {
    std::string index;
    std::string display_name;
    /// Index, kind code, biome code, variant, "T" and tier, faction code, region code, optional "Q" and
    /// depth.
    std::string technical_name;
    std::string type;
    std::vector<MapConnection> connections;
    std::vector<MapDungeon> dungeons;
    std::vector<std::string> portals;
    std::vector<std::string> smugglers;
    std::vector<MapPlace> places;
    std::vector<MapResource> resources;
    std::vector<std::string> chests;  ///< "small", "medium" or "big"
    std::vector<std::string> territories;
    std::vector<std::string> world_bosses;
    std::int32_t half_size = 0;  ///< the minimap spans -half_size .. half_size on both axes
    std::vector<MapPoi> pois;
    std::vector<ResourceSpot> spots;
};

/// A map's place on the world view: its centre and its cell (a polygon, x and y in turn).
struct LayoutZone {
    std::string index;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::vector<std::int32_t> cell;
    std::string time_region;  ///< empty when the map has none
    std::uint32_t dungeons = 0;
    std::uint32_t chests = 0;
};

struct TunnelLink {
    std::string index;
    std::string from;
    std::string to;
};

struct WorldMap {
    std::vector<MapEntry> maps;
    std::vector<LayoutZone> layout;
    std::int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    std::vector<std::pair<std::string, std::string>> roads;
    std::vector<TunnelLink> tunnels;
    std::vector<std::pair<std::string, std::string>> dungeon_links;
};

/// Lays out the world's map zones; the same world always gives the same map.
WorldMap build_world_map(const World& world);

/// The page's map tables: "zones.json" (the catalogue), "map-layers.json" (points of interest and resource
/// spots by map index), "world-layout.json" and "world-tiles.json".
std::vector<PageTable> write_map_tables(const WorldMap& map);

}  // namespace tq::sample_world
