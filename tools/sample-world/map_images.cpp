// Draws the world map's tiles and minimaps and writes the tiles manifest.

#include "map_images.hpp"

#if TQ_SAMPLE_WORLD_WEBP
#include <webp/encode.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string_view>

#include "tq/core/json_writer.hpp"

namespace tq::sample_world {

namespace {

// Horizontal stretch put on the drawing after the 45° turn. tile_grid multiplies by it and tile_of
// divides by it, so both must go on using this one constant or land and tiles drift apart.
constexpr double kStretch = 1.41;
constexpr double kCos45 = 0.70710678118654752;
constexpr double kCellSize = 100;  // the hex radius of a layout cell
constexpr std::int32_t kMinimapSize = 256;

struct Rgb {
    double r, g, b;
};

constexpr Rgb kWater{0.16, 0.33, 0.48};
constexpr Rgb kCity{0.72, 0.66, 0.55};
constexpr Rgb kRoad{0.80, 0.72, 0.55};

/// Land colour per biome code (the third part of a technical name).
Rgb biome_colour(std::string_view code) {
    // Codes are matched exactly and case counts. An unlisted or empty code falls through to the
    // dull olive returned below the loop, so a malformed technical name still gets a colour.
    static constexpr std::array<std::pair<std::string_view, Rgb>, 7> colours{{
        {"FR", {0.31, 0.49, 0.23}},
        {"HL", {0.54, 0.60, 0.36}},
        {"MN", {0.55, 0.53, 0.50}},
        {"ST", {0.78, 0.70, 0.42}},
        {"SW", {0.37, 0.42, 0.27}},
        {"MI", {0.55, 0.56, 0.69}},
        {"RO", {0.79, 0.76, 0.64}},
    }};
    for (const auto& [name, colour] : colours)
        if (name == code) return colour;
    return {0.5, 0.5, 0.4};
}

// Gives the nth underscore-separated part, counted from 0, by cutting n leading parts off the
// view. For "A_B_FR_X" and n = 2 it drops "A_" and "B_" and returns "FR"; with too few parts the
// result is empty. The view points into the caller's string, which must outlive it.
std::string_view name_part(std::string_view technical_name, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = technical_name.find('_');
        if (at == std::string_view::npos) return {};
        technical_name.remove_prefix(at + 1);
    }
    return technical_name.substr(0, technical_name.find('_'));
}

/// A steady pseudo-random value in [0, 1) for a lattice point.
double lattice(std::int64_t x, std::int64_t y, std::uint64_t seed) {
    // Negative coordinates turn into large unsigned values and the products wrap modulo 2^64. Both
    // are well defined, so a point hashes the same on every run, which keeps the pictures
    // repeatable.
    auto h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^
             static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL ^ seed;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    // Keeps the top 53 bits and divides by 2^53. A double holds each such value exactly, so the
    // result can't round up to 1.
    return static_cast<double>(h >> 11) / 9007199254740992.0;
}

/// Smooth value noise in [0, 1) over lattice cells of `scale` units.
double noise(double x, double y, double scale, std::uint64_t seed) {
    const double fx = x / scale, fy = y / scale;
    // floor rather than a plain cast, because a cast rounds towards zero and would leave tx or ty
    // negative on the negative side of an axis.
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const double tx = fx - x0, ty = fy - y0;
    // The curve 3t² - 2t³ is flat at 0 and 1, so neighbouring lattice cells join without a visible
    // crease.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
    const double top = lattice(ix, iy, seed) * (1 - sx) + lattice(ix + 1, iy, seed) * sx;
    const double bottom = lattice(ix, iy + 1, seed) * (1 - sx) + lattice(ix + 1, iy + 1, seed) * sx;
    return top * (1 - sy) + bottom * sy;
}

/// Two octaves of noise, as a brightness factor around 1.
double texture(double x, double y, double scale, std::uint64_t seed) {
    // The result stays between 0.86 and 1.14, since the two weights add up to 0.28. The finer
    // octave takes seed + 1 so that it doesn't repeat the pattern of the coarse one.
    return 0.86 + 0.2 * noise(x, y, scale, seed) + 0.08 * noise(x, y, scale / 4, seed + 1);
}

// `at` is the byte offset of the pixel's red value, so callers multiply the pixel index by 3. The
// product is clamped before the cast because a bright shade above 1 would otherwise wrap round to
// a dark byte.
void put(std::vector<std::uint8_t>& rgb, std::size_t at, Rgb c, double shade) {
    const auto byte = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    rgb[at] = byte(c.r * shade);
    rgb[at + 1] = byte(c.g * shade);
    rgb[at + 2] = byte(c.b * shade);
}

std::string webp(const std::vector<std::uint8_t>& rgb, std::int32_t width, std::int32_t height) {
#if !TQ_SAMPLE_WORLD_WEBP
    // A cross build has no WebP library of its target; its pictures are drawn by the host's generator.
    (void)rgb, (void)width, (void)height;
    // Reached only after the pixels are computed, so tiles and minimaps can't be had in such a
    // build, while tile_grid and the manifest still work because they never encode.
    throw std::runtime_error("this build draws no WebP pictures");
#else
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, 82, &out);
    if (size == 0 || out == nullptr) throw std::runtime_error("WebP encoding failed");
    // The library allocated `out`, so the bytes are copied into the string first and the buffer
    // then goes back through WebPFree.
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
#endif
}

/// The axial hex coordinates of a layout point (pointy-top cells of radius 100, as the layout lays them).
std::pair<int, int> hex_of(double x, double y) {
    // Fractional axial coordinates; the point (86.6, 150) gives q = (50 - 50) / 100 = 0 and r = 1,
    // so it is the centre of cell (0, 1).
    const double q = (std::sqrt(3.0) / 3 * x - y / 3) / kCellSize;
    const double r = 2.0 / 3 * y / kCellSize;
    const double s = -q - r;
    double rq = std::round(q), rr = std::round(r);
    const double rs = std::round(s);
    const double dq = std::abs(rq - q), dr = std::abs(rr - r), ds = std::abs(rs - s);
    // The three coordinates must add up to 0, which separate rounding can break, so the one with
    // the largest error is worked out from the other two. For q = 0.4, r = 0.4, s = -0.8 rounding
    // gives 0, 0, -1; r is replaced and the cell is (0, 1). If s is the worst nothing needs
    // mending, as it isn't returned.
    if (dq > dr && dq > ds)
        rq = -rr - rs;
    else if (dr > ds)
        rr = -rq - rs;
    return {static_cast<int>(rq), static_cast<int>(rr)};
}

struct Land {
    Rgb colour;
    std::uint64_t seed;
};

/// The land of each layout cell, by its hex coordinates.
std::map<std::pair<int, int>, Land> lands(const WorldMap& map) {
    // Keys and pointers refer into map.maps, which must not change while this index is in use. On
    // a repeated index the first map wins.
    std::map<std::string_view, const MapEntry*> entries;
    for (const auto& m : map.maps)
        entries.emplace(m.index, &m);
    std::map<std::pair<int, int>, Land> out;
    std::uint64_t seed = 7;
    for (const auto& zone : map.layout) {
        const auto found = entries.find(zone.index);
        // A zone without a map gets no land, so its cell is drawn as water.
        if (found == entries.end()) continue;
        const MapEntry& m = *found->second;
        const bool city = m.type == "STARTINGCITY" || m.type.starts_with("PLAYERCITY_");
        // Each zone that has a map takes the next seed, starting at 8, so neighbours of one biome
        // differ in texture. Inserting a zone shifts the seeds of those after it and changes their
        // pictures.
        out.emplace(hex_of(zone.x, zone.y),
                    Land{city ? kCity : biome_colour(name_part(m.technical_name, 2)), ++seed});
    }
    return out;
}

std::string tile_of(const TileGrid& grid, const std::map<std::pair<int, int>, Land>& land, int z, int tx,
                    int ty) {
    const std::int32_t n = grid.tile_size;
    // Each zoom level halves the span: with a size of 4096, a tile of zoom 3 covers 512 units, or
    // 2 units per pixel at 256 pixels.
    const double span = static_cast<double>(grid.size_at_zoom0) / (1 << z);
    const double per_pixel = span / n;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(n * n * 3));
    for (std::int32_t j = 0; j < n; ++j) {
        for (std::int32_t i = 0; i < n; ++i) {
            const double px = grid.origin_x + tx * span + (i + 0.5) * per_pixel;
            const double py = grid.origin_y + ty * span + (j + 0.5) * per_pixel;
            // Back from the drawing to the layout: a = x - y, b = x + y.
            const double a = px / (kCos45 * kStretch), b = py / kCos45;
            const double x = (a + b) / 2, y = (b - a) / 2;
            const auto at = static_cast<std::size_t>((j * n + i) * 3);
            // Cell and texture are both looked up in layout coordinates, not tile pixels, so the
            // pattern runs on across tile borders and stays in place between zoom levels.
            const auto found = land.find(hex_of(x, y));
            if (found == land.end())
                put(rgb, at, kWater, texture(x, y, 90, 3));
            else
                put(rgb, at, found->second.colour, texture(x, y, 24, found->second.seed));
        }
    }
    return webp(rgb, n, n);
}

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double length = dx * dx + dy * dy;
    // t is the nearest point's place along the segment, clamped to its ends. For (5, 3) and a
    // segment from (0, 0) to (4, 0), 20 / 16 is cut to 1 and the distance is taken from (4, 0). A
    // segment of no length counts as its start point.
    const double t = length > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

std::string draw_minimap(const MapEntry& m, std::uint64_t seed) {
    const bool city = m.type == "STARTINGCITY" || m.type.starts_with("PLAYERCITY_");
    const Rgb ground = city ? kCity : biome_colour(name_part(m.technical_name, 2));
    std::vector<std::array<double, 2>> exits;
    for (const auto& c : m.connections) {
        double x = 0, y = 0;
        // An exit whose position doesn't start with two numbers is left out and gets no road.
        if (std::sscanf(c.pos.c_str(), "%lf %lf", &x, &y) == 2) exits.push_back({x, y});
    }
    // At least 1, because a half size of 0 would make the texture scale 0 and noise would divide
    // by it.
    const double half = std::max(1, m.half_size);
    // This is half the road's width: for a half size of 400 it is 10, and a darker verge reaches
    // out to 16. Without exits `nearest` stays at 1e9 and the whole picture is ground.
    const double road = half * 0.025;
    const std::int32_t n = kMinimapSize;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(n * n * 3));
    for (std::int32_t j = 0; j < n; ++j) {
        for (std::int32_t i = 0; i < n; ++i) {
            // The image spans the minimap bounds: -half .. half on both axes, x to the right, y down.
            const double x = -half + (i + 0.5) * 2 * half / n;
            const double y = -half + (j + 0.5) * 2 * half / n;
            double nearest = 1e9;
            for (const auto& e : exits)
                nearest = std::min(nearest, segment_distance(x, y, 0, 0, e[0], e[1]));
            const auto at = static_cast<std::size_t>((j * n + i) * 3);
            if (nearest < road)
                put(rgb, at, kRoad, texture(x, y, half / 20, seed));
            else
                put(rgb, at, ground, texture(x, y, half / 6, seed) * (nearest < road * 1.6 ? 0.85 : 1.0));
        }
    }
    return webp(rgb, n, n);
}

TileGrid tile_grid(const WorldMap& map) {
    double min_x = 1e18, min_y = 1e18, max_x = -1e18, max_y = -1e18;
    for (const auto& zone : map.layout) {
        // The cell is a flat x, y, x, y list; the bound on i + 1 skips an unpaired last value.
        for (std::size_t i = 0; i + 1 < zone.cell.size(); i += 2) {
            const double x = zone.cell[i], y = zone.cell[i + 1];
            const double px = (x - y) * kCos45 * kStretch, py = (x + y) * kCos45;
            min_x = std::min(min_x, px);
            max_x = std::max(max_x, px);
            min_y = std::min(min_y, py);
            max_y = std::max(max_y, py);
        }
    }
    TileGrid grid;
    // The limits are still crossed when no zone has a corner, and the default grid goes back with
    // an empty tile list.
    if (min_x > max_x) return grid;
    // A margin of water around the land, then a square from the top-left corner.
    constexpr double margin = 120;
    grid.origin_x = static_cast<std::int32_t>(std::floor(min_x - margin));
    grid.origin_y = static_cast<std::int32_t>(std::floor(min_y - margin));
    // Measured from the rounded origin, so the full margin remains on the right and bottom.
    const double w = max_x + margin - grid.origin_x, h = max_y + margin - grid.origin_y;
    grid.size_at_zoom0 = static_cast<std::int32_t>(std::ceil(std::max(w, h)));
    for (int z = grid.min_zoom; z <= grid.max_zoom; ++z) {
        const double span = static_cast<double>(grid.size_at_zoom0) / (1 << z);
        // A tile is listed if its top left corner lies inside w by h. With size 1000, h = 600 and
        // zoom 2 the rows start at 0, 250 and 500, and the one at 750 is dropped.
        for (int ty = 0; ty < (1 << z) && ty * span < h; ++ty)
            for (int tx = 0; tx < (1 << z) && tx * span < w; ++tx)
                grid.tiles.push_back(std::to_string(z) + "/" + std::to_string(tx) + "/" + std::to_string(ty));
    }
    return grid;
}

PageTable write_tiles_manifest(const WorldMap& map) {
    const TileGrid grid = tile_grid(map);
    std::string out;
    tq::core::JsonWriter w(out);
    w.begin_object().field("tileSize", grid.tile_size).key("origin").begin_array();
    w.number(grid.origin_x).number(grid.origin_y).end_array();
    w.field("sizeAtZoom0", grid.size_at_zoom0)
        .field("minZoom", grid.min_zoom)
        .field("maxZoom", grid.max_zoom);
    w.key("tiles").begin_array();
    for (const auto& t : grid.tiles)
        w.string(t);
    w.end_array().end_object();
    return {"world-tiles.json", out};
}

// Rebuilds the land lookup on each call, which draw_map_images avoids by sharing one among its
// tiles. The tile needn't be listed in the grid; one beyond the land comes out as water.
std::string draw_tile(const WorldMap& map, const TileGrid& grid, int z, int x, int y) {
    return tile_of(grid, lands(map), z, x, y);
}

std::vector<std::pair<std::string, std::string>> draw_map_images(const WorldMap& map) {
    std::vector<std::pair<std::string, std::string>> out;
    const TileGrid grid = tile_grid(map);
    const auto land = lands(map);
    for (const auto& key : grid.tiles) {
        int z = 0, x = 0, y = 0;
        // Reads back the "z/x/y" text that tile_grid composed, so the two formats must change
        // together.
        if (std::sscanf(key.c_str(), "%d/%d/%d", &z, &x, &y) != 3) continue;
        out.emplace_back("world/" + key + ".webp", tile_of(grid, land, z, x, y));
    }
    // Minimap seeds follow the order of map.maps, starting at 102, so reordering maps alters their
    // textures.
    std::uint64_t seed = 101;
    for (const auto& m : map.maps)
        out.emplace_back(m.technical_name + ".webp", draw_minimap(m, ++seed));
    return out;
}

}  // namespace tq::sample_world
