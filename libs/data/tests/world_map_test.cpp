// The world map of the sample world: every map zone is on it, its links resolve, its country is one
// connected whole, and its names say what the zone rules say of the zone.

#include <gtest/gtest.h>

#include <map>
#include <queue>
#include <set>
#include <string>

#include "world.hpp"
#include "world_map.hpp"

namespace tq::sample_world {
namespace {

/// Each world is built once for all the tests (the full one takes a while under the sanitizers).
const std::pair<World, WorldMap>& world_and_map(bool full) {
    static const auto make = [](bool f) {
        World w = build_world(f ? full_size() : sample_size(), 1);
        WorldMap m = build_world_map(w);
        return std::pair{std::move(w), std::move(m)};
    };
    if (full) {
        static const auto whole = make(true);
        return whole;
    }
    static const auto sample = make(false);
    return sample;
}

class WorldMapOf : public ::testing::TestWithParam<bool> {
  protected:
    const World& world = world_and_map(GetParam()).first;
    const WorldMap& map = world_and_map(GetParam()).second;
};

TEST_P(WorldMapOf, HoldsEveryMapZoneOnceAndItsLinksResolve) {
    std::map<std::string, const MapEntry*> by_index;
    for (const auto& m : map.maps)
        EXPECT_TRUE(by_index.emplace(m.index, &m).second) << m.index << " twice";
    std::size_t map_zones = 0;
    for (const auto& z : world.zones) {
        if (!z.map_name) continue;
        ++map_zones;
        ASSERT_TRUE(by_index.count(z.id)) << z.id;
        EXPECT_EQ(by_index[z.id]->display_name, *z.map_name);
        // The name's tier part is the zone's tier; only the cities have none.
        const std::string& name = by_index[z.id]->technical_name;
        if (z.tier > 0) {
            EXPECT_NE(name.find("_T" + std::to_string(z.tier) + "_"), std::string::npos) << name;
        } else {
            EXPECT_EQ(by_index[z.id]->type, "STARTINGCITY") << z.id;
        }
    }
    EXPECT_EQ(map.maps.size(), map_zones);
    for (const auto& m : map.maps) {
        for (const auto& c : m.connections) {
            // A den is a place of its own, not a map.
            if (c.leads_to == "den") continue;
            EXPECT_TRUE(by_index.count(c.to)) << m.index << " -> " << c.to;
            if (!c.tunnel_to.empty()) {
                EXPECT_TRUE(by_index.count(c.tunnel_to)) << m.index << " => " << c.tunnel_to;
            }
        }
        for (const auto& p : m.pois) {
            EXPECT_FALSE(p.category.empty()) << m.index << " " << p.ref;
        }
        for (const auto& s : m.spots) {
            for (const auto& [x, y] : s.points) {
                EXPECT_LE(std::abs(x), m.half_size) << m.index;
                EXPECT_LE(std::abs(y), m.half_size) << m.index;
            }
        }
    }
}

TEST_P(WorldMapOf, TheCountryIsOneConnectedWholeOfHexagonalCells) {
    ASSERT_FALSE(map.layout.empty());
    std::map<std::string, std::set<std::string>> roads;
    for (const auto& [a, b] : map.roads) {
        roads[a].insert(b);
        roads[b].insert(a);
    }
    std::set<std::string> reached{map.layout.front().index};
    std::queue<std::string> next;
    next.push(map.layout.front().index);
    while (!next.empty()) {
        for (const auto& n : roads[next.front()])
            if (reached.insert(n).second) next.push(n);
        next.pop();
    }
    EXPECT_EQ(reached.size(), map.layout.size());
    std::set<std::pair<std::int32_t, std::int32_t>> centres;
    for (const auto& z : map.layout) {
        EXPECT_TRUE(centres.emplace(z.x, z.y).second) << z.index << " shares its place";
        ASSERT_EQ(z.cell.size(), 12u) << z.index;
        for (std::size_t i = 0; i < z.cell.size(); i += 2) {
            EXPECT_GE(z.cell[i], map.min_x);
            EXPECT_LE(z.cell[i], map.max_x);
            EXPECT_GE(z.cell[i + 1], map.min_y);
            EXPECT_LE(z.cell[i + 1], map.max_y);
        }
        // Time regions belong to the black zones.
        const MapEntry& m = *std::find_if(map.maps.begin(), map.maps.end(),
                                          [&](const MapEntry& e) { return e.index == z.index; });
        EXPECT_EQ(!z.time_region.empty(), m.type.rfind("OPENPVP_BLACK_", 0) == 0) << z.index;
    }
}

std::string size_name(const ::testing::TestParamInfo<bool>& param) {
    return param.param ? "full" : "sample";
}
INSTANTIATE_TEST_SUITE_P(SampleAndFull, WorldMapOf, ::testing::Values(false, true), size_name);

// The sample world is enough for this one: a second full-size world would only cost time.
TEST(WorldMap, IsTheSameForTheSameSeedAndWrittenAsFourTables) {
    const auto& [world, map] = world_and_map(false);
    const auto tables = write_map_tables(map);
    ASSERT_EQ(tables.size(), 4u);
    EXPECT_EQ(tables[0].first, "zones.json");
    EXPECT_EQ(tables[1].first, "map-layers.json");
    EXPECT_EQ(tables[2].first, "world-layout.json");
    EXPECT_EQ(tables[3].first, "world-tiles.json");
    EXPECT_EQ(tables, write_map_tables(build_world_map(world)));
    World other = build_world(sample_size(), 2);
    EXPECT_NE(write_map_tables(build_world_map(other))[2].second, tables[2].second);
}

}  // namespace
}  // namespace tq::sample_world
