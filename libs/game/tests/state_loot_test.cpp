// Loot, items, crafts and harvests through the game state: what leaves a bag or a chest for the own
// character is credited once, wherever the game reports it twice; harvests claim their item gains and
// fame; crafts give back the fame the game reports for them.

#include <gtest/gtest.h>

#include "state_fixture.hpp"

namespace tq::game {
namespace {

using namespace state_fixture;

/// The own character in `zone`, a bag of `owner` in sight holding object 900 (two swords), opened.
std::unique_ptr<GameState> open_bag(const std::string& owner, const std::string& zone = safe_zone) {
    auto state = make_state();
    apply_all(*state, {join(1, me, "Me", zone), loot_bag(10, 500, owner), simple_item(11, 900, sword, 2)});
    state->dispatch_event(ContainerOpened{.at = 12, .object_id = 500, .guid = "bag", .items = {900, 0}});
    return state;
}

TEST(StateLoot, AnItemTakenFromABagIsCreditedOnceWhateverReportsItAgain) {
    struct Case {
        std::uint64_t grab_at;
        std::size_t lines;
    };
    // The game's report of the same grab 2000 ms later is dropped; 6000 ms later it is another grab.
    for (const auto& c : {Case{2013, 1}, Case{6014, 2}}) {
        auto state = open_bag("Foe");
        state->dispatch_event(ItemPut{.at = 13, .item = 900, .guid = "inventory"});
        state->apply_message(loot_grabbed(c.grab_at, "Me", "Foe", sword, 2));
        ASSERT_EQ(state->loot_log.entries().size(), c.lines) << c.grab_at;
        const LootRecord& first = state->loot_log.entries().front();
        EXPECT_EQ(first.looter, "Me");
        EXPECT_EQ(first.from, "Foe");
        EXPECT_EQ(first.item, sword);
        EXPECT_EQ(first.quantity, 2);
        EXPECT_TRUE(first.from_own_container);
        EXPECT_EQ(first.zone, safe_zone);
        EXPECT_EQ(state->carried_loot.entries().size(), c.lines);
        // The bag's slot list lost the object.
        EXPECT_EQ(state->loot.open_containers().at("bag").objects, (std::vector<std::int64_t>{0}));
    }
}

TEST(StateLoot, TakeAllFromAChestCreditsWhatLeftIt) {
    auto state = make_state();
    apply_all(*state,
              {join(1, me, "Me", safe_zone), simple_item(11, 901, bow, 1), simple_item(11, 902, sword, 5)});
    state->dispatch_event(LootChest{.at = 10, .id = 501, .name = "T4_CHEST"});
    state->dispatch_event(ContainerOpened{.at = 12, .object_id = 501, .guid = "chest", .items = {901, 902}});
    state->dispatch_event(TakeAllRequested{
        .at = 13, .from = "chest", .to = "inventory", .items = {901, 902}, .quantities = {0, 3}});
    state->dispatch_event(ContainerContent{.at = 14, .guid = "chest", .items = {}});
    ASSERT_EQ(state->loot_log.entries().size(), 2u);
    EXPECT_EQ(state->loot_log.entries()[0].item, bow);
    EXPECT_EQ(state->loot_log.entries()[0].quantity, 1);
    EXPECT_EQ(state->loot_log.entries()[1].item, sword);
    EXPECT_EQ(state->loot_log.entries()[1].quantity, 3);  // what was asked for, not the stack
    EXPECT_EQ(state->loot_log.entries()[1].from, "T4_CHEST");
    EXPECT_EQ(state->carried_loot.entries().size(), 2u);
}

TEST(StateLoot, NothingIsCreditedBeforeTheJoinOrWhilePaused) {
    // Before any join: the take is dropped, the game's report is still logged.
    auto early = make_state();
    apply_all(*early, {loot_bag(10, 500, "Foe"), simple_item(11, 900, sword, 2)});
    early->dispatch_event(ContainerOpened{.at = 12, .object_id = 500, .guid = "bag", .items = {900}});
    early->dispatch_event(ItemPut{.at = 13, .item = 900, .guid = "inventory"});
    EXPECT_TRUE(early->loot_log.entries().empty());
    early->apply_message(loot_grabbed(14, "Ann", "Foe", sword, 2));
    EXPECT_EQ(early->loot_log.entries().size(), 1u);
    EXPECT_TRUE(early->carried_loot.entries().empty());

    auto paused = open_bag("Foe");
    paused->set_paused(true, 12);
    paused->dispatch_event(ItemPut{.at = 13, .item = 900, .guid = "inventory"});
    paused->apply_message(loot_grabbed(14, "Me", "Foe", sword, 2));
    EXPECT_TRUE(paused->loot_log.entries().empty());
    // The container still followed the move.
    EXPECT_EQ(paused->loot.open_containers().at("bag").objects, (std::vector<std::int64_t>{0}));
}

TEST(StateLoot, PvpLootIsGainedOnceAndLostToOthers) {
    auto state = open_bag("Bob", full_loss_zone);
    apply_all(*state,
              {new_character(0, bob, "Bob"), new_character(0, ann, "Ann"), health(1000, bob, me, -50, 450)});
    ASSERT_TRUE(state->pvp.current());
    state->dispatch_event(ItemPut{.at = 1010, .item = 900, .guid = "inventory"});
    // The game reports the same grab, and a placeholder looter known by its id takes from the own bag.
    apply_all(*state,
              {loot_grabbed(1500, "Me", "Bob", sword, 2), loot_grabbed(1600, "PA", "me", bow, 1, ann)});
    const PvpFightRecord& fight = *state->pvp.current();
    ASSERT_EQ(fight.gained.size(), 1u);
    EXPECT_EQ(fight.gained[0].counterpart, "Bob");
    ASSERT_EQ(fight.lost.size(), 1u);
    EXPECT_EQ(fight.lost[0].counterpart, "Ann");  // own name matched without letter case
    EXPECT_EQ(state->loot_log.entries().back().looter, "Ann");
    // Loot from a mob's corpse reaches the log and the carried loot, never the fight.
    state->apply_message(loot_grabbed(1700, "Me", "MOB_WOLF", bow, 1));
    EXPECT_EQ(state->pvp.current()->gained.size(), 1u);
    EXPECT_EQ(state->carried_loot.entries().size(), 2u);
}

TEST(StateLoot, CarriedLootIsLostByTheZoneRuleAndForgottenAtABank) {
    auto state = make_state();
    apply_all(*state, {join(0, me, "Me", town), join(1000, me, "Me", full_loss_zone),
                       loot_grabbed(1500, "Me", "MOB_WOLF", sword, 1)});
    ASSERT_EQ(state->carried_loot.entries().size(), 1u);
    apply_all(*state, {died(2000, me, "Me", 5, "MOB_WOLF"), join(3000, me, "Me", town)});
    ASSERT_EQ(state->deaths.deaths().size(), 1u);
    ASSERT_EQ(state->deaths.deaths()[0].lost_loot.size(), 1u);
    EXPECT_EQ(state->deaths.deaths()[0].lost_loot[0].item, sword);
    // The bank empties the carried loot; loot taken in the bank zone is logged but not carried.
    EXPECT_TRUE(state->carried_loot.entries().empty());
    state->apply_message(loot_grabbed(3500, "Me", "MOB_WOLF", bow, 1));
    EXPECT_EQ(state->loot_log.entries().size(), 2u);
    EXPECT_TRUE(state->carried_loot.entries().empty());
    EXPECT_EQ(state->current_activity(), activity::none);
}

TEST(StateHarvest, OwnHarvestsClaimTheirGainsAndFameOthersAreOnlyLogged) {
    auto state = make_state();
    apply_all(*state, {join(1, me, "Me", safe_zone, "G"), new_character(2, ann, "Ann", "AG"),
                       simple_item(100, 900, sword, 3), simple_item(200, 900, sword, 5),
                       harvest_finished(2200, me, sword, 2), fame(2300, me, 10),
                       harvest_finished(2400, ann, sword, 4), harvest_finished(2500, 300, bow, 1),
                       harvest_finished(2600, ann, sword, 1)});
    // The stack's growth of 2, 2000 ms before the harvest, is the harvest's yield.
    const auto& mine = state->items.harvest_by_item().at(sword);
    EXPECT_EQ(mine.actions, 1u);
    EXPECT_EQ(mine.quantity, 2);
    EXPECT_FALSE(state->items.item_gains().back().loose);
    // The fame gain 100 ms after the harvest is gathering fame.
    EXPECT_EQ(state->stats.gather_fame, 10);
    EXPECT_EQ(state->activity_store.tallies()[activity::gathering].gather_fame, 10);

    const auto& log = state->harvest_log.entries();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].harvester, "Me");
    EXPECT_EQ(log[0].harvester_guild, "G");
    EXPECT_TRUE(log[0].own);
    EXPECT_EQ(log[1].harvester, "Ann");
    EXPECT_EQ(log[1].harvester_guild, "AG");
    EXPECT_FALSE(log[1].own);
    EXPECT_EQ(log[2].harvester, "#300");
    EXPECT_EQ(log.back().seq, 4u);
    const auto& totals = state->harvest_log.totals();
    EXPECT_EQ(totals.at({"Ann", sword}).actions, 2u);
    EXPECT_EQ(totals.at({"Ann", sword}).quantity, 5);
    EXPECT_TRUE(totals.at({"Me", sword}).own);
    // Another player's harvest does not touch the own figures.
    EXPECT_EQ(state->items.harvest_by_item().size(), 1u);
}

TEST(StateHarvest, FamePairsWithTheHarvestWithinTwoHundredMilliseconds) {
    struct Case {
        std::uint64_t fame_at;
        std::uint64_t harvest_at;
        double gather;
    };
    for (const auto& c :
         {Case{1000, 1200, 10}, Case{1000, 1201, 0}, Case{1300, 1100, 10}, Case{1301, 1100, 0}}) {
        auto state = make_state();
        state->apply_message(join(1, me, "Me", safe_zone));
        std::vector<NamedMessage> both{fame(c.fame_at, me, 10), harvest_finished(c.harvest_at, me, sword, 1)};
        if (c.harvest_at < c.fame_at) std::swap(both[0], both[1]);
        apply_all(*state, both);
        EXPECT_EQ(state->stats.gather_fame, c.gather) << c.fame_at << " " << c.harvest_at;
        EXPECT_EQ(state->stats.fame_gained, 10);
    }
}

TEST(StateHarvest, HarvestLostAtADeathLeavesTheOwnTotals) {
    auto state = make_state();
    apply_all(*state, {join(0, me, "Me", town), join(1000, me, "Me", full_loss_zone),
                       simple_item(1100, 900, sword, 1), simple_item(1200, 900, sword, 8),
                       harvest_finished(1300, me, sword, 7)});
    ASSERT_EQ(state->items.harvest_by_item().at(sword).quantity, 7);
    apply_all(*state, {died(2000, me, "Me", 5, "MOB_WOLF"), join(3000, me, "Me", town)});
    ASSERT_EQ(state->deaths.deaths().size(), 1u);
    EXPECT_EQ(state->items.harvest_by_item().at(sword).quantity, 0);
    EXPECT_EQ(state->harvest_log.totals().at({"Me", sword}).quantity, 0);
    EXPECT_EQ(state->harvest_log.totals().at({"Me", sword}).actions, 1u);
}

TEST(StateItems, ACraftGivesBackTheFameReportedForIt) {
    struct Case {
        std::uint64_t fame_at;
        double kept;
    };
    // The craft at 1050: fame at the same time or up to 50 ms before belongs to it.
    for (const auto& c : {Case{1050, 0}, Case{1000, 0}, Case{999, 10}}) {
        auto state = make_state();
        apply_all(*state, {join(1, me, "Me", safe_zone), fame(c.fame_at, me, 10)});
        state->dispatch_event(
            EquipmentItem{.at = 1040, .object_id = 700, .item = bow, .quantity = 1, .quality = 2});
        state->dispatch_event(CraftFinished{.at = 1050, .crafter = me, .items = 1, .made = {700}});
        EXPECT_EQ(state->stats.fame_gained, c.kept) << c.fame_at;
        EXPECT_EQ(state->stats.recent_fame.size(), c.kept > 0 ? 1u : 0u);
        // The activity figures give the gain back too.
        EXPECT_EQ(state->activity_store.recent_gains().size(), c.kept > 0 ? 1u : 0u) << c.fame_at;
        ASSERT_EQ(state->crafts.crafts().size(), 1u);
        ASSERT_EQ(state->crafts.crafts()[0].items.size(), 1u);
        EXPECT_EQ(state->crafts.crafts()[0].items[0].item, bow);
    }
    // Another crafter's craft is not recorded.
    auto state = make_state();
    state->apply_message(join(1, me, "Me", safe_zone));
    state->dispatch_event(CraftFinished{.at = 1050, .crafter = bob, .items = 1, .made = {}});
    EXPECT_TRUE(state->crafts.crafts().empty());
}

TEST(StateItems, AZoneChangeForgetsTheObjectsOfTheZoneLeft) {
    auto state = open_bag("Foe");
    state->dispatch_event(EquipmentItem{.at = 20, .object_id = 700, .item = bow, .quantity = 1});
    apply_all(*state, {harvest_finished(30, me, sword, 1), join(100, me, "Me", town)});
    EXPECT_EQ(state->items.stack_count(), 0u);
    EXPECT_FALSE(state->items.last_harvest());
    EXPECT_EQ(state->crafts.object_count(), 0u);
    EXPECT_TRUE(state->loot.open_containers().empty());
    EXPECT_EQ(state->loot.name_count(), 0u);
    // A join into the same zone keeps them.
    auto same = open_bag("Foe");
    same->apply_message(join(100, me, "Me", safe_zone));
    EXPECT_EQ(same->loot.open_containers().size(), 1u);
    EXPECT_EQ(same->items.stack_count(), 1u);
}

}  // namespace
}  // namespace tq::game
