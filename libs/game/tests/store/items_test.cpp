/*
 * Exercises three stores that turn raw object sightings into amounts gained. The stack store
 * compares each sighting of a stack with the one before, records growth as a gain, and lets an own
 * harvest claim matching gains shortly before or after it. The craft store remembers equipment
 * objects so that a finished craft, which lists just object ids, can be resolved into items. The
 * loot store ties an opened container to a bag or chest seen earlier and reports what is taken out
 * of it. In all three the sightings have to come before the event that refers to them, and each
 * store is also driven to its size limits.
 */
#include <gtest/gtest.h>

#include "store_fixture.hpp"
#include "tq/game/store/crafts.hpp"
#include "tq/game/store/item_stacks.hpp"
#include "tq/game/store/loot_store.hpp"

namespace tq::game {
namespace {

using testing::json_of;
using testing::store_catalog;

// Object comes before item: the object id names one stack in the world, the item id what it
// consists of. The same order is used by equipment().
ItemStack stack(std::uint64_t at, std::int64_t object, std::int64_t item, std::int64_t quantity) {
    return ItemStack{.at = at, .object_id = object, .item = item, .quantity = quantity};
}

TEST(ItemStackStore, GrowthIsAGainAndCountsAsHarvestInTheWindow) {
    // The gap is the time from the harvest to the growth. 2000 still counts as harvested and 2001
    // does not, so the window includes its end.
    for (const auto& [gap, harvest] : {std::pair{2000u, true}, std::pair{2001u, false}}) {
        ItemStackStore store;
        store.see_item_stack(stack(0, 1, 7, 3));  // a new stack: no gain yet
        EXPECT_TRUE(store.item_gains().empty());
        store.note_own_harvest(1000, 7);
        store.see_item_stack(stack(1000 + gap, 1, 7, 5));
        ASSERT_EQ(store.item_gains().size(), 1u);
        // Growth from 3 to 5. A gain holds the difference, not the new size of the stack.
        EXPECT_EQ(store.item_gains()[0].quantity, 2);
        EXPECT_EQ(store.item_gains()[0].loose, !harvest) << gap;
        // With the late gain the item still has an entry, because the harvest itself counts as one
        // action; only its quantity stays 0.
        EXPECT_EQ(store.harvest_by_item().at(7).quantity, harvest ? 2 : 0);
        EXPECT_EQ(store.harvest_by_item().at(7).actions, 1u);
        store.see_item_stack(stack(5000, 1, 7, 4));  // shrinking gains nothing
        EXPECT_EQ(store.item_gains().size(), 1u);
    }
}

TEST(ItemStackStore, NewStackPutAwayWithinTheWindow) {
    // Putting a stack away moves it from the new stacks to the moved ones if it was first seen no
    // more than 100 before. At 101 it stays where it was and nothing is recorded as moved.
    for (const auto& [gap, matched] : {std::pair{100u, true}, std::pair{101u, false}}) {
        ItemStackStore store;
        store.see_item_stack(stack(0, 1, 7, 3));
        store.note_item_put(ItemPut{.at = gap, .item = 1, .guid = "bag"});
        EXPECT_EQ(store.new_stacks().size(), matched ? 0u : 1u) << gap;
        EXPECT_EQ(store.moved_stacks().size(), matched ? 1u : 0u) << gap;
    }
}

TEST(ItemStackStore, OwnHarvestClaimsLooseGainsAndMovedStacks) {
    ItemStackStore store;
    store.see_item_stack(stack(0, 1, 7, 1));
    store.see_item_stack(stack(100, 1, 7, 4));  // loose gain of 3 at 100
    store.see_item_stack(stack(150, 2, 7, 6));
    store.note_item_put(ItemPut{.at = 160, .item = 2, .guid = "inv"});  // moved stack of 6 at 150
    store.see_item_stack(stack(200, 3, 8, 1));
    store.note_item_put(ItemPut{.at = 200, .item = 3, .guid = "inv"});  // another item stays moved
    // The harvest now comes after the gains and looks back. The loose gain at 100 is exactly 2000
    // old and still counts, and the moved stack from 150 does too: 3 + 6 = 9.
    store.note_own_harvest(2100, 7);
    EXPECT_EQ(store.harvest_by_item().at(7).quantity, 9);
    EXPECT_FALSE(store.item_gains()[0].loose);
    // The claimed stack leaves the moved ones and is added as a gain of its own, so the gain list
    // grows from one to two.
    ASSERT_EQ(store.item_gains().size(), 2u);
    EXPECT_EQ(store.item_gains()[1].quantity, 6);
    ASSERT_EQ(store.moved_stacks().size(), 1u);
    EXPECT_EQ(store.moved_stacks()[0].item, 8);
    ASSERT_TRUE(store.last_harvest());
    EXPECT_EQ(store.last_harvest()->at, 2100u);
}

TEST(ItemStackStore, HarvestWalkStopsAtTheFirstOldGain) {
    ItemStackStore store;
    store.see_item_stack(stack(0, 1, 7, 1));
    store.see_item_stack(stack(10, 1, 7, 2));  // loose, item 7
    store.see_item_stack(stack(0, 2, 9, 1));
    // This gain separates the two for item 7. At 2101 it is 2001 old, one past the window, and the
    // walk back from the newest gain ends here even though the item is a different one.
    store.see_item_stack(stack(100, 2, 9, 2));   // loose, item 9, 2001 ms before the harvest
    store.see_item_stack(stack(2101, 1, 7, 3));  // loose, item 7, within the window
    store.note_own_harvest(2101 + 0, 7);
    // Only the growth from 2 to 3 at 2101 is claimed. The gain at 10 is never reached and remains
    // loose.
    EXPECT_EQ(store.harvest_by_item().at(7).quantity, 1);
    EXPECT_TRUE(store.item_gains()[0].loose);
}

TEST(ItemStackStore, BoundsAndPausedStacks) {
    ItemStackStore store;
    for (int i = 0; i < 10000; ++i)
        store.remember_item_stack(stack(0, i, 1, 1));
    // Remembering stores a stack's size without making it a new stack or a gain. The store is full
    // at 10000, and an unknown id is then refused; no older stack is dropped for it.
    store.remember_item_stack(stack(0, 99999, 1, 1));
    EXPECT_EQ(store.stack_count(), 10000u);
    store.see_item_stack(stack(0, 99999, 1, 1));
    EXPECT_EQ(store.stack_count(), 10000u);
    // Seeing a stack that found no room must not list it as new either.
    EXPECT_TRUE(store.new_stacks().empty());
    store.remember_item_stack(stack(0, 5, 1, 10));  // a known id is updated: growth from 10 next
    store.see_item_stack(stack(1, 5, 1, 12));
    ASSERT_EQ(store.item_gains().size(), 1u);
    EXPECT_EQ(store.item_gains()[0].quantity, 2);

    for (int i = 0; i < 600; ++i) {
        // The quantity rises from 12 by one on each round, so every call is a gain of 1. That
        // makes 601 gains with the earlier one, of which the newest 500 can remain.
        store.see_item_stack(stack(0, 5, 1, 13 + i));
    }
    EXPECT_EQ(store.item_gains().size(), 500u);
    store.clear_zone();
    EXPECT_EQ(store.stack_count(), 0u);
    EXPECT_EQ(store.item_gains().size(), 500u);  // gains outlive the zone
}

TEST(ItemStackStore, HarvestTotalsAreBounded) {
    ItemStackStore store;
    for (int i = 0; i < 5000; ++i)
        store.note_own_harvest(0, i);
    // Item 99999 finds the totals full and gets no entry, but it is still remembered as the last
    // harvest, since later gains are matched against that.
    store.note_own_harvest(10, 99999);
    EXPECT_EQ(store.harvest_by_item().size(), ItemStackStore::max_harvest_items);
    EXPECT_EQ(store.last_harvest()->item, 99999);
    store.note_own_harvest(20, 7);  // a known item still counts
    EXPECT_EQ(store.harvest_by_item().at(7).actions, 2u);
}

EquipmentItem equipment(std::uint64_t at, std::int64_t object, std::int64_t item, std::int64_t quantity,
                        std::optional<std::uint8_t> quality = std::nullopt) {
    // The quality is optional on purpose: an object without one is kept apart from those with a
    // known quality when a craft is summed up.
    return EquipmentItem{
        .at = at, .object_id = object, .item = item, .quantity = quantity, .quality = quality};
}

CraftFinished craft(std::uint64_t at, std::vector<std::int64_t> made) {
    CraftFinished c;
    c.at = at;
    c.crafter = 1;
    c.building = 77;
    c.items = 1;
    // These are object ids, to be looked up among the equipment seen before, whereas the returned
    // materials are item ids with a quantity. Of those, 3 is in the catalog and 4242 is not, which
    // covers the null name in the JSON.
    c.made = std::move(made);
    c.returned = {ItemCount{3, 2}, ItemCount{4242, 1}};
    return c;
}

// Objects 1 to 4 were seen exactly 50 before the craft and still count. Lines are merged only when
// both item and quality agree: 1 and 2 become one line of 2, while quality 1 and no quality each
// get their own.
TEST(CraftStore, ResolvesMadeObjectsWithinFiftyMs) {
    CraftStore store;
    store.see_equipment_item(equipment(1000, 1, 1, 1, 2));
    store.see_equipment_item(equipment(1000, 2, 1, 1, 2));
    store.see_equipment_item(equipment(1000, 3, 1, 1, 1));
    store.see_equipment_item(equipment(1000, 4, 1, 1));
    store.see_equipment_item(equipment(949, 5, 1, 1));
    store.record_craft(craft(1050, {1, 2, 3, 4, 5, 6}));
    const CraftRecord& record = store.crafts().back();
    EXPECT_EQ(record.unresolved, 2u);  // object 5 is 101 ms old, 6 unknown
    ASSERT_EQ(record.items.size(), 3u);
    EXPECT_EQ(record.items[0].quantity, 2);
    EXPECT_EQ(record.items[1].quality, 1);
    EXPECT_FALSE(record.items[2].quality);
    EXPECT_EQ(
        json_of([&](auto& w) { store.write_crafts(w, store_catalog()); }),
        R"([{"seq":1,"at":1050,"building":77,"items":[{"itemId":"T4_BAG","quantity":2,"quality":2},)"
        R"({"itemId":"T4_BAG","quantity":1,"quality":1},{"itemId":"T4_BAG","quantity":1,"quality":null}],)"
        R"("unresolved":2,"returned":[{"itemId":"T5_WOOD","quantity":2},{"itemId":null,"quantity":1}]}])");
}

// An object known before the craft may be a stack that was only added to, so just its growth is
// credited. Object 1 goes from 3 to 5 and gives 2. Object 2 changes its item, so the old quantity
// says nothing and all 5 count. Object 3 stays at 4 and gives nothing.
TEST(CraftStore, GainIsTheGrowthOfAKnownObject) {
    CraftStore store;
    store.see_equipment_item(equipment(0, 1, 3, 3));
    store.see_equipment_item(equipment(10, 1, 3, 5));
    store.see_equipment_item(equipment(0, 2, 3, 3));
    store.see_equipment_item(equipment(10, 2, 4, 5));  // another item: the whole quantity
    store.see_equipment_item(equipment(0, 3, 3, 4));
    store.see_equipment_item(equipment(10, 3, 3, 4));  // no growth: unresolved
    store.record_craft(craft(20, {1, 2, 3}));
    const CraftRecord& record = store.crafts().back();
    ASSERT_EQ(record.items.size(), 2u);
    EXPECT_EQ(record.items[0].quantity, 2);
    EXPECT_EQ(record.items[1].quantity, 5);
    EXPECT_EQ(record.unresolved, 1u);
}

TEST(CraftStore, Bounds) {
    CraftStore store;
    for (int i = 0; i < 4096; ++i)
        store.see_equipment_item(equipment(0, i, 1, 1));
    store.see_equipment_item(equipment(0, 5, 1, 1));  // an update evicts nothing
    // A new id in a full store pushes out the one stored first, which is object 0. The craft below
    // then fails to resolve it.
    store.see_equipment_item(equipment(0, 9000, 1, 1));
    EXPECT_EQ(store.object_count(), 4096u);
    store.record_craft(craft(0, {0}));  // the first stored id is gone
    EXPECT_EQ(store.crafts().back().unresolved, 1u);
    for (int i = 0; i < 100; ++i)
        store.record_craft(craft(0, {}));
    // 101 crafts were recorded with the one above, so the oldest was dropped. Numbers are not
    // reused, and the list runs from 2 to 101.
    EXPECT_EQ(store.crafts().size(), 100u);
    EXPECT_EQ(store.crafts().front().seq, 2u);
    EXPECT_EQ(store.crafts().back().seq, 101u);
}

TEST(LootStore, TakeAllAndContentUpdate) {
    LootStore store;
    // The owner seen here becomes the source in the records. The bag must be known before its
    // container is opened, because the content events carry only a guid.
    store.see_loot_bag(LootBag{.at = 0, .id = 50, .owner = "Bren", .position = {}});
    store.note_loot_object(11, 1, 5);
    store.note_loot_object(12, 3, 0);
    store.note_loot_object(13, 2, 0);
    store.open_container(ContainerOpened{.at = 0, .object_id = 50, .guid = "bag", .items = {11, 12, 13, 0}});
    // Items and quantities belong together by position. The 9 stands beside the 0, which is no
    // object and is skipped, and 13 has no quantity left for it. Nothing is reported yet, as the
    // request alone does not prove that anything was taken.
    store.take_all(
        TakeAllRequested{.at = 0, .from = "bag", .to = "inv", .items = {11, 0, 13}, .quantities = {3, 9}});
    // The new content confirms the request: 11 and 13 are gone from the bag and give a record
    // each, while 12 was not asked for.
    auto records = store.fill_container(ContainerContent{.at = 0, .guid = "bag", .items = {12}});
    // 11 asked for 3; 13 asked for nothing (no quantity): its own quantity 0 gives 1; 12 stays.
    EXPECT_EQ(records, (std::vector<PutRecord>{{"Bren", 1, 3}, {"Bren", 2, 1}}));
    EXPECT_EQ(store.open_containers().at("bag").objects, std::vector<std::int64_t>{12});
    // Without a take-all, an update only replaces the slots.
    EXPECT_TRUE(store.fill_container(ContainerContent{.at = 0, .guid = "bag", .items = {}}).empty());
}

TEST(LootStore, PutItemOutOfABag) {
    LootStore store;
    store.note_loot_object(11, 1, 5);
    store.open_container(ContainerOpened{.at = 0, .object_id = 50, .guid = "stranger", .items = {11}});
    EXPECT_FALSE(store.put_item(ItemPut{.at = 0, .item = 11, .guid = "inv"}));  // not a bag or chest

    store.see_loot_chest(LootChest{.at = 0, .id = 60, .name = "Chest"});
    store.see_loot_bag(LootBag{.at = 0, .id = 61, .owner = "Other", .position = {}});
    store.open_container(ContainerOpened{.at = 0, .object_id = 60, .guid = "chest", .items = {11, 12, 11}});
    // Opened so that the guid "other" is known to be a loot container; the next two checks depend
    // on that.
    store.open_container(ContainerOpened{.at = 0, .object_id = 61, .guid = "other", .items = {}});
    EXPECT_FALSE(
        store.put_item(ItemPut{.at = 0, .item = 11, .guid = "other"}));  // into another loot container
    // A take-all into another loot container asks for nothing.
    store.take_all(
        TakeAllRequested{.at = 0, .from = "chest", .to = "other", .items = {11}, .quantities = {2}});
    auto put = store.put_item(ItemPut{.at = 0, .item = 11, .guid = "inv"});
    ASSERT_TRUE(put);
    EXPECT_EQ(*put, (PutRecord{"Chest", 1, 5}));
    // The chest listed object 11 twice, and the put removes both, so the same object cannot be
    // reported again.
    EXPECT_EQ(store.open_containers().at("chest").objects, std::vector<std::int64_t>{12});
    EXPECT_FALSE(store.put_item(ItemPut{.at = 0, .item = 12, .guid = "inv"}));  // 12 was never announced
}

TEST(LootStore, Bounds) {
    LootStore store;
    // One more than the containers opened next, so that each id from 0 to 100 is known as a loot
    // container and none is refused for that reason.
    for (int i = 0; i < 101; ++i)
        store.see_loot_container(i, "bag");
    for (int i = 0; i < 100; ++i) {
        store.open_container(
            ContainerOpened{.at = 0, .object_id = i, .guid = std::to_string(i), .items = {}});
    }
    store.open_container(ContainerOpened{.at = 0, .object_id = 5, .guid = "5", .items = {}});
    EXPECT_EQ(store.open_containers().size(), 100u);  // a known guid empties nothing
    // The 101st guid meets a full map. The whole map is emptied and the new one stored, so 1 is
    // left rather than 100.
    store.open_container(ContainerOpened{.at = 0, .object_id = 100, .guid = "100", .items = {}});
    EXPECT_EQ(store.open_containers().size(), 1u);
    LootStore names;
    for (int i = 0; i < 2000; ++i)
        names.see_loot_container(i, "x");
    EXPECT_EQ(names.name_count(), 2000u);
    names.see_loot_container(5, "y");  // even a known id: the full map empties first
    EXPECT_EQ(names.name_count(), 1u);
    store.clear_loot_store();
    EXPECT_TRUE(store.open_containers().empty());
}

}  // namespace
}  // namespace tq::game
