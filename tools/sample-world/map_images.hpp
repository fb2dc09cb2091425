#pragma once
// The world map's pictures, drawn from the world layout: square tiles of the whole world view in a few
// zoom levels (land coloured by each zone's biome, water around it) and one minimap per map. Both are made
// for the map-tile folder of an asset host; the tiles manifest that names them is a page table.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "world_map.hpp"

namespace tq::sample_world {

/// The tile pyramid over the drawn world (the layout turned by 45° and stretched 1.41 across, as the page
/// draws it). A tile of zoom z covers `size_at_zoom0` / 2^z drawing units from `origin`.
struct TileGrid {
    std::int32_t tile_size = 256;
    std::int32_t origin_x = 0;
    std::int32_t origin_y = 0;
    std::int32_t size_at_zoom0 = 1;
    std::int32_t min_zoom = 0;
    std::int32_t max_zoom = 3;
    /// The tiles that touch the world, as "z/x/y", zoom by zoom.
    std::vector<std::string> tiles;
};

TileGrid tile_grid(const WorldMap& map);

/// "world-tiles.json": {tileSize, origin [x, y], sizeAtZoom0, minZoom, maxZoom, tiles}.
PageTable write_tiles_manifest(const WorldMap& map);

/// One tile of the grid: 256 pixels square, land by the biome of the cell under each pixel, water elsewhere.
std::string draw_tile(const WorldMap& map, const TileGrid& grid, int z, int x, int y);

/// A map's minimap over its minimap bounds (x to the right, y down): its biome's land, and roads from the
/// middle to each exit. `seed` varies the ground's texture.
std::string draw_minimap(const MapEntry& m, std::uint64_t seed);

/// Every picture as (path in the map-tile folder, WebP bytes): "world/{z}/{x}/{y}.webp" per tile of the
/// grid, and "{technical name}.webp" per map.
std::vector<std::pair<std::string, std::string>> draw_map_images(const WorldMap& map);

}  // namespace tq::sample_world
