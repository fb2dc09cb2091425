// Writes the world map's page tables: the zone catalogue, the map layers, the world layout and the tiles
// manifest.

#include "map_images.hpp"
#include "tq/core/json_writer.hpp"
#include "world_map.hpp"

namespace tq::sample_world {

namespace {

using tq::core::JsonWriter;

// Wraps each string in an object of one field: key "portals" and field "name" give
// "portals":[{"name":"..."}]. It writes a key, so the caller must have an object open. An empty
// list still yields the key with an empty array.
void strings(JsonWriter& w, std::string_view key, const std::vector<std::string>& values,
             std::string_view field) {
    w.key(key).begin_array();
    for (const auto& v : values)
        w.begin_object().field(field, v).end_object();
    w.end_array();
}

// Writes one array element per map in the order of map.maps. The text is produced in a single
// pass, so each begin needs its end at the right spot; a new field must go in where the map's own
// object is the innermost open one.
std::string catalogue(const WorldMap& map) {
    std::string out;
    JsonWriter w(out);
    w.begin_array();
    for (const auto& m : map.maps) {
        w.begin_object().field("index", m.index).field("displayName", m.display_name);
        w.field("technicalName", m.technical_name).field("type", m.type);
        w.key("connections").begin_array();
        for (const auto& c : m.connections) {
            w.begin_object().field("to", c.to).field("roadType", c.road_type).field("pos", c.pos);
            // Both targets are left out when empty, so a reader must treat a missing key as no
            // target instead of expecting an empty string.
            if (!c.leads_to.empty()) w.field("leadsTo", c.leads_to);
            if (!c.tunnel_to.empty()) w.field("tunnelTo", c.tunnel_to);
            w.end_object();
        }
        w.end_array().key("dungeons").begin_array();
        for (const auto& d : m.dungeons)
            w.begin_object().field("type", d.type).field("kind", d.kind).end_object();
        w.end_array();
        strings(w, "portals", m.portals, "name");
        strings(w, "smugglers", m.smugglers, "id");
        w.key("places").begin_array();
        for (const auto& p : m.places)
            w.begin_object().field("kind", p.kind).field("type", p.type).field("pos", p.pos).end_object();
        w.end_array().key("resources").begin_array();
        for (const auto& r : m.resources)
            w.begin_object().field("type", r.type).field("tier", r.tier).field("count", r.count).end_object();
        w.end_array();
        strings(w, "chests", m.chests, "size");
        strings(w, "territories", m.territories, "id");
        strings(w, "worldBosses", m.world_bosses, "type");
        // The bounds are "x y" texts of a square around the origin: a half size of 400 gives "-400
        // -400" and "400 400". draw_minimap spans the same square, so positions on the picture
        // match as long as both use half_size.
        const std::string lo = std::to_string(-m.half_size), hi = std::to_string(m.half_size);
        w.key("geometry").begin_object();
        w.field("minimapBoundsMin", lo + " " + lo).field("minimapBoundsMax", hi + " " + hi).end_object();
        w.end_object();
    }
    w.end_array();
    return out;
}

// Unlike the catalogue this is an object keyed by map index, so a repeated index would write the
// same key twice. A map without pois or spots still gets its entry with empty arrays.
std::string layers(const WorldMap& map) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    for (const auto& m : map.maps) {
        w.key(m.index).begin_object().key("pois").begin_array();
        for (const auto& p : m.pois)
            w.begin_object()
                .field("ref", p.ref)
                .field("pos", p.pos)
                .field("category", p.category)
                .end_object();
        w.end_array().key("spots").begin_array();
        for (const auto& s : m.spots) {
            w.begin_object().field("type", s.type).field("density", s.density).key("tiers").begin_array();
            for (const auto t : s.tiers)
                w.number(t);
            w.end_array().key("points").begin_array();
            // Points are bare [x, y] pairs, so their meaning rests on the order alone.
            for (const auto& [x, y] : s.points)
                w.begin_array().number(x).number(y).end_array();
            w.end_array().end_object();
        }
        w.end_array().end_object();
    }
    w.end_object();
    return out;
}

// Takes links that have nothing but two ends, and needs an open object just as strings does.
void pairs(JsonWriter& w, std::string_view key,
           const std::vector<std::pair<std::string, std::string>>& links) {
    w.key(key).begin_array();
    for (const auto& [from, to] : links)
        w.begin_object().field("from", from).field("to", to).end_object();
    w.end_array();
}

std::string layout(const WorldMap& map) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().key("bounds").begin_object();
    w.field("minX", map.min_x).field("minY", map.min_y).field("maxX", map.max_x).field("maxY", map.max_y);
    w.end_object().key("zones").begin_array();
    for (const auto& z : map.layout) {
        w.begin_object().field("index", z.index).field("x", z.x).field("y", z.y).key("cell").begin_array();
        // The corners stay one flat x, y, x, y list, the same form in which tile_grid reads them.
        for (const auto v : z.cell)
            w.number(v);
        w.end_array();
        // Left out when empty, so readers must allow for its absence.
        if (!z.time_region.empty()) w.field("timeRegion", z.time_region);
        w.key("features").begin_object().field("dungeons", z.dungeons).field("chests", z.chests).end_object();
        w.end_object();
    }
    w.end_array();
    pairs(w, "roads", map.roads);
    // Written out here and not through pairs, because a tunnel carries an index besides its two
    // ends.
    w.key("tunnels").begin_array();
    for (const auto& t : map.tunnels)
        w.begin_object().field("index", t.index).field("from", t.from).field("to", t.to).end_object();
    w.end_array();
    pairs(w, "dungeonLinks", map.dungeon_links);
    w.end_object();
    return out;
}

}  // namespace

// The four tables are built from one map and must be written from the same state of it, since they
// refer to each other's zones by index. The manifest is text only, so this also works in a build
// that can't encode WebP.
std::vector<PageTable> write_map_tables(const WorldMap& map) {
    return {{"zones.json", catalogue(map)},
            {"map-layers.json", layers(map)},
            {"world-layout.json", layout(map)},
            write_tiles_manifest(map)};
}

}  // namespace tq::sample_world
