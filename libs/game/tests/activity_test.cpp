// The rules of what gains and combat time belong to, standing with its repeated totals, the party, and
// the name comparisons that ignore ASCII letter case.

#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tq/game/text_match.hpp"
#include "tq/game/zone_kind.hpp"

namespace tq::game {
namespace {

using namespace state_fixture;

// Tests how gains and combat time are assigned to activities, together with standing, the party
// and zone names. The ActivityKind tests and one Standing test feed whole messages through a
// GameState, so that join, fight and fame rules act together; the others call the stores or free
// functions directly. Message order matters in the first group: a join sets the own character and
// resets the zone's picture, so mobs and characters have to come after it.
TEST(ActivityKind, ADamageEventMarksTheActivityOfItsOtherParty) {
    struct Case {
        const char* what;
        std::string zone;
        std::optional<std::int64_t> source;
        std::int64_t target;
        std::uint8_t kind;
    };
    const std::vector<Case> cases = {
        {"own hit on a mob", safe_zone, me, 1, activity::pve},
        {"mob hit on me", safe_zone, 1, me, activity::pve},
        {"own hit on an id out of sight", safe_zone, me, 999, activity::pve},
        {"own hit on a player", safe_zone, me, ann, activity::pvp},
        {"player hit on me", safe_zone, ann, me, activity::pvp},
        {"environment damage", safe_zone, std::nullopt, me, activity::pve},
        {"own hit in an instance", dungeon, me, ann, activity::dungeons},
        {"environment damage in an instance", dungeon, std::nullopt, me, activity::dungeons},
    };
    for (const auto& c : cases) {
        auto state = make_state();
        // health takes the target before the source, the other way round from the fields of Case.
        apply_all(*state, {join(0, me, "Me", c.zone), new_mob(0, 1, wolf), new_character(0, ann, "Ann"),
                           health(10, c.target, c.source, -5, 50)});
        EXPECT_EQ(state->activity_store.last_kind(), c.kind) << c.what;
    }
    // Hits between others, self-hits and heals mark nothing.
    auto state = make_state();
    // The health messages are, in turn, ann hitting 1, the own character hitting itself, and ann
    // healing it by 5. The join and the sighting mark no kind either, so the result stays none.
    apply_all(*state, {join(0, me, "Me", safe_zone), new_character(0, ann, "Ann"), health(10, 1, ann, -5, 50),
                       health(10, me, me, -5, 50), health(10, me, ann, 5, 50)});
    EXPECT_EQ(state->activity_store.last_kind(), activity::none);
}

TEST(ActivityKind, FameGoesToPveDungeonsOrPvpByTheActivityRule) {
    auto state = make_state();
    state->pvp_target = PvpTarget::guild;
    // The fame arrives 100 ms after the hit that left the wolf at 0 health, while the fight is
    // still current, so both the pve tally and the fight take the 30.
    apply_all(*state, {join(0, me, "Me", full_loss_zone), new_mob(0, 1, wolf), new_character(0, 8, "Bob"),
                       health(1000, 1, me, -100, 0), fame(1100, me, 30)});
    EXPECT_EQ(state->activity_store.tallies()[activity::pve].fame, 30);
    EXPECT_EQ(state->fights.current()->fame, 30);
    // A PvP kill 50 ms after a fame gain of the same value moves that gain to pvp.
    apply_all(*state, {fame(20000, me, 40), killed_player(20050, me, 8, "Bob", 40)});
    EXPECT_EQ(state->activity_store.tallies()[activity::pvp].fame, 40);
    EXPECT_EQ(state->activity_store.tallies()[activity::pvp].kills, 1u);
    EXPECT_EQ(state->activity_store.tallies()[activity::pve].fame, 30);
    // The kill made pvp the running activity: the next gain out of fights is pvp fame.
    state->apply_message(fame(30000, me, 5));
    EXPECT_EQ(state->activity_store.tallies()[activity::pvp].fame, 45);
    // In a dungeon the fight fame is dungeon fame; leaving it stops the activity.
    apply_all(*state, {join(40000, me, "Me", dungeon), new_mob(40000, 2, bear), health(41000, 2, me, -10, 0),
                       fame(41100, me, 25)});
    EXPECT_EQ(state->activity_store.tallies()[activity::dungeons].fame, 25);
    state->apply_message(join(50000, me, "Me", safe_zone));
    EXPECT_EQ(state->activity_store.current(), activity::none);
    // The kills of each zone are charged to the zone left: two wolves in the open, one bear inside.
    EXPECT_EQ(state->activity_store.tallies()[activity::pve].kills, 1u);
    EXPECT_EQ(state->activity_store.tallies()[activity::dungeons].kills, 1u);
}

TEST(ActivityKind, BlackBankZonesTakeGainsOutOfEveryActivity) {
    auto state = make_state();
    apply_all(*state, {join(0, me, "Me", "Some-blackbank-01"), fame(100, me, 10)});
    EXPECT_EQ(state->stats.fame_gained, 10);
    for (const auto& tally : state->activity_store.tallies())
        EXPECT_EQ(tally.fame, 0);
    EXPECT_EQ(state->activity_store.current(), activity::none);
}

TEST(ActivityKind, AFameGainOfAnUnknownIdIsTheOwnCharacterUnderANewId) {
    auto state = make_state();
    apply_all(*state, {join(0, me, "Me", safe_zone), new_mob(0, 1, wolf), health(10, 1, me, -1, 9)});
    // Id 555 was not seen before, so the gain is read as the own character's under a changed id:
    // the name stays, the id moves to 555 and the zone picture is reset, which drops the wolf.
    state->apply_message(fame(20, 555, 5));
    EXPECT_EQ(state->own->id, 555);
    EXPECT_EQ(state->own->name, "Me");
    EXPECT_FALSE(state->fights.current());  // the zone reset closed the fight
    EXPECT_EQ(state->entities.size(), 0u);
}

TEST(ActivityStore, MarksChargeTheGapToTheActivityThatRan) {
    struct Case {
        std::uint64_t second_mark;
        std::uint64_t gathering_ms;
    };
    // The gap between two marks goes to the activity marked first, up to and including 300000 ms.
    // One millisecond more and nothing is charged, not even the first 300000.
    for (const Case c : {Case{200000, 200000}, Case{300000, 300000}, Case{300001, 0}}) {
        ActivityStore store;
        store.mark_activity(activity::gathering, 0);
        store.mark_activity(activity::pve, c.second_mark);
        EXPECT_EQ(store.duration_ms()[activity::gathering], c.gathering_ms) << c.second_mark;
    }
    ActivityStore first;
    first.mark_activity(activity::pve, 5000);  // the first mark adds nothing
    EXPECT_EQ(first.duration_ms(), (std::array<std::uint64_t, 4>{}));
}

TEST(ActivityStore, InstancedSpansCountOverlapsOnceAndDuelsInsideNothing) {
    ActivityStore store;
    store.record_span(CombatSpan{0, 10000, CombatSpan::fight, true});
    EXPECT_EQ(store.combat_ms()[2], 10000u);
    // 0 to 10000 and 5000 to 20000 overlap by 5000 ms, so the union of 20000 is counted, not the
    // sum of 25000.
    store.record_span(CombatSpan{5000, 20000, CombatSpan::pvp_fight, true});
    EXPECT_EQ(store.combat_ms()[2], 20000u);
    store.record_span(CombatSpan{0, 10000, CombatSpan::fight, false});
    // A duel inside an instance adds to neither combat_ms nor duel_ms; the 4000 of the next line
    // is all that duel_ms shows.
    store.record_span(CombatSpan{0, 3000, CombatSpan::duel, true});
    store.record_span(CombatSpan{0, 4000, CombatSpan::duel, false});
    store.record_span(CombatSpan{0, 2000, CombatSpan::pvp_fight, false});
    EXPECT_EQ(store.combat_ms(), (std::array<std::uint64_t, 4>{0, 10000, 20000, 2000}));
    EXPECT_EQ(store.duel_ms(), 4000u);
    EXPECT_EQ(store.instanced_intervals().size(), 1u);
    // The 40 spans have gaps of 990 ms and do not merge into one another; with the joined one from
    // above that makes 41, of which 32 are kept.
    for (std::uint64_t i = 0; i < 40; ++i)
        store.record_span(CombatSpan{100000 + i * 1000, 100000 + i * 1000 + 10, CombatSpan::fight, true});
    EXPECT_EQ(store.instanced_intervals().size(), 32u);
}

TEST(ActivityStore, ReattributionMovesOneGainOnce) {
    ActivityStore store;
    // Two equal gains at the same time: one reattribution may move just one of them, and it takes
    // the newer, at the back.
    store.add_fame(1000, 10, false, activity::pve, 0);
    store.add_fame(1000, 10, false, activity::pve, 0);
    store.reattribute_to_gathering(1000, 10);
    EXPECT_EQ(store.tallies()[activity::pve].fame, 10);
    EXPECT_EQ(store.tallies()[activity::gathering].gather_fame, 10);
    EXPECT_TRUE(store.recent_gains().back().gather);
    EXPECT_FALSE(store.recent_gains().front().gather);
    // In an instance a kill's fame stays where it is.
    store.reattribute_to_pvp(1010, 10, true);
    EXPECT_EQ(store.tallies()[activity::pvp].fame, 0);
    // A kill claims a gain from 0 to 50 ms before it: 999 precedes the gain at 1000, 1051 is 51 ms
    // after it, and 1050 below just fits. The gain already moved to gathering is left alone.
    store.reattribute_to_pvp(999, 10, false);  // a kill before the gain
    store.reattribute_to_pvp(1051, 10, false);
    EXPECT_EQ(store.tallies()[activity::pvp].fame, 0);
    store.reattribute_to_pvp(1050, 10, false);
    EXPECT_EQ(store.tallies()[activity::pvp].fame, 10);
    EXPECT_EQ(store.tallies()[activity::pve].fame, 0);
}

TEST(ActivityStore, CountersSaturate) {
    ActivityStore store;
    store.record_span(CombatSpan{0, UINT64_MAX, CombatSpan::fight, false});
    store.record_span(CombatSpan{0, UINT64_MAX, CombatSpan::fight, false});
    EXPECT_EQ(store.combat_ms()[1], UINT64_MAX);
    FightTotals a{.fights = UINT64_MAX, .kills = UINT64_MAX};
    const FightTotals sum = merge_totals(a, a);
    EXPECT_EQ(sum.fights, UINT64_MAX);
    CarryOverTotals carry;
    carry.harvested[1] = INT64_MAX;
    EXPECT_EQ(fold_reset_totals(carry, carry).harvested.at(1), INT64_MAX);
}

TEST(Standing, RepeatedTotalsCategoriesFactionsAndZones) {
    StandingStats s;
    s.record_might_and_favor(true, 0, 2, 5, 100);
    // A repeated favor total marks the whole message as a repeat, so its might is dropped too:
    // might is still 2 here and reaches 5 through the 3 below, not 7.
    s.record_might_and_favor(true, 0, 2, 5, 100);  // the same total again
    EXPECT_EQ(s.favor(), 5);
    s.record_might_and_favor(true, 0, 3, 0, 100);  // no favor: the repeat test does not apply
    EXPECT_EQ(s.might(), 5);
    // Category -1 goes to the rewards figure: its favor of 4 is kept there and its might of 9 does
    // not reach might().
    s.record_might_and_favor(true, -1, 9, 4, std::nullopt);
    EXPECT_EQ(s.rewards_favor(), 4);
    EXPECT_EQ(s.might(), 5);
    // With no zone yet, zone figures go to the record of the empty zone text.
    ASSERT_EQ(s.zones().size(), 1u);
    EXPECT_EQ(s.zones()[0].zone, "");
    s.record_standing(false, 0, 7, 50);  // paused: the total is remembered
    // The total 50 was already seen while paused, so this counts as a repeat, not as a gain of 7.
    s.record_standing(true, 0, 7, 50);
    EXPECT_EQ(s.standing(), 0);
    s.record_standing(true, 7, 3, std::nullopt);
    EXPECT_EQ(s.other_standing().at(7), 3);
    // Factions 10 to 25 are 16 with a total each. Faction 7 came without a total and takes none of
    // these places.
    for (std::int64_t f = 10; f < 26; ++f)
        s.record_standing(true, f, 1, 1);
    s.record_standing(true, 99, 1, 1);  // the 17th other faction with a total
    EXPECT_FALSE(s.other_standing().contains(99));
    // A runs from 4000 to 10000, hence 6000 below; it sits at index 1 because the record of the
    // empty zone text comes first.
    s.switch_standing_zone("A", 4000);
    s.switch_standing_zone("B", 10000);
    EXPECT_EQ(s.zones()[1].zone, "A");
    EXPECT_EQ(s.zones()[1].duration, 6000u);
}

TEST(Standing, ThePausedFlagOfTheStateDecidesWhetherGainsCount) {
    auto state = make_state();
    auto standing = [](std::uint64_t at, double gained, double total) {
        // Amounts travel multiplied by 10000, so a gain of 5 is sent as 50000.
        return named(MessageKind::Event, "UpdateStanding", at,
                     {{1, f64(gained * 10000)}, {3, f64(total * 10000)}});
    };
    state->set_paused(true, 0);
    state->apply_message(standing(10, 5, 50));
    state->set_paused(false, 20);
    // The total 50 repeats the one seen during the pause; the step to 55 counts.
    apply_all(*state, {standing(30, 5, 50), standing(40, 5, 55)});
    EXPECT_EQ(state->standing.standing(), 5);
}

TEST(NameMatching, AsciiLettersFoldAndEverythingElseIsExact) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    // The characters [ and { differ by the same bit as an upper and a lower case letter, so
    // folding by that bit alone would make them equal. The bytes of Ä lie outside ASCII and are
    // compared as they are.
    for (const Case c :
         {Case{"Anna", "aNNA", true}, Case{"Anna", "Anna ", false}, Case{"Ärger", "ärger", false},
          Case{"Ä", "Ä", true}, Case{"a_b", "A_B", true}, Case{"", "", true}, Case{"[", "{", false}})
        EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(Party, MembersLeavingAndNames) {
    PartyStore party;
    // g1 comes twice: the later name Bob replaces Zed, and the party has two members.
    party.party_joined({{"g1", "Zed"}, {"g2", "ann"}, {"g1", "Bob"}});
    EXPECT_EQ(party.party_names(), (std::vector<std::string>{"Bob", "ann"}));
    EXPECT_TRUE(party.party_has_name("BOB"));
    party.party_player_left("g1", std::nullopt);
    EXPECT_EQ(party.size(), 1u);
    party.party_player_joined({"g3", "Me"});
    // The own name alone does not end the party: g9 is no member, so both members stay.
    party.party_player_left("g9", "me");
    EXPECT_EQ(party.size(), 2u);
    party.party_player_left("g3", "mE");  // the player left: the party ends
    EXPECT_EQ(party.size(), 0u);
}

TEST(ZoneKind, InstancedZones) {
    struct Case {
        std::string_view zone;
        bool instanced;
    };
    // The pairs mark the edges of the patterns: HELLGATE counts and HELLDEN does not, A_EXP_B
    // counts and EXPRESS does not, and a no-break space in front does not hide the @ behind it.
    for (const Case c : {Case{"@ARENA@x", true}, Case{"  psg-01  ", false}, Case{"X-HELLDEN-1", false},
                         Case{"X-HELLGATE", true}, Case{"@ISLAND@abc", false}, Case{"@MISTS@1", true},
                         Case{"DNG-1", true}, Case{"A_EXP_B", true}, Case{"EXPRESS", false}, Case{"", false},
                         Case{"1234", false}, Case{"\u00a0@x", true}})
        EXPECT_EQ(is_instanced_zone(c.zone), c.instanced) << c.zone;
}

}  // namespace
}  // namespace tq::game
