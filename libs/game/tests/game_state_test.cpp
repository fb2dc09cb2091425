// The game state's construction, the message path (counting, equipment completion, dispatch) and the
// session clock with its idle rules and pauses.

#include <gtest/gtest.h>

#include "state_fixture.hpp"

namespace tq::game {
namespace {

using namespace state_fixture;

// Drives a GameState with built messages and reads the outcome from its public stores. The fixture
// supplies the state, the ids and message builders whose first argument is the time in
// milliseconds; apply_message then counts the message, completes equipment, checks the idle rules
// and routes the event. Pauses and ticks take their time as an argument too, so the tests never
// wait on a real clock. Order matters: a join has to come first for silver, infamy and similar
// gains to count as the own character's.
TEST(GameStateConstruction, DerivesItsTablesFromTheCatalog) {
    auto state = make_state();
    EXPECT_EQ(state->locale(), "EN-US");
    EXPECT_EQ(state->pvp.arena_spells, (std::unordered_set<std::int64_t>{arena_smash}));
    // The lookup uses at, so a zone missing from the table throws and fails the test instead of
    // comparing a default value.
    EXPECT_EQ(state->map_kinds().at(full_loss_zone), "BLACK");
    // Only the spell whose id names a consumable, and only when the catalog knows the item.
    EXPECT_EQ(state->consumable_spells(), (ConsumableSpells{{potion_heal, heal_potion}}));
    state->set_locale("DE-DE");
    EXPECT_EQ(state->locale(), "DE-DE");
}

TEST(GameStateConstruction, ArenaSpellsNeedTheWholePrefix) {
    data::CatalogData d;
    // A spell's position in this list is the number that ends up in the set. Entry 0 matches even
    // with nothing after the prefix, entry 1 lacks the underscore, entry 2 is a gap that has to be
    // skipped, and entry 3 has the prefix in the middle. That leaves {0}.
    d.spells = {data::SpellInfo{.id = "ARENA_"}, data::SpellInfo{.id = "ARENA"}, std::nullopt,
                data::SpellInfo{.id = "XARENA_HIT"}};
    EXPECT_EQ(build_arena_spells(data::Catalog(std::move(d))), (std::unordered_set<std::int64_t>{0}));
}

TEST(GameStateConstruction, TwoEmbeddedStatesGetEqualButSeparateConsumableTables) {
    GameState a;
    GameState b;
    EXPECT_EQ(a.consumable_spells(), b.consumable_spells());
    // The line above compares contents; this one compares addresses, and it fails if both states
    // hand out one shared table.
    EXPECT_NE(&a.consumable_spells(), &b.consumable_spells());
}

TEST(MessageCounting, CapsDistinctNamesAndCountsTheRestUnderTheOverflowKey) {
    auto state = make_state();
    auto unknown = [](std::int64_t code) {
        photon::PhotonMessage m;
        m.kind = MessageKind::Event;
        // Parameter 252 carries the event code. A code without a known name is counted under a key
        // made from the number, such as Event#-5.
        m.parameters.set(252, PhotonValue::make_long(code));
        return name_message(*data::ids(), std::move(m), 1);
    };
    state->apply_message(join(1, me, "Me", town));
    // The join used one name and these 1999 codes, -1000 down to -2998, each add another, which
    // brings the table to its limit of 2000. Codes -5 and -6 lie outside that range, so they are
    // new names later on.
    for (std::int64_t code = 0; code < 1999; ++code)
        state->apply_message(unknown(-1000 - code));
    ASSERT_EQ(state->message_counts().size(), 2000u);
    state->apply_message(join(2, me, "Me", town));  // a known name keeps its own key
    state->apply_message(unknown(-5));              // a new one goes to the overflow key
    state->apply_message(unknown(-6));
    const auto& counts = state->message_counts();
    // The overflow key is an extra entry beyond the 2000 names, and both late codes share it.
    EXPECT_EQ(counts.size(), 2001u);
    EXPECT_EQ(counts.at("Join").count, 2u);
    EXPECT_EQ(counts.at(GameState::other_names_key).count, 2u);
    EXPECT_FALSE(counts.contains("Event#-5"));
}

// An event without parameters yields no game event. Counting still happens, but the session clock
// is not started, so first_at stays empty.
TEST(MessageCounting, AMessageThatClassifiesToNothingIsStillCounted) {
    auto state = make_state();
    EXPECT_FALSE(state->apply_message(named(MessageKind::Event, "HealthUpdate", 1, {})));
    EXPECT_EQ(state->message_counts().at("HealthUpdate").count, 1u);
    EXPECT_FALSE(state->first_at());
}

TEST(EquipmentCompletion, FillsSlotEightFromTheExtraSpellOnly) {
    const ConsumableSpells table{{potion_heal, heal_potion}};
    // The sword in slot 3 is what makes this list count as worn gear; the zeros in slots 8 and 9
    // are the empty places that may be filled.
    const std::vector<std::int64_t> worn{0, 0, 0, sword, 0, 0, 0, 0, 0, 0};
    auto filled = fill_consumable_slots(worn, potion_heal, std::nullopt, table);
    ASSERT_TRUE(filled);
    EXPECT_EQ((*filled)[8], heal_potion);
    EXPECT_EQ((*filled)[9], 0);
    // An item in slot 8 is never overwritten; nothing worn in slots 0-7 fills nothing.
    auto full = worn;
    full[8] = bow;
    // With slot 8 taken and no spell given for the other slot nothing changes, and the function
    // reports that with an empty result, not with an unchanged copy.
    EXPECT_FALSE(fill_consumable_slots(full, potion_heal, std::nullopt, table));
    EXPECT_FALSE(fill_consumable_slots(std::vector<std::int64_t>(10, 0), potion_heal, potion_heal, table));
    // A list of nine can only take slot 8.
    std::vector<std::int64_t> nine(worn.begin(), worn.begin() + 9);
    // The spell is passed as the third argument this time, and a list of nine has no slot 9 to put
    // it in.
    auto short_list = fill_consumable_slots(nine, std::nullopt, potion_heal, table);
    EXPECT_FALSE(short_list);
    // Without a table entry a spell cannot be turned into an item, so even two empty slots stay
    // unfilled.
    EXPECT_FALSE(fill_consumable_slots(worn, potion_heal, potion_heal, {}));
}

TEST(EquipmentCompletion, ApplyMessageCarriesTheFilledListToTheEvent) {
    auto state = make_state();
    std::vector<PhotonValue> list(14, PhotonValue::make_long(0));
    list[3] = PhotonValue::make_long(sword);
    // Index 12 of this spell list is the one that leads to slot 8 of the equipment.
    list[12] = PhotonValue::make_long(potion_heal);
    // Parameter 40 lists just four items, yet the event must carry ten slots, so the short list is
    // extended before the potion goes into slot 8.
    auto event = state->apply_message(named(MessageKind::Event, "NewCharacter", 1,
                                            {{0, i64(7)},
                                             {1, str("Ann")},
                                             {40, longs({0, 0, 0, sword})},
                                             {43, PhotonValue::make_array(std::move(list))}}));
    ASSERT_TRUE(event);
    const auto& seen = std::get<PlayerSeen>(*event);
    ASSERT_EQ(seen.equipment.size(), 10u);
    EXPECT_EQ(seen.equipment[8], heal_potion);
    // The stored equipment equals the list in the event, which shows that completion runs before
    // the event is dispatched to the stores.
    EXPECT_EQ(*state->players_seen.equipment_of("Ann"), seen.equipment);
}

TEST(SessionClock, FirstAndLastTimesNeverGoBackwards) {
    auto state = make_state();
    state->apply_message(new_mob(5000, 1, wolf));
    // A message with an earlier time must neither pull first_at down to 3000 nor move last_at back
    // from 5000.
    state->apply_message(new_mob(3000, 2, wolf));
    EXPECT_EQ(state->first_at(), 5000u);
    EXPECT_EQ(state->last_at(), 5000u);
    state->apply_message(new_mob(9000, 3, wolf));
    EXPECT_EQ(state->last_at(), 9000u);
}

TEST(SessionClock, AFightClosesAt5001MsWithoutCombatBeforeTheNextEventIsRouted) {
    // The limit is exclusive: 5000 ms after the hit the fight is still open, and one millisecond
    // more closes it. Each gap gets a fresh state.
    for (auto [gap, closed] : {std::pair{5000u, false}, std::pair{5001u, true}}) {
        auto state = make_state();
        apply_all(*state, {join(0, me, "Me", safe_zone), new_mob(0, 1, wolf), health(1000, 1, me, -10, 90)});
        ASSERT_TRUE(state->fights.current());
        // A mob sighting is not combat, so it cannot extend the fight; it only brings the time
        // that the idle rule measures against the hit at 1000.
        state->apply_message(new_mob(1000 + gap, 2, wolf));
        EXPECT_EQ(!state->fights.current(), closed) << gap;
        EXPECT_EQ(state->fights.past().size(), closed ? 1u : 0u);
    }
}

TEST(SessionClock, TickUsesTheSameIdleRulesAndLeavesTheClockAlone) {
    auto state = make_state();
    apply_all(*state, {join(0, me, "Me", safe_zone), new_mob(0, 1, wolf), health(1000, 1, me, -10, 90)});
    EXPECT_FALSE(state->tick(6000));
    // The hit was at 1000, so 6001 is the first time past the 5000 ms limit. The tick returns true
    // because it closed the fight, and the next one returns false since nothing is left to close.
    EXPECT_TRUE(state->tick(6001));
    EXPECT_FALSE(state->tick(7000));
    EXPECT_EQ(state->last_at(), 1000u);
    // The closed fight's span reached the activity store.
    EXPECT_EQ(state->activity_store.combat_ms()[1], 0u);  // a one-hit fight spans 0 ms
    EXPECT_EQ(state->fights.totals().fights, 1u);
}

TEST(Pause, GatedRoutesStandStillWhileOthersKeepTheirTotalsCurrent) {
    auto state = make_state();
    apply_all(*state, {join(0, me, "Me", safe_zone), new_mob(0, 1, wolf), health(100, 1, me, -10, 90)});
    state->set_paused(true, 200);
    EXPECT_FALSE(state->fights.current());  // pausing closes the fight
    // These arrive during the pause; each one would change a total if the state were running.
    apply_all(*state, {health(300, 1, me, -10, 80), fame(400, me, 50), silver(500, me, 7),
                       might_and_favor(600, 3, 5, 5), died(700, me, "Me", 1, std::nullopt)});
    EXPECT_FALSE(state->fights.current());
    // Only the hit at 100 is in the meter; the one at 300 fell into the pause.
    EXPECT_EQ(state->damage_meter.sources().at(me).damage, 10);
    EXPECT_EQ(state->stats.fame_gained, 0);
    EXPECT_EQ(state->stats.silver_gained, 0);
    // Standing remembers the total while paused: the same total after resuming does not count.
    EXPECT_EQ(state->standing.favor(), 0);
    // A death while paused still marks the own character dead.
    EXPECT_TRUE(state->own_dead);
    state->set_paused(false, 1000);
    // The last argument is the running favor total. It was already 5 during the pause, so this
    // message repeats a known total, while the following one raises it to 10 and counts 3 might
    // and 5 favor.
    state->apply_message(might_and_favor(1100, 3, 5, 5));
    EXPECT_EQ(state->standing.favor(), 0);
    state->apply_message(might_and_favor(1200, 3, 5, 10));
    EXPECT_EQ(state->standing.favor(), 5);
    EXPECT_EQ(state->standing.might(), 3);
}

TEST(Pause, PausingTwiceCountsThePauseOnceAndAResumeBeforeItAddsNothing) {
    auto state = make_state();
    state->apply_message(new_mob(1000, 1, wolf));
    state->set_paused(true, 2000);
    // The second call must not move the start of the pause: 3000 - 2000 gives the expected 1000,
    // whereas a restart at 2500 would give 500.
    state->set_paused(true, 2500);
    state->set_paused(false, 3000);
    EXPECT_EQ(state->paused_total(), 1000u);
    state->set_paused(true, 5000);
    // The resume lies 1000 ms before its pause, and the negative span counts as zero.
    state->set_paused(false, 4000);
    EXPECT_EQ(state->paused_total(), 1000u);
}

// The running pause counts from the session's first event, never from before it.
TEST(Pause, ActiveDurationWhilePausedBeforeTheFirstEvent) {
    auto state = make_state();
    state->set_paused(true, 1000);
    state->apply_message(new_mob(5000, 1, wolf));
    state->apply_message(new_mob(8000, 2, wolf));
    // The session spans 5000 to 8000, and the pause covers that whole stretch. Counted from 1000
    // it would be 7000 ms, more than the session itself.
    EXPECT_EQ(state->active_duration(), 0u);
    state->set_paused(false, 9000);
    state->apply_message(new_mob(10000, 3, wolf));
    // 5000 ms of session, 8000 ms paused in all, of which 4000 before the first event.
    EXPECT_EQ(state->active_duration(), 1000u);
}

TEST(Routes, SilverAndInfamyCountOnlyForTheOwnCharacter) {
    auto state = make_state();
    state->apply_message(silver(1, me, 5));  // before any join: nobody is own
    apply_all(*state, {join(2, me, "Me", safe_zone), silver(3, 7, 5), silver(4, me, 2)});
    EXPECT_EQ(state->stats.silver_gained, 2);
    auto infamy = [](std::uint64_t at, std::int64_t player, double gained, std::optional<double> total) {
        Params p{{0, i64(player)}, {3, f64(gained)}};
        // Parameter 2, the running total, is left out when none is given, so the state can tell a
        // missing total from a repeated one.
        if (total) p.emplace_back(2, f64(*total));
        return named(MessageKind::Event, "UpdateInfamy", at, std::move(p));
    };
    // The first message adds 10 and the second repeats total 100, so it is ignored. The last two
    // have no total to compare and add 4 each, which makes 18 and leaves the total at 100.
    apply_all(*state, {infamy(5, me, 10, 100), infamy(6, me, 10, 100), infamy(7, me, 4, std::nullopt),
                       infamy(8, me, 4, std::nullopt)});
    EXPECT_EQ(state->stats.infamy_gained, 18);
    EXPECT_EQ(state->stats.infamy_total, 100);
}

TEST(Routes, SettlingRunsAfterAnEventThatNoRouteTook) {
    auto state = make_state();
    apply_all(*state, {join(0, me, "Me", safe_zone), new_mob(0, 1, wolf), health(1000, 1, me, -10, 90),
                       health(3000, 1, me, -10, 80)});
    // The fight is closed directly on its store, outside the message path, so its span from 1000
    // to 3000 still has to be carried to the activity store by the next message.
    state->fights.close_current_fight();
    state->apply_message(respawn(4000, 55));  // another player's respawn
    EXPECT_EQ(state->activity_store.combat_ms()[1], 2000u);
}

}  // namespace
}  // namespace tq::game
