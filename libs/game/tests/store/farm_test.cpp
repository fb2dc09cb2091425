/*
 * Drives the farm store directly, without the game state, by handing it sightings together with
 * the current zone and the own name. A building sighting is stored by id and, when it is the
 * player's own farm building in a known zone, also enters a site keyed by zone and land. Farm
 * object states attach to a stored building and become plots, which a harvest request followed by
 * its answer removes again. Zone changes hold back this attribution until the join decides what
 * belongs where. The last tests cover listed islands, which are merged with the recorded sites,
 * and the JSON written for both.
 */
#include "tq/game/store/farm.hpp"

#include <gtest/gtest.h>

#include "store_fixture.hpp"

namespace tq::game {
namespace {

using testing::json_of;
using testing::store_catalog;

// The catalog used by the JSON test knows this zone by a name, unlike the made-up zones elsewhere
// in these tests.
constexpr std::string_view farm_zone = "0001";
// The same name as the default in building(), so a building made without names counts as the
// player's own.
constexpr std::string_view me = "Aria";

// The defaults describe an own building without land, seen at 100. A test that leaves out the
// position also avoids the rule that one position holds one building.
BuildingSeen building(std::int64_t id, std::string guid, std::string item, std::optional<Position> pos,
                      std::uint64_t at = 100, std::vector<std::string> names = {"Aria"},
                      std::optional<std::string> land = std::nullopt) {
    BuildingSeen e;
    e.at = at;
    e.id = id;
    e.guid = std::move(guid);
    e.item = std::move(item);
    e.position = pos;
    e.land = std::move(land);
    e.names = std::move(names);
    return e;
}

// The planting time comes before the sighting time in the arguments, both are plain numbers, and
// swapping them would still compile. Food and boost stay unset unless a test fills them in.
FarmableSeen farmable(std::int64_t id, std::uint64_t planted_at, std::uint64_t at = 200) {
    FarmableSeen e;
    e.at = at;
    e.id = id;
    e.planted_at = planted_at;
    return e;
}

TEST(FarmStore, FarmBuildingItems) {
    struct Case {
        std::string_view item;
        bool farm;
    };
    // An item may be the bare building name or have a prefix of T, optional digits and an
    // underscore, which is why T_PASTURE passes while X8_KENNEL and _KENNEL do not. The name has
    // to end there, so T5_KENNEL_X fails, and case matters. Construction sites go the other way
    // round: they match by how they begin, and a tier in front spoils them.
    for (const Case& c :
         {Case{"T8_KENNEL", true}, Case{"KENNEL", true}, Case{"T_PASTURE", true}, Case{"T4_HERBGARDEN", true},
          Case{"T4_FARMHOUSE", true}, Case{"X8_KENNEL", false}, Case{"_KENNEL", false},
          Case{"T5_KENNEL_X", false}, Case{"ConstructionSite_Farm", true}, Case{"T3_ConstructionSite", false},
          Case{"kennel", false}, Case{"", false}}) {
        EXPECT_EQ(is_farm_building(c.item), c.farm) << c.item;
    }
}

// The first four sightings each miss one condition: a foreign name, an item that is no farm
// building, no zone, and no known own name. All four are still stored as buildings, because a site
// can be worked out later when the missing part becomes known.
TEST(FarmStore, SiteNeedsOwnNameFarmBuildingAndZone) {
    FarmStore store;
    store.record_building(building(1, "g1", "T4_HERBGARDEN", {}, 100, {"Bren"}), farm_zone, me);
    store.record_building(building(2, "g2", "T4_CHEST", {}), farm_zone, me);
    store.record_building(building(3, "g3", "T4_KENNEL", {}), std::nullopt, me);
    store.record_building(building(4, "g4", "T4_KENNEL", {}), farm_zone, std::nullopt);
    EXPECT_EQ(store.buildings().size(), 4u);
    EXPECT_TRUE(store.sites().empty());

    // With a land the key is zone and land joined by a colon, without one it is the zone alone, so
    // the same zone can hold two sites. They stay in the order they were made, although the second
    // was seen earlier, at 120 against 150.
    store.record_building(building(5, "g5", "T4_KENNEL", {}, 150, {"Aria"}, "north"), farm_zone, me);
    store.record_building(building(6, "g6", "T4_PASTURE", {}, 120), farm_zone, me);
    ASSERT_EQ(store.sites().size(), 2u);
    EXPECT_EQ(store.sites()[0].key, "0001:north");
    EXPECT_EQ(store.sites()[0].land, "north");
    EXPECT_EQ(store.sites()[1].key, "0001");
    EXPECT_EQ(store.sites()[1].seen_at, 120u);
    EXPECT_EQ(store.sites()[1].characters, std::vector<std::string>{"Aria"});
}

TEST(FarmStore, SiteLimitStillStoresBuildings) {
    FarmStore store;
    for (int i = 0; i < 100; ++i) {
        // A zone of its own for each building, so that every round makes a new site and the loop
        // ends exactly at the limit.
        store.record_building(building(i, "g" + std::to_string(i), "T4_KENNEL", {}), "z" + std::to_string(i),
                              me);
    }
    ASSERT_EQ(store.sites().size(), 100u);
    store.record_building(building(500, "new", "T4_KENNEL", {}), "another", me);
    // The building exists but its site was refused, so this state has no site to go to. It must be
    // taken without making one.
    store.record_farmable(farmable(500, 10), "another", me);
    EXPECT_EQ(store.sites().size(), 100u);
    EXPECT_TRUE(store.buildings().contains(500));
}

TEST(FarmStore, CharactersPerSiteAreBounded) {
    FarmStore store;
    for (int i = 0; i < 150; ++i) {
        const std::string name = "Char" + std::to_string(i);
        // The changing name is passed both as the building's name and as the own name, otherwise
        // the sighting would not count as own and no character would be added. Id, guid and zone
        // stay the same, so it remains one site.
        store.record_building(building(1, "g", "T4_KENNEL", {}, 100, {name}), farm_zone, name);
    }
    ASSERT_EQ(store.sites().size(), 1u);
    EXPECT_EQ(store.sites()[0].characters.size(), FarmStore::max_characters);
    // Once the list is full, later names are turned away; the earliest ones are not pushed out.
    EXPECT_EQ(store.sites()[0].characters.front(), "Char0");
}

TEST(FarmStore, FarmObjectStateFollowsItsBuilding) {
    FarmStore store;
    store.record_farmable(farmable(7, 10), farm_zone, me);  // no building yet: dropped
    store.record_building(building(7, "g7", "T4_KENNEL", Position{1, 2}), farm_zone, me);
    // The early state was not kept for later: a building that arrives after it starts without one.
    EXPECT_FALSE(store.buildings().at(7).farmable);

    // The same state sent again is accepted now that building 7 exists, and it makes the plot.
    store.record_farmable(farmable(7, 10), farm_zone, me);
    ASSERT_EQ(store.sites()[0].plots.size(), 1u);
    store.record_building(building(7, "g7", "T4_KENNEL", Position{1, 2}, 300), farm_zone, me);
    EXPECT_TRUE(store.buildings().at(7).farmable);  // same guid keeps the state
    store.record_building(building(7, "other", "T4_KENNEL", Position{1, 2}, 400), farm_zone, me);
    EXPECT_FALSE(store.buildings().at(7).farmable);  // a reused id starts afresh
}

// Within a site a position holds one building, and the sighting time decides which, not the order
// of the calls. The guid serves as the key, so the replacement shows as "b" taking the place of
// "a".
TEST(FarmStore, LaterBuildingAtAPositionWins) {
    FarmStore store;
    store.record_building(building(1, "a", "T4_KENNEL", Position{5, 5}, 100), farm_zone, me);
    store.record_building(building(2, "b", "T4_KENNEL", Position{5, 5}, 200), farm_zone, me);
    ASSERT_EQ(store.sites()[0].buildings.size(), 1u);
    EXPECT_EQ(store.sites()[0].buildings[0].key, "b");
    // A stale sighting of "a" does not displace the newer building.
    store.record_building(building(1, "a", "T4_KENNEL", Position{5, 5}, 150), farm_zone, me);
    ASSERT_EQ(store.sites()[0].buildings.size(), 1u);
    EXPECT_EQ(store.sites()[0].buildings[0].key, "b");
    // A NaN coordinate equals nothing, so both stay.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    store.record_building(building(3, "c", "T4_KENNEL", Position{nan, 5}, 300), farm_zone, me);
    store.record_building(building(4, "d", "T4_KENNEL", Position{nan, 5}, 400), farm_zone, me);
    // "b" at its position plus "c" and "d", which would have been merged had their coordinates
    // been equal.
    EXPECT_EQ(store.sites()[0].buildings.size(), 3u);
}

TEST(FarmStore, HarvestAnswersAndReplanting) {
    FarmStore store;
    store.record_building(building(1, "p1", "T4_HERBGARDEN", Position{1, 1}), farm_zone, me);
    store.record_building(building(2, "p2", "T4_HERBGARDEN", Position{2, 2}), farm_zone, me);
    store.record_farmable(farmable(1, 50), farm_zone, me);
    store.record_farmable(farmable(2, 50), farm_zone, me);
    ASSERT_EQ(store.sites()[0].plots.size(), 2u);

    // Two requests before one answer: only the second id is harvested.
    store.record_harvest_request(HarvestRequested{.at = 0, .id = 1});
    store.record_harvest_request(HarvestRequested{.at = 0, .id = 2});
    // An answer names no id, so it is applied to the single pending request, which the second call
    // overwrote. Plot p2 therefore moves from the plots to the harvested list, while p1 stays.
    store.record_harvest_answer(HarvestAnswered{.at = 1000, .success = true});
    EXPECT_FALSE(store.pending_harvest());
    ASSERT_EQ(store.sites()[0].plots.size(), 1u);
    EXPECT_EQ(store.sites()[0].plots[0].key, "p1");
    ASSERT_EQ(store.sites()[0].harvested.size(), 1u);
    EXPECT_EQ(store.sites()[0].harvested[0].key, "p2");

    // A failed answer clears the request and removes nothing.
    store.record_harvest_request(HarvestRequested{.at = 0, .id = 1});
    store.record_harvest_answer(HarvestAnswered{.at = 1100, .success = false});
    EXPECT_FALSE(store.pending_harvest());
    EXPECT_EQ(store.sites()[0].plots.size(), 1u);

    // A state planted before the harvest makes no plot; a later planting does and ends the entry.
    store.record_farmable(farmable(2, 1000), farm_zone, me);
    EXPECT_EQ(store.sites()[0].plots.size(), 1u);
    store.record_farmable(farmable(2, 1001), farm_zone, me);
    EXPECT_EQ(store.sites()[0].plots.size(), 2u);
    EXPECT_TRUE(store.sites()[0].harvested.empty());
}

// Planting times run from 1000 to 1499, so p0 is the oldest and the first to go. What decides at
// the limit is the planting time, not the time of the sighting, which is the same for all of them.
TEST(FarmStore, FullSiteKeepsTheLatestPlantings) {
    FarmStore store;
    for (int i = 0; i < 500; ++i) {
        store.record_building(building(i, "p" + std::to_string(i), "T4_HERBGARDEN", {}), farm_zone, me);
        store.record_farmable(farmable(i, 1000 + static_cast<std::uint64_t>(i)), farm_zone, me);
    }
    ASSERT_EQ(store.sites()[0].plots.size(), 500u);
    store.record_building(building(900, "older", "T4_HERBGARDEN", {}), farm_zone, me);
    // Planted at 999, before even the oldest plot kept, so it is turned away and p0 stays in
    // front.
    store.record_farmable(farmable(900, 999), farm_zone, me);
    EXPECT_EQ(store.sites()[0].plots.size(), 500u);
    EXPECT_EQ(store.sites()[0].plots.front().key, "p0");
    store.record_building(building(901, "newer", "T4_HERBGARDEN", {}), farm_zone, me);
    // Planted later than all the others, so it enters at the back and pushes out p0, which leaves
    // p1 in front and the number at 500.
    store.record_farmable(farmable(901, 5000), farm_zone, me);
    EXPECT_EQ(store.sites()[0].plots.size(), 500u);
    EXPECT_EQ(store.sites()[0].plots.front().key, "p1");
    EXPECT_EQ(store.sites()[0].plots.back().key, "newer");
}

TEST(FarmStore, ZoneChanges) {
    FarmStore store;
    store.record_building(building(1, "old", "T4_KENNEL", {}), farm_zone, me);
    // From here on a stored building is marked as seen during the change. The mark is what later
    // separates those of the new zone from those of the old one.
    store.start_zone_change();
    store.record_building(building(2, "new", "T4_KENNEL", {}), farm_zone, me);
    store.record_farmable(farmable(2, 10), farm_zone, me);
    EXPECT_EQ(store.sites()[0].buildings.size(), 1u);  // seen during the change: not attributed
    // Drops the buildings without the mark, so id 1 goes and id 2 stays, and then clears the mark.
    // Left standing, it would make building 2 look new again at the next change and keep it alive
    // one zone too long.
    store.forget_previous_zone_buildings();
    EXPECT_FALSE(store.zone_change_pending());
    ASSERT_EQ(store.buildings().size(), 1u);
    EXPECT_TRUE(store.buildings().contains(2));
    EXPECT_FALSE(store.buildings().at(2).seen_during_zone_change);
    EXPECT_EQ(store.sites().size(), 1u);  // sites stay
}

// A join that does not leave the zone must not throw away what was already seen. The change is
// ended in place, which keeps all buildings, and they are then attributed again with the name that
// is now known.
TEST(FarmStore, JoinInPlaceReattributes) {
    FarmStore store;
    // Seen before the own name was known.
    store.record_building(building(1, "garden", "T4_HERBGARDEN", {}), farm_zone, std::nullopt);
    store.record_building(building(2, "chest", "T4_CHEST", {}), farm_zone, std::nullopt);
    // Both chests are no farm buildings, so neither is listed among the site's buildings. Only
    // this one gets a farm object state, and that alone is enough to make it a plot.
    store.record_building(building(3, "plot", "T4_CHEST", {}), farm_zone, std::nullopt);
    store.record_farmable(farmable(3, 10), farm_zone, std::nullopt);
    EXPECT_TRUE(store.sites().empty());
    store.start_zone_change();
    store.end_zone_change_in_place();
    // Has to follow the end of the zone change, because buildings are not attributed to a site
    // while one is pending.
    store.reattribute_buildings(farm_zone, me);
    ASSERT_EQ(store.sites().size(), 1u);
    ASSERT_EQ(store.sites()[0].buildings.size(), 1u);
    EXPECT_EQ(store.sites()[0].buildings[0].key, "garden");
    ASSERT_EQ(store.sites()[0].plots.size(), 1u);  // any named farm object is a plot
    EXPECT_EQ(store.sites()[0].plots[0].key, "plot");
    EXPECT_FALSE(store.zone_change_pending());
}

TEST(FarmStore, OwnIslandsBecomeSitesOnce) {
    FarmStore store;
    // The row owned by Bren is skipped, and isle-b appears in both lists to check that it gives
    // one site. Its first time, 500, is kept against the 900 of isle-a, which puts it in front
    // although its key sorts later.
    IslandsListed first{.at = 500, .islands = {{"isle-b", "home-1", "Aria"}, {"isle-x", "home-1", "Bren"}}};
    IslandsListed second{.at = 900, .islands = {{"isle-a", "home-2", "Aria"}, {"isle-b", "home-1", "Aria"}}};
    store.record_islands_listed(first, me);
    store.record_islands_listed(second, me);
    store.record_island_level(IslandEntered{.at = 0, .zone = "isle-b", .level = 3});
    auto view = store.farm_sites_view();
    ASSERT_EQ(view.size(), 2u);
    EXPECT_EQ(view[0].key, "isle-b");  // first listed earlier, keeps its time
    EXPECT_EQ(view[1].key, "isle-a");
    EXPECT_EQ(view[0].characters, std::vector<std::string>{"Aria"});

    // A real sighting on a listed island has to join the listed entry in the view and not stand
    // beside it, so the view still has two sites.
    store.record_building(building(1, "k", "T4_KENNEL", {}), "isle-b", me);
    view = store.farm_sites_view();
    ASSERT_EQ(view.size(), 2u);
    EXPECT_EQ(view[0].key, "isle-b");
    EXPECT_EQ(view[0].buildings.size(), 1u);
}

TEST(FarmStore, SiteJson) {
    FarmStore store;
    store.record_islands_listed(IslandsListed{.at = 1, .islands = {{"0001", "home-1", "Aria"}}}, me);
    store.record_island_level(IslandEntered{.at = 0, .zone = "0001", .level = 2});
    const double infinity = std::numeric_limits<double>::infinity();
    // JSON has no infinity, so that coordinate alone is written as null and the other keeps its
    // value. A building without any position gets null for the whole field.
    store.record_building(building(1, "g", "T4_HERBGARDEN", Position{1.5, infinity}, 100), farm_zone, me);
    // The site's time becomes 120 through this state, later than the building's 100, while the
    // building entry keeps its own 100. The same object thus appears twice, as a plot and as a
    // building.
    FarmableSeen state = farmable(1, 40, 120);
    state.food = FoodRow{.nutrition = 3.5, .at = 7, .rate = 0.25};
    state.boosted_at = 90;
    store.record_farmable(state, farm_zone, me);
    // The bare case: a zone the catalog does not know, no listed island and no level. Each of
    // these is written as null, and the empty lists are written as lists.
    store.record_building(building(2, "h", "T4_KENNEL", {}, 130), "zz", me);
    EXPECT_EQ(
        json_of([&](auto& w) { write_farm_sites(w, store, store_catalog()); }),
        R"([{"key":"0001","zone":"0001","zoneName":"Forest","land":null,"characters":["Aria"],"seenAt":120,)"
        R"("plots":[{"key":"g","item":"T4_HERBGARDEN","position":[1.5,null],"plantedAt":40,"seenAt":120,)"
        R"("food":{"nutrition":3.5,"at":7,"rate":0.25},"boostedAt":90}],)"
        R"("buildings":[{"key":"g","item":"T4_HERBGARDEN","position":[1.5,null],"seenAt":100}],)"
        R"("island":{"home":"home-1","homeName":"Hearth","owner":"Aria"},"level":2,"harvested":[]},)"
        R"({"key":"zz","zone":"zz","zoneName":null,"land":null,"characters":["Aria"],"seenAt":130,"plots":[],)"
        R"("buildings":[{"key":"h","item":"T4_KENNEL","position":null,"seenAt":130}],"island":null,)"
        R"("level":null,"harvested":[]}])");
}

}  // namespace
}  // namespace tq::game
