// The world map's pictures of the sample world: the tile grid covers every cell at every zoom, the manifest
// names the grid, and the pictures are WebP images whose pixels show land where the layout has a cell and
// water around it.

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "map_images.hpp"
#include "world.hpp"
#include "world_map.hpp"

namespace tq::sample_world {
namespace {

// Draws the sample world's map and checks the pictures against positions worked out separately in
// the tests. One map is built and shared by the tests; tile_grid gives its extent and tile names,
// and the drawing functions return WebP bytes that decode() turns into pixels. drawn() repeats the
// map's projection, so a change to the projection in the drawing code must be made here too.
// Colours are compared only by their relation to each other, which leaves room for lossy
// compression and shading.
const WorldMap& sample_map() {
    // Built on the first call and kept until the program ends, so tests may hold references and
    // pointers into it.
    static const WorldMap map = build_world_map(build_world(sample_size(), 1));
    return map;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // Rows lie one after another, three bytes a pixel without padding: in a picture 256 wide, (2,
    // 2) starts at byte (2 * 256 + 2) * 3 = 1542. The position is not checked, so the caller must
    // stay inside the picture. The ints print as numbers in failure messages, where bytes would
    // print as characters.
    [[nodiscard]] std::array<int, 3> at(int x, int y) const {
        const auto i = static_cast<std::size_t>((y * width + x) * 3);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Picture decode(const std::string& bytes) {
    Picture p;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::uint8_t* rgb = WebPDecodeRGB(data, bytes.size(), &p.width, &p.height);
    // Bytes that cannot be decoded leave the pixel list empty.
    if (rgb == nullptr) return p;
    // The pixels are copied because the buffer belongs to the WebP library and has to be given
    // back through WebPFree.
    p.rgb.assign(rgb, rgb + static_cast<std::size_t>(p.width * p.height * 3));
    WebPFree(rgb);
    return p;
}

/// Where a layout point is drawn: turned by 45° and stretched 1.41 across.
std::pair<double, double> drawn(double x, double y) {
    constexpr double c = 0.70710678118654752;
    return {(x - y) * c * 1.41, (x + y) * c};
}

TEST(MapImages, TheTileGridCoversEveryCellAtEveryZoomAndTheManifestNamesIt) {
    const WorldMap& map = sample_map();
    const TileGrid grid = tile_grid(map);
    const std::set<std::string> tiles(grid.tiles.begin(), grid.tiles.end());
    // The set drops repeated names, so equal sizes mean that the grid lists no tile twice.
    EXPECT_EQ(tiles.size(), grid.tiles.size());
    for (int z = grid.min_zoom; z <= grid.max_zoom; ++z) {
        // The side of one tile in drawn units. It halves with each zoom step: at zoom 3 a tile
        // covers an eighth of the grid's side.
        const double span = static_cast<double>(grid.size_at_zoom0) / (1 << z);
        for (const auto& zone : map.layout) {
            // The corners are stored flat as x, y, x, y. Writing i + 1 < size also copes with an
            // empty list, where size - 1 would wrap round.
            for (std::size_t i = 0; i + 1 < zone.cell.size(); i += 2) {
                const auto [px, py] = drawn(zone.cell[i], zone.cell[i + 1]);
                // floor, not a plain cast: a corner just left of the origin must give tile -1 and
                // fail, whereas a cast would round -0.3 to 0 and hide it.
                const auto tx = static_cast<int>(std::floor((px - grid.origin_x) / span));
                const auto ty = static_cast<int>(std::floor((py - grid.origin_y) / span));
                const std::string key =
                    std::to_string(z) + "/" + std::to_string(tx) + "/" + std::to_string(ty);
                EXPECT_TRUE(tiles.contains(key)) << zone.index << " corner in " << key;
            }
        }
    }
    const auto [name, json] = write_tiles_manifest(map);
    EXPECT_EQ(name, "world-tiles.json");
    // Only the beginning is compared, but character by character, so the order of the keys and the
    // absence of spaces are fixed as well.
    EXPECT_TRUE(json.starts_with("{\"tileSize\":256,\"origin\":[" + std::to_string(grid.origin_x) + "," +
                                 std::to_string(grid.origin_y) +
                                 "],\"sizeAtZoom0\":" + std::to_string(grid.size_at_zoom0) +
                                 ",\"minZoom\":0,\"maxZoom\":3,\"tiles\":[\"0/0/0\","))
        << json.substr(0, 120);
}

TEST(MapImages, ATileShowsLandUnderTheCellsAndWaterAroundThem) {
    const WorldMap& map = sample_map();
    const TileGrid grid = tile_grid(map);
    const Picture tile = decode(draw_tile(map, grid, 0, 0, 0));
    ASSERT_EQ(tile.width, 256);
    ASSERT_EQ(tile.height, 256);
    // At zoom 0 one tile spans the whole grid, so the distance from the origin scales directly to
    // 256 pixels: a point halfway across lands on pixel 128.
    const auto pixel_of = [&](double x, double y) {
        const auto [px, py] = drawn(x, y);
        return tile.at(static_cast<int>((px - grid.origin_x) / grid.size_at_zoom0 * 256),
                       static_cast<int>((py - grid.origin_y) / grid.size_at_zoom0 * 256));
    };
    // The middle cell is a city, drawn in stone; the corner of the grid lies in the sea.
    const auto city = pixel_of(map.layout.front().x, map.layout.front().y);
    // Stone is told by more red than blue, water below by blue exceeding red by more than 40.
    EXPECT_GT(city[0], city[2]) << city[0] << " " << city[1] << " " << city[2];
    const auto sea = tile.at(2, 2);
    EXPECT_GT(sea[2], sea[0] + 40) << sea[0] << " " << sea[1] << " " << sea[2];
}

TEST(MapImages, AMinimapIsAPictureOfItsBoundsWithRoadsToTheExits) {
    const WorldMap& map = sample_map();
    const MapEntry* entry = nullptr;
    // Keeps the first map that fits. It needs an exit to follow, and a positive half_size because
    // to_pixel divides by it.
    for (const auto& m : map.maps)
        if (!m.connections.empty() && m.half_size > 0 && m.type != "STARTINGCITY") entry = entry ? entry : &m;
    ASSERT_NE(entry, nullptr);
    const Picture picture = decode(draw_minimap(*entry, 1));
    ASSERT_EQ(picture.width, 256);
    ASSERT_EQ(picture.height, 256);
    // Halfway to the first exit lies the road, lighter than the ground beside the picture's corner.
    double x = 0, y = 0;
    // The exit's position is text holding two numbers; both must be read, or x and y would stay 0
    // and point at the centre.
    ASSERT_EQ(std::sscanf(entry->connections.front().pos.c_str(), "%lf %lf", &x, &y), 2);
    // Maps -half_size to half_size onto 0 to 256. With a half_size of 100, 50 gives 150 / 200 *
    // 256 = 192, and the centre gives 128.
    const auto to_pixel = [&](double v) {
        return static_cast<int>((v + entry->half_size) / (2.0 * entry->half_size) * 256);
    };
    const auto road = picture.at(to_pixel(x / 2), to_pixel(y / 2));
    const auto ground = picture.at(3, 3);
    EXPECT_GT(road[0] + road[1] + road[2], ground[0] + ground[1] + ground[2]);
}

TEST(MapImages, EveryTileAndMapHasOnePicture) {
    const WorldMap& map = sample_map();
    const auto pictures = draw_map_images(map);
    EXPECT_EQ(pictures.size(), tile_grid(map).tiles.size() + map.maps.size());
    std::set<std::string> names;
    for (const auto& [name, bytes] : pictures) {
        // The count above would still be right if one name replaced another, so repeated names are
        // looked for separately.
        EXPECT_TRUE(names.insert(name).second) << name;
        int w = 0, h = 0;
        // Reads only the image header, which is much cheaper than decoding each picture.
        EXPECT_TRUE(WebPGetInfo(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &w, &h))
            << name;
    }
    EXPECT_TRUE(names.contains("world/0/0/0.webp"));
    EXPECT_TRUE(names.contains(map.maps.front().technical_name + ".webp"));
}

}  // namespace
}  // namespace tq::sample_world
