// Lays out the invented world's maps. The cities sit in the middle of a hexagonal grid and the open country
// rings them by tier, so the safe low tiers lie near the cities and the black zones at the edge; the roads
// (tunnels), dungeons and expeditions hang off the grid as links. Every grid map keeps the road to a
// neighbour nearer the middle, so the whole world is one connected country.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string_view>

#include "world_map.hpp"

namespace tq::sample_world {

namespace {

/// std::mt19937_64 is fully specified, so one seed gives the same numbers everywhere; no distribution
/// objects (those differ between libraries).
class Dice {
  public:
    // The world seed is mixed with a constant, so an engine seeded elsewhere with the plain world
    // seed runs through a different sequence.
    explicit Dice(std::uint64_t seed) : engine_(seed ^ 0x6d61702d776f726cULL) {}
    // A bound of 0 returns 0 without drawing, so it does not advance the engine. Otherwise the
    // result lies in 0 to n - 1 and costs exactly one draw.
    std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(engine_() % n); }
    // Both ends are included: between(0, 40) asks below for 41 values. Needs lo <= hi.
    std::int32_t between(std::int32_t lo, std::int32_t hi) {
        return lo + static_cast<std::int32_t>(below(static_cast<std::uint32_t>(hi - lo + 1)));
    }

  private:
    std::mt19937_64 engine_;
};

/// The kind of a cluster type without its tier suffix: "OPENPVP_RED_T5" -> "OPENPVP_RED".
std::string_view kind_of(std::string_view cluster_type) {
    // Only "_T" plus a single digit 1 to 8 at the very end counts as a tier; "X_T9" or "X_T10"
    // comes back whole. The result is a view into the argument, so the caller's string must
    // outlive it.
    const auto at = cluster_type.rfind("_T");
    if (at != std::string_view::npos && at + 3 == cluster_type.size() && cluster_type[at + 2] >= '1' &&
        cluster_type[at + 2] <= '8')
        return cluster_type.substr(0, at);
    return cluster_type;
}

struct Biome {
    std::string_view code;
    std::string_view faction;
    std::array<std::string_view, 2> resources;  ///< the two the biome is rich in
};
constexpr std::array<Biome, 5> country_biomes{{
    {"FR", "KPR", {"wood", "hide"}},
    {"HL", "HER", {"rock", "fiber"}},
    {"MN", "UND", {"ore", "rock"}},
    {"ST", "MOR", {"fiber", "hide"}},
    {"SW", "HER", {"fiber", "wood"}},
}};
constexpr Biome mists_biome{"MI", "MOR", {"fiber", "wood"}};
constexpr Biome avalon_biome{"RO", "AVA", {"ore", "hide"}};
constexpr std::array<std::string_view, 5> resource_types{"fiber", "hide", "wood", "rock", "ore"};
constexpr std::array<std::string_view, 3> time_regions{"dawn", "noon", "dusk"};

/// Axial hex coordinates, ring by ring from the middle: ring 0 is one cell, ring r has 6r cells.
std::vector<std::pair<int, int>> spiral(std::size_t count) {
    // Each step runs along one side of the ring. The six add up to zero, so walking them all
    // closes the ring without visiting a cell twice.
    static constexpr std::array<std::pair<int, int>, 6> steps{
        {{1, 0}, {1, -1}, {0, -1}, {-1, 0}, {-1, 1}, {0, 1}}};
    std::vector<std::pair<int, int>> cells{{0, 0}};
    // Whole rings are added until there are enough cells, and the resize below cuts the surplus.
    // For a count of 10, rings 0 to 2 give 1 + 6 + 12 = 19 cells and the last nine go; a count of
    // 0 drops even the middle cell.
    for (int ring = 1; cells.size() < count; ++ring) {
        int q = -ring, r = ring;  // start at the ring's corner in direction (-1, +1)
        for (const auto& [dq, dr] : steps) {
            for (int i = 0; i < ring; ++i) {
                cells.emplace_back(q, r);
                q += dq;
                r += dr;
            }
        }
    }
    cells.resize(count);
    return cells;
}

// The sum is twice the hex distance, so neighbours give exactly 2. A difference of (1, -1) gives 1
// + 1 + 0 = 2, (1, 1) gives 1 + 1 + 2 = 4, and a cell compared with itself gives 0.
bool adjacent(std::pair<int, int> a, std::pair<int, int> b) {
    const int dq = a.first - b.first, dr = a.second - b.second;
    return (std::abs(dq) + std::abs(dr) + std::abs(dq + dr)) == 2;
}

// The form of a position on the flat map: two whole numbers and one space. add_layers splits
// connection positions at that space, so the two must change together.
std::string xy(std::int32_t x, std::int32_t y) {
    return std::to_string(x) + " " + std::to_string(y);
}

/// A grid map's type, colour word and region: what the zone rules and the page read from the names.
struct Country {
    std::string type;
    std::string_view region;
    std::uint8_t depth = 0;  ///< black zones: how deep into the outlands
};

Country country_of(std::string_view kind, std::size_t ring, std::size_t rings) {
    if (kind == "CITY") return {"STARTINGCITY", "ROY"};
    if (kind == "SAFEAREA") return {"SAFEAREA", "ROY"};
    if (kind == "OPENPVP_YELLOW") return {"OPENPVP_YELLOW", "ROY"};
    if (kind == "OPENPVP_RED") return {"OPENPVP_RED", "ROY"};
    if (kind == "OPENPVP_BLACK") {
        // ring never exceeds rings, so the quotient is 0, 1 or 2 and the depth 1 to 3. With rings
        // = 5, ring 1 gives 3 / 6 = 0 and depth 1, ring 2 gives 6 / 6 = 1 and depth 2, ring 4
        // gives 12 / 6 = 2 and depth 3. A grid of at most one ring around the middle has depth 1
        // throughout.
        const auto depth = static_cast<std::uint8_t>(1 + (rings > 1 ? (ring * 3) / (rings + 1) : 0) % 3);
        return {"OPENPVP_BLACK_" + std::to_string(depth), "OUT", depth};
    }
    if (kind == "PASSAGE") return {"PASSAGE_MISTS", "MIS"};
    return {std::string(kind), "ROY"};
}

std::string upper_of(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The biome's two resources go in first, at the map's own tier, and add_layers relies on that when
// it reads the tier of the front entry. A tier 5 map gets two entries of tier 5, one of tier 4 and
// one of tier 1; a tier 1 map gets just the first two. Tier 0 counts as 1.
void add_resources(MapEntry& m, const Biome& biome, std::uint8_t tier, Dice& dice) {
    const std::uint8_t t = tier == 0 ? 1 : tier;
    for (const auto type : biome.resources)
        m.resources.push_back({std::string(type), t, 20 + dice.below(60)});
    // A third kind of lower tier, and some tier-1 scraps everywhere (the page leaves those out above tier 1).
    const auto other = resource_types[dice.below(resource_types.size())];
    if (t > 2)
        m.resources.push_back({std::string(other), static_cast<std::uint8_t>(t - 1), 5 + dice.below(20)});
    if (t > 1) m.resources.push_back({std::string(biome.resources[0]), 1, 3 + dice.below(10)});
}

// Turns the finished map into points of interest and resource spots. It reads connections, places,
// dungeons and resources, so whatever is added to those afterwards gets no marker.
void add_layers(MapEntry& m, Dice& dice) {
    const std::int32_t h = m.half_size;
    auto pos3 = [&](std::int32_t x, std::int32_t z) {
        return std::to_string(x) + " " + std::to_string(dice.between(0, 40)) + " " + std::to_string(z);
    };
    // Keeps random spots out of the outer tenth of the map: a half size of 300 gives -270 to 270
    // on either axis.
    auto spot = [&] { return dice.between(-h * 9 / 10, h * 9 / 10); };
    for (const auto& c : m.connections) {
        // Connection positions come from xy and have no height; pos3 rolls one when the marker is
        // made.
        const auto space = c.pos.find(' ');
        const auto x = static_cast<std::int32_t>(std::stol(c.pos.substr(0, space)));
        const auto z = static_cast<std::int32_t>(std::stol(c.pos.substr(space + 1)));
        // Plain roads and dungeon entrances leave leads_to empty and so fall through to "exit".
        m.pois.push_back({"EXIT_" + c.to, pos3(x, z),
                          c.leads_to == "den"      ? "den"
                          : c.leads_to == "tunnel" ? "portal"
                                                   : "exit"});
    }
    for (const auto& p : m.places) {
        if (p.kind == "bank") m.pois.push_back({"BANK_" + m.index, pos3(0, 0), "bank"});
        if (p.kind == "outpost") m.pois.push_back({"OUTPOST_" + m.index, pos3(spot(), spot()), "outpost"});
    }
    // Besides the dungeons rolled for the map itself, this list holds the static dungeons and
    // expeditions that chose it as host.
    for (std::size_t i = 0; i < m.dungeons.size(); ++i)
        m.pois.push_back({"DUNGEON_ENTRANCE_" + m.dungeons[i].type, pos3(spot(), spot()), "dungeon"});
    if (m.type != "STARTINGCITY") {
        static constexpr std::array<std::string_view, 3> sizes{"SOLO", "GROUP", "RAID"};
        const std::uint32_t camps = 1 + dice.below(4);
        for (std::uint32_t i = 0; i < camps; ++i)
            m.pois.push_back(
                {"MOBCAMP_PVE_" + std::string(sizes[dice.below(sizes.size())]) + "_" + std::to_string(i + 1),
                 pos3(spot(), spot()), "pve"});
        m.pois.push_back({"DYNAMIC_EVENT_" + m.index, pos3(spot(), spot()), "dynamic"});
    }
    static constexpr std::array<std::string_view, 3> densities{"high", "medium", "low"};
    for (const auto& r : m.resources) {
        // Tier 1 scraps get no spot on a higher map, while on a tier 1 map the front entry is tier
        // 1 too and nothing is skipped. front() is valid because the loop only runs when there are
        // resources.
        if (r.tier == 1 && m.resources.front().tier != 1) continue;
        ResourceSpot s{r.type, std::string(densities[dice.below(densities.size())]), {r.tier}, {}};
        // Three to eight points. The marker below sits on points[0], so the count must never reach
        // zero.
        const std::uint32_t points = 3 + dice.below(6);
        for (std::uint32_t i = 0; i < points; ++i)
            s.points.emplace_back(spot(), spot());
        m.pois.push_back(
            {"RESOURCE_" + upper_of(r.type), pos3(s.points[0].first, s.points[0].second), "resource"});
        // Moved only after the marker above has read the spot's first point.
        m.spots.push_back(std::move(s));
    }
}

}  // namespace

// The grid maps are built first, and for them maps[i], layout[i] and cells[i] describe the same
// place. Linked maps are then appended to maps alone, so layout.size() marks where the grid part
// ends; the later loops depend on this.
WorldMap build_world_map(const World& world) {
    WorldMap out;
    // Everything rolled below comes from this one stream in order, so an added, removed or moved
    // draw changes what follows it for the same seed.
    Dice dice(world.seed);

    // The grid: cities, then open country by tier and colour, then the mists passages.
    static constexpr std::array<std::string_view, 6> order{"CITY",        "SAFEAREA",      "OPENPVP_YELLOW",
                                                           "OPENPVP_RED", "OPENPVP_BLACK", "PASSAGE"};
    std::vector<const Zone*> grid;
    std::vector<const Zone*> linked;  // tunnels, dungeons, expeditions
    for (const auto& z : world.zones) {
        // Zones without a map name are left out here, which is why map_name can be dereferenced
        // further down without another check.
        if (!z.map_name) continue;
        const auto kind = kind_of(z.cluster_type);
        if (std::find(order.begin(), order.end(), kind) != order.end()) {
            grid.push_back(&z);
        } else {
            linked.push_back(&z);
        }
    }
    // Sorts by tier first and by place in the order list second, so a tier 4 SAFEAREA is {4, 1}, a
    // tier 4 OPENPVP_RED {4, 3}, and both come before anything of tier 5. Cities get {0, 0}
    // whatever their tier.
    auto rank = [&](const Zone* z) {
        const auto kind = kind_of(z->cluster_type);
        const auto at = static_cast<std::size_t>(std::find(order.begin(), order.end(), kind) - order.begin());
        return kind == "CITY" ? std::pair<std::size_t, std::size_t>{0, 0}
                              : std::pair{std::size_t{z->tier}, at};
    };
    // Stable, so zones of equal rank keep the world's order and the layout does not depend on how
    // the library sorts.
    std::stable_sort(grid.begin(), grid.end(),
                     [&](const Zone* a, const Zone* b) { return rank(a) < rank(b); });

    // The spiral runs outwards, so the rank order becomes distance from the middle: grid[i] takes
    // cells[i].
    const auto cells = spiral(grid.size());
    std::size_t rings = 0;
    for (const auto& [q, r] : cells)
        rings = std::max<std::size_t>(
            rings, static_cast<std::size_t>((std::abs(q) + std::abs(r) + std::abs(q + r)) / 2));
    constexpr double size = 100;  // cell radius on the world view
    const double root3 = std::sqrt(3.0);
    std::map<std::string, std::size_t> by_index;

    for (std::size_t i = 0; i < grid.size(); ++i) {
        const Zone& z = *grid[i];
        const auto [q, r] = cells[i];
        const auto ring = static_cast<std::size_t>((std::abs(q) + std::abs(r) + std::abs(q + r)) / 2);
        const auto kind = kind_of(z.cluster_type);
        const Country country = country_of(kind, ring, rings);
        // Biomes as slices around the middle; passages lie in the mists.
        const double angle = std::atan2(1.5 * r, root3 * (q + r / 2.0));
        // Shifts the angle from -pi..pi to 0..5 and takes the whole part. The cell (1, 0) has
        // angle 0, giving 2.5 and slice 2. An angle of exactly pi gives 5, which the remainder
        // wraps to slice 0 instead of running past the array.
        const auto slice =
            static_cast<std::size_t>(std::floor((angle + std::numbers::pi) / (2 * std::numbers::pi) * 5)) % 5;
        const Biome& biome = kind == "PASSAGE" ? mists_biome : country_biomes[slice];

        MapEntry m;
        m.index = z.id;
        m.display_name = *z.map_name;
        m.technical_name = z.id + "_" + (kind == "CITY" ? "CTY" : "WRL") + "_" + std::string(biome.code) +
                           "_" + (dice.below(2) ? "A" : "B");
        // Cities have no tier, and so no faction or region part either.
        if (z.tier > 0)
            m.technical_name += "_T" + std::to_string(z.tier) + "_" + std::string(biome.faction) + "_" +
                                std::string(country.region);
        if (country.depth > 0) m.technical_name += "_Q" + std::to_string(country.depth);
        m.type = country.type;
        m.half_size = 300 + 50 * static_cast<std::int32_t>(dice.below(5));
        if (kind == "CITY") {
            m.places.push_back({"bank", "BANK", "0 0"});
            m.portals.push_back("Portal_Exit_" + *z.map_name);
        } else {
            add_resources(m, biome, z.tier, dice);
            static constexpr std::array<std::string_view, 3> sizes{"small", "medium", "big"};
            // Safe areas get 0 or 1 chest, black zones 3 to 6 and the rest 1 to 3. Only black
            // zones draw from all three sizes; elsewhere "big" is out of reach.
            const std::uint32_t chests = country.type == "SAFEAREA" ? dice.below(2)
                                         : country.depth > 0        ? 3 + dice.below(4)
                                                                    : 1 + dice.below(3);
            for (std::uint32_t c = 0; c < chests; ++c)
                m.chests.emplace_back(sizes[dice.below(country.depth > 0 ? 3 : 2)]);
            if (kind != "SAFEAREA" && kind != "PASSAGE") {
                static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kinds{
                    {{"RANDOMDUNGEON_SOLO", "solo"},
                     {"RANDOMDUNGEON_GROUP", "group"},
                     {"CORRUPTED_DUNGEON", "corrupted"},
                     {"HELLGATE_2V2", "hellgate"}}};
                const std::uint32_t dungeons = dice.below(4);
                for (std::uint32_t d = 0; d < dungeons; ++d) {
                    const auto& [type, dungeon_kind] = kinds[dice.below(kinds.size())];
                    m.dungeons.push_back({std::string(type), std::string(dungeon_kind)});
                }
            }
        }
        // Only black zones have a depth above 0, so this stands for a test of the kind.
        if (country.depth > 0) {
            m.places.push_back({"outpost", "OUTPOST", xy(0, 0)});
            m.territories.push_back(z.id + "-TERRITORY-1");
            if (dice.below(3) == 0) {
                m.places.push_back({"smuggler_marketplace", "SMUGGLER", xy(m.half_size / 2, 0)});
                m.smugglers.push_back("SMUGGLER_" + z.id);
            }
            if (z.tier == 8) m.world_bosses.push_back("WORLDBOSS_" + z.id);
        }
        if (kind == "PASSAGE") m.places.push_back({"mist_trader", "MIST_TRADER", xy(0, m.half_size / 3)});

        LayoutZone cell;
        cell.index = z.id;
        // Centre of a hexagon standing on a corner: a step in q moves 173 to the right, a step in
        // r moves 87 to the right and 150 along y.
        cell.x = static_cast<std::int32_t>(std::lround(size * root3 * (q + r / 2.0)));
        cell.y = static_cast<std::int32_t>(std::lround(size * 1.5 * r));
        // Corners lie at -30, 30, 90 and so on up to 270 degrees, stored flat as x, y, x, y:
        // twelve numbers for a cell.
        for (int corner = 0; corner < 6; ++corner) {
            const double a = std::numbers::pi / 180 * (60 * corner - 30);
            cell.cell.push_back(cell.x + static_cast<std::int32_t>(std::lround(size * std::cos(a))));
            cell.cell.push_back(cell.y + static_cast<std::int32_t>(std::lround(size * std::sin(a))));
        }
        if (country.depth > 0) cell.time_region = std::string(time_regions[dice.below(time_regions.size())]);
        // The margin equals the cell radius, so the bounds take in the corners as well as the
        // centre.
        out.min_x = std::min(out.min_x, cell.x - 100);
        out.max_x = std::max(out.max_x, cell.x + 100);
        out.min_y = std::min(out.min_y, cell.y - 100);
        out.max_y = std::max(out.max_y, cell.y + 100);
        by_index.emplace(m.index, out.maps.size());
        out.maps.push_back(std::move(m));
        out.layout.push_back(std::move(cell));
    }

    // Roads between neighbours: the first road to a cell nearer the middle always, the others most times.
    auto exit_pos = [&](const MapEntry& from, std::size_t a, std::size_t b) {
        // Puts the exit on the side facing the neighbour, at nine tenths of the half size. A
        // neighbour straight to the right gives dx = 173, dy = 0, so a half size of 400 puts it at
        // "360 0". The floor of 1.0 on the length prevents a division by zero.
        const double dx = out.layout[b].x - out.layout[a].x, dy = out.layout[b].y - out.layout[a].y;
        const double len = std::max(1.0, std::hypot(dx, dy));
        const double reach = from.half_size * 0.9;
        return xy(static_cast<std::int32_t>(std::lround(dx / len * reach)),
                  static_cast<std::int32_t>(std::lround(dy / len * reach)));
    };
    for (std::size_t b = 1; b < cells.size(); ++b) {
        bool kept = false;
        // Scans from the middle outwards. Each cell past the first touches one in the ring before
        // it, and that ring has lower indices, so the first hit is always nearer the middle.
        for (std::size_t a = 0; a < b; ++a) {
            if (!adjacent(cells[a], cells[b])) continue;
            // The first road is kept without a roll, which holds the grid together; each later one
            // is dropped one time in three.
            if (kept && dice.below(3) == 0) continue;
            kept = true;
            const std::string road =
                out.maps[a].type == "STARTINGCITY" || out.maps[b].type == "STARTINGCITY" ? "road" : "path";
            // Each end gets its own connection with an exit facing the other, while the pair
            // enters the roads list once.
            out.maps[a].connections.push_back({out.maps[b].index, road, exit_pos(out.maps[a], a, b), "", ""});
            out.maps[b].connections.push_back({out.maps[a].index, road, exit_pos(out.maps[b], b, a), "", ""});
            out.roads.emplace_back(out.maps[a].index, out.maps[b].index);
        }
    }

    // Tunnels join two far-apart zones of the outer rings; dungeons and expeditions open from the open
    // country of their own tier; black zones have a den.
    std::vector<std::size_t> outer;
    // Keeps indices, not pointers, because maps still grows below and may move its entries. Only
    // red and black zones qualify.
    for (std::size_t i = 0; i < out.maps.size(); ++i)
        if (out.maps[i].type.rfind("OPENPVP_", 0) == 0 && out.maps[i].type != "OPENPVP_YELLOW")
            outer.push_back(i);
    std::size_t next_outer = 0;
    for (const Zone* z : linked) {
        const auto kind = kind_of(z->cluster_type);
        const std::uint8_t tier = z->tier == 0 ? 4 : z->tier;
        MapEntry m;
        m.index = z->id;
        m.display_name = *z->map_name;
        m.half_size = 200;
        if (kind == "TUNNEL" && outer.size() >= 2) {
            const std::size_t a = outer[next_outer++ % outer.size()];
            // next_outer has already moved on here. With ten outer zones the first tunnel joins
            // entries 0 and 6, the next 1 and 7.
            const std::size_t b = outer[(next_outer + outer.size() / 2) % outer.size()];
            m.technical_name = z->id + "_RDS_RO_A_T" + std::to_string(tier) + "_AVA_AVA";
            m.type = tier >= 6 ? "TUNNEL_DEEP" : "TUNNEL_LOW";
            add_resources(m, avalon_biome, tier, dice);
            m.chests.emplace_back("big");
            m.connections.push_back({out.maps[a].index, "tunnel", xy(-180, 0), "", ""});
            m.connections.push_back({out.maps[b].index, "tunnel", xy(180, 0), "", ""});
            // The outer zones' side names "tunnel" and the zone at the far end, which gives it a
            // portal marker; the tunnel's own two exits leave both empty.
            out.maps[a].connections.push_back(
                {m.index, "tunnel", xy(0, out.maps[a].half_size / 2), "tunnel", out.maps[b].index});
            out.maps[b].connections.push_back(
                {m.index, "tunnel", xy(0, -out.maps[b].half_size / 2), "tunnel", out.maps[a].index});
            out.tunnels.push_back({m.index, out.maps[a].index, out.maps[b].index});
        } else {
            // The open map of the same tier with the fewest links so far, else the first of the grid.
            std::size_t host = 0;
            std::size_t fewest = SIZE_MAX;
            // Stops at layout.size(), so a linked map is never chosen as host. The comparison is
            // strict, so on a tie the map nearest the front wins.
            for (std::size_t i = 0; i < out.layout.size(); ++i) {
                if (out.maps[i].technical_name.find("_T" + std::to_string(tier) + "_") == std::string::npos)
                    continue;
                if (out.maps[i].dungeons.size() < fewest) {
                    fewest = out.maps[i].dungeons.size();
                    host = i;
                }
            }
            const bool expedition = kind == "EXPEDITION";
            m.technical_name = z->id + "_WRL_" + std::string(country_biomes[dice.below(5)].code) + "_D_T" +
                               std::to_string(tier) + "_KPR_ROY";
            m.type = expedition ? "EXPEDITION" : "DUNGEON_STATIC";
            m.chests.emplace_back("medium");
            m.connections.push_back({out.maps[host].index, "entrance", xy(0, 0), "", ""});
            // Raises the host's dungeon count, so the next linked zone of this tier prefers a map
            // with fewer and they spread out.
            out.maps[host].dungeons.push_back({z->id, expedition ? "expedition" : "static"});
            out.dungeon_links.emplace_back(out.maps[host].index, m.index);
        }
        by_index.emplace(m.index, out.maps.size());
        out.maps.push_back(std::move(m));
    }
    for (std::size_t i = 0; i < out.layout.size(); ++i) {
        MapEntry& m = out.maps[i];
        if (m.type.rfind("OPENPVP_BLACK_", 0) == 0 && dice.below(2) == 0) {
            m.connections.push_back({m.index + "-HELLDEN", "den", xy(-m.half_size / 2, 0), "den", ""});
            m.places.push_back({"hell_hellden_portal", "HELLDEN_PORTAL", xy(-m.half_size / 2, 0)});
        }
        // Counted only now, because linked zones have been adding dungeons to their hosts up to
        // this point.
        out.layout[i].dungeons = static_cast<std::uint32_t>(m.dungeons.size());
        out.layout[i].chests = static_cast<std::uint32_t>(m.chests.size());
    }
    // Comes last, once roads, tunnels, dens and hosted dungeons are all in place, and covers the
    // linked maps as well as the grid.
    for (auto& m : out.maps)
        add_layers(m, dice);
    return out;
}

}  // namespace tq::sample_world
