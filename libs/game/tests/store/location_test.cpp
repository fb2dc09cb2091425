/*
 * Pins the zone name rules, the trimming of Unicode white space, the bounded list of visited zones
 * and the handling of empty equipment lists. The checks are independent of each other and need no
 * fixture.
 */
#include "tq/game/store/location.hpp"

#include <gtest/gtest.h>

namespace tq::game {
namespace {

TEST(Location, InstancedZones) {
    struct Case {
        std::string_view zone;
        bool instanced;
    };
    // "EXP" counts in "0001_EXP_2" and "1exp" but not in "0001_EXPRESS", where more letters
    // follow.
    for (const Case& c :
         {Case{"@ARENA@x", true}, Case{"  psg-0001 ", false}, Case{"\xE3\x80\x80psg-1", false},
          Case{"HELLDEN_1", false}, Case{"HELL_GATE", true}, Case{"@ISLAND@1234-abcd", false},
          Case{"@SOMETHING@1", true}, Case{"dng-42", true}, Case{"0001_EXP_2", true},
          Case{"0001_EXPRESS", false}, Case{"EXP", true}, Case{"", false}, Case{"0001", false},
          Case{"mists-1", true}, Case{"HALL_OF_DUNGEON", false}, Case{"1exp", true}}) {
        EXPECT_EQ(is_instanced_zone(c.zone), c.instanced) << c.zone;
    }
    EXPECT_TRUE(is_arena_zone("@ARENA@1"));
    EXPECT_FALSE(is_arena_zone("@arena@1"));
    EXPECT_TRUE(is_pvp_instance_marker("@MIST@1"));
    EXPECT_FALSE(is_pvp_instance_marker("@ISLAND@1"));
    EXPECT_FALSE(is_pvp_instance_marker("0001"));
    // The bytes are a no-break space and a line separator; the inner space stays.
    EXPECT_EQ(trim_unicode_space("\t\xC2\xA0 a b\xE2\x80\xA8\n"), "a b");
    EXPECT_EQ(trim_unicode_space(" \xE2\x80"), "\xE2\x80");  // a broken sequence is not space
}

TEST(Location, VisitedZonesAreBounded) {
    VisitedZones zones;
    zones.add_entered("a");
    zones.add_joined("a");
    zones.add_joined("b");
    zones.add_entered("b");
    // Joining "a" right after entering it adds nothing, while entering "b" after joining it adds a
    // second "b".
    EXPECT_EQ(zones.zones(), (std::vector<std::string>{"a", "b", "b"}));
    for (int i = 0; i < 1000; ++i)
        zones.add_joined("z" + std::to_string(i));
    EXPECT_EQ(zones.zones().size(), VisitedZones::max_zones);
}

TEST(Location, OwnEquipmentKeepsItsSlotsOnAnEmptyList) {
    OwnEquipment own;
    own.apply(5, {0, 7, 0});
    // No id here is above zero, so the list counts as empty: the weapon becomes 6 and the earlier
    // slots stay.
    own.apply(6, {0, 0, -1});
    EXPECT_EQ(own.weapon, 6);
    EXPECT_EQ(own.slots, (std::vector<std::int64_t>{0, 7, 0}));
}

}  // namespace
}  // namespace tq::game
