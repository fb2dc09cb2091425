// Scenarios of player-versus-player combat: PvP fights with their participants, assists, deaths and end
// reasons, the event log and its read-back, duels, and the own deaths by zone rule.

#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tq/core/json_writer.hpp"

namespace tq::game {
namespace {

using namespace state_fixture;

constexpr std::int64_t cid = 9;

// The own character and Ann share guild G while Bob and Cid have none, so under the default guild
// target only Ann counts as an ally. The target is set before any message is applied, and a fresh
// state per call keeps fights from leaking between scenarios.
std::unique_ptr<GameState> battlefield(PvpTarget target = PvpTarget::guild,
                                       const std::string& zone = full_loss_zone) {
    auto state = make_state();
    state->pvp_target = target;
    apply_all(*state, {join(0, me, "Me", zone, "G"), new_character(0, ann, "Ann", "G"),
                       new_character(0, bob, "Bob"), new_character(0, cid, "Cid")});
    return state;
}

// The health helper takes the time, the character whose health changes, then the one causing it:
// Bob hits Ann at 1000 and the own character hits Bob at 2000. Both the death and the kill message
// of 5000 describe the same kill, and it must count once, as one kill and one death.
TEST(PvpFight, ParticipantsAssistsADeathAndTheIdleEnd) {
    auto state = battlefield();
    apply_all(*state, {health(1000, ann, bob, -50, 450), health(2000, bob, me, -40, 460, fireball),
                       health(3000, ann, cid, -30, 420), health(3500, bob, cid, 20, 480, heal_spell),
                       health(4000, me, ann, 10, 500, heal_spell), died(5000, bob, "Bob", me, "Me"),
                       killed_player(5000, me, bob, "Bob", 100)});
    ASSERT_TRUE(state->pvp.current());
    const PvpFightRecord& f = *state->pvp.current();
    EXPECT_EQ(f.id, 1u);
    EXPECT_EQ(f.zone, full_loss_zone);
    EXPECT_EQ(f.participants.size(), 4u);
    EXPECT_TRUE(f.participant("Me")->me);
    EXPECT_TRUE(f.participant("Ann")->ally);
    EXPECT_FALSE(f.participant("Bob")->ally);
    EXPECT_EQ(f.participant("Me")->kills, 1u);
    EXPECT_EQ(f.participant("Bob")->deaths, 1u);
    EXPECT_EQ(f.participant("Ann")->assists, 1u);  // healed the killer just before
    EXPECT_EQ(f.participant("Cid")->assists, 0u);  // healed the victim's own side
    EXPECT_EQ(f.participant("Bob")->damage_taken, 40);
    EXPECT_EQ(f.participant("Bob")->healing_taken, 20);
    EXPECT_EQ(f.participant("Me")->spell_damage.at(fireball), 40);
    // Fame comes from the kill message alone, since the death message carries no amount.
    EXPECT_EQ(f.fame, 100);
    EXPECT_EQ(state->activity_store.tallies()[activity::pvp].kills, 1u);
    // 120000 ms of quiet keeps it open; 120001 ends it as idle at its last activity.
    state->apply_message(new_mob(125000, 1, wolf));
    EXPECT_TRUE(state->pvp.current());
    // The true result reports that this tick closed a fight; a tick that closes nothing returns
    // false, as in the manual hold below.
    EXPECT_TRUE(state->tick(125001));
    ASSERT_EQ(state->pvp.finished().size(), 1u);
    EXPECT_EQ(state->pvp.finished()[0].end, FightEnd::idle);
    EXPECT_EQ(state->pvp.finished()[0].ended_at, 5000u);
    EXPECT_EQ(state->activity_store.combat_ms()[3], 3000u);  // the own character's 2000..5000
}

// Bob and Cid fight each other without the own character, so their hit opens no fight under the
// target me. Under everyone the same hit does, yet neither becomes an ally, because the wider
// target changes what is recorded and not who belongs to the own side.
TEST(PvpFight, TheTargetSettingDecidesWhatOpensAFight) {
    auto mine_only = battlefield(PvpTarget::me);
    mine_only->apply_message(health(1000, bob, cid, -10, 90));
    EXPECT_FALSE(mine_only->pvp.current());
    auto everyone = battlefield(PvpTarget::everyone);
    everyone->apply_message(health(1000, bob, cid, -10, 90));
    ASSERT_TRUE(everyone->pvp.current());
    EXPECT_FALSE(everyone->pvp.current()->participant("Bob")->ally);
    EXPECT_FALSE(everyone->pvp.current()->participant("Cid")->ally);
    // Hits between two names that are the same player never count.
    auto same = battlefield(PvpTarget::everyone);
    // A second id now carries the name Bob. The two ids differ, so only a comparison by name can
    // tell that this hit is between one and the same player.
    same->apply_message(new_character(0, 77, "Bob"));
    same->apply_message(health(1000, bob, 77, -10, 90));
    EXPECT_FALSE(same->pvp.current());
}

TEST(PvpFight, WithTargetPartyTheMembersAreAllies) {
    auto state = battlefield(PvpTarget::party);
    // Builds the join event by hand: the member's guid goes in as raw bytes under key 1 and the
    // name under key 2.
    auto member = [](std::uint64_t at, const std::string& guid, const std::string& name) {
        return named(MessageKind::Event, "PartyPlayerJoined", at,
                     {{1, PhotonValue::make_bytes(std::vector<std::uint8_t>(guid.begin(), guid.end()))},
                      {2, str(name)}});
    };
    // The party reports the name as bob while the character is called Bob. The match for allies
    // must ignore case, although the party list keeps the spelling it was given.
    apply_all(*state, {member(1, "g1", "bob"), health(1000, cid, bob, -10, 90)});
    EXPECT_EQ(state->party.party_names(), (std::vector<std::string>{"bob"}));
    ASSERT_TRUE(state->pvp.current());
    EXPECT_TRUE(state->pvp.current()->participant("Bob")->ally);
    EXPECT_FALSE(state->pvp.current()->participant("Cid")->ally);
    // A kill by a party member counts for the own side.
    state->apply_message(killed_player(2000, bob, cid, "Cid", 10));
    EXPECT_EQ(state->pvp.current()->fame, 10);
    state->apply_message(named(MessageKind::Event, "PartyDisbanded", 3000, {}));
    EXPECT_EQ(state->party.size(), 0u);
}

TEST(PvpFight, EndReasonsDiedManualPausedAndTheManualHold) {
    auto died_state = battlefield();
    // An own death closes the fight at the time of the death, 1500, and not at the last hit, 1000.
    apply_all(*died_state, {health(1000, me, bob, -10, 90), died(1500, me, "Me", bob, "Bob")});
    ASSERT_EQ(died_state->pvp.finished().size(), 1u);
    EXPECT_EQ(died_state->pvp.finished()[0].end, FightEnd::died);
    EXPECT_EQ(died_state->pvp.finished()[0].ended_at, 1500u);
    EXPECT_TRUE(died_state->own_dead);
    // Dead, the own character's hits no longer reach the PvP fights until it respawns.
    died_state->apply_message(health(1600, bob, me, -10, 90));
    EXPECT_FALSE(died_state->pvp.current());
    apply_all(*died_state, {respawn(1700, me), health(1800, bob, me, -10, 90)});
    EXPECT_TRUE(died_state->pvp.current());

    auto held = battlefield();
    // With manual_end set, neither the own death nor the tick at 500000, far beyond the idle
    // limit, may close the fight. Only the explicit close does.
    held->manual_end = true;
    apply_all(*held, {health(1000, me, bob, -10, 90), died(1500, me, "Me", bob, "Bob")});
    EXPECT_TRUE(held->pvp.current());
    EXPECT_FALSE(held->tick(500000));
    // The close is asked for at 400, earlier than the hit at 1000, so the end is raised to 1000.
    // The death at 1500 did not move the last activity, or the end would be 1500.
    EXPECT_TRUE(held->close_pvp_fight(400));
    EXPECT_EQ(held->pvp.finished()[0].end, FightEnd::manual);
    EXPECT_EQ(held->pvp.finished()[0].ended_at, 1000u);  // never before its last activity
    // No fight is open any more, so the call returns false, but it still moves the state's clock
    // on to 600000.
    EXPECT_FALSE(held->close_pvp_fight(600000));
    EXPECT_EQ(held->last_at(), 600000u);

    auto paused = battlefield();
    paused->apply_message(health(1000, me, bob, -10, 90));
    // A pause ends the fight at the moment of the pause, 2000, unlike the idle end, which goes
    // back to the last activity.
    paused->set_paused(true, 2000);
    EXPECT_EQ(paused->pvp.finished()[0].end, FightEnd::paused);
    EXPECT_EQ(paused->pvp.finished()[0].ended_at, 2000u);
}

// A fight is either a duel or open-world, never both. The duel hit at 1200 closes the fight of Bob
// and Cid and opens one marked as a duel; the hit at 1300 is between two players who are not
// dueling each other, so it closes that one in turn and opens an ordinary fight. Bob takes part in
// all three, which shows that the pair decides and not the single player.
TEST(PvpFight, DuelHitsOpenADuelFightApart) {
    auto state = battlefield(PvpTarget::everyone);
    apply_all(*state,
              {health(1000, bob, cid, -10, 90), duel_started(1100, me, bob), health(1200, me, bob, -10, 80)});
    ASSERT_EQ(state->pvp.finished().size(), 1u);
    EXPECT_FALSE(state->pvp.finished()[0].duel);
    EXPECT_TRUE(state->pvp.current()->duel);
    // Duel damage does not mark the running activity; the next open-world hit ends the duel fight.
    EXPECT_NE(state->activity_store.last_kind(), activity::pvp);
    state->apply_message(health(1300, cid, bob, -10, 80));
    EXPECT_EQ(state->pvp.finished().size(), 2u);
    EXPECT_FALSE(state->pvp.current()->duel);
}

TEST(PvpFight, KillsOfADuelOpponentAndKillsInSafeZonesCountNothing) {
    auto state = battlefield();
    apply_all(*state, {duel_started(0, me, bob), killed_player(1000, me, bob, "Bob", 50)});
    EXPECT_FALSE(state->pvp.current());
    // The same kill seen as a death message is ignored too. The deaths list holds the own
    // character's deaths, so Bob's does not belong there either.
    apply_all(*state, {died(1000, bob, "Bob", me, "Me")});
    EXPECT_FALSE(state->pvp.current());
    EXPECT_TRUE(state->deaths.deaths().empty());

    // There is no duel here; the zone alone keeps the kill from opening a fight.
    auto safe = battlefield(PvpTarget::guild, safe_zone);
    safe->apply_message(killed_player(1000, me, bob, "Bob", 50));
    EXPECT_FALSE(safe->pvp.current());
}

// The tracker takes the source before the target, the reverse of the health helper. Foe takes one
// of the 500 places on the first call, so P0 to P498 fill the rest and P499 is already turned away
// before Late arrives.
TEST(PvpFight, TheFiveHundredAndFirstPlayerIsNotAddedButItsHealOnAParticipantCounts) {
    PvpFightTracker tracker;
    const PvpRef foe{.name = "Foe"};
    for (int i = 0; i < 500; ++i)
        tracker.record_pvp_health_change(1, PvpRef{.name = "P" + std::to_string(i), .ally = true}, foe, -1,
                                         -1, std::nullopt, false, false);
    EXPECT_EQ(tracker.current()->participants.size(), 500u);
    const PvpRef late{.name = "Late", .ally = true};
    tracker.record_pvp_health_change(2, late, PvpRef{.name = "P0"}, 5, -1, std::nullopt, false, false);
    EXPECT_FALSE(tracker.current()->participant("Late"));
    // Late gets no entry of its own, but the 5 points still go to P0, who is a participant.
    EXPECT_EQ(tracker.current()->participant("P0")->healing_taken, 5);
    const auto logged = tracker.current()->log.events().size();
    // Neither side is a participant now and no place is left, so the heal must leave no trace in
    // the log.
    tracker.record_pvp_health_change(3, late, PvpRef{.name = "Nobody"}, 5, -1, std::nullopt, false, false);
    EXPECT_EQ(tracker.current()->log.events().size(), logged);
}

// An out-of-order hit never moves the fight's last activity backwards.
TEST(PvpFight, AnOutOfOrderHitKeepsTheLaterLastActivity) {
    auto state = battlefield(PvpTarget::everyone);
    apply_all(*state, {health(5000, bob, cid, -10, 90), health(4000, cid, bob, -10, 90)});
    EXPECT_EQ(state->pvp.current()->last_at, 5000u);
    // The late hit is still logged; only the last activity ignores its older time.
    EXPECT_EQ(state->pvp.current()->log.events().size(), 2u);
}

TEST(PvpFight, ZoneChangesThatEndAFight) {
    struct Case {
        std::string from;
        std::string to;
        bool ends;
    };
    // Going from the arena to the safe zone or from the dungeon to an island ends the fight. Going
    // from one island to another, or from the safe zone to the inventory zone, keeps it open, so a
    // new zone name alone is not enough to end it.
    for (const auto& c : {Case{"@ARENA@1", safe_zone, true}, Case{"@ISLAND@a", "@ISLAND@b", false},
                          Case{"@DUNGEON@1", "@ISLAND@b", true}, Case{safe_zone, inventory_zone, false}}) {
        auto state = battlefield(PvpTarget::everyone, c.from);
        // A second join of the own character, with another zone, serves as the zone change.
        apply_all(*state, {health(1000, bob, cid, -10, 90), join(2000, me, "Me", c.to)});
        EXPECT_EQ(!state->pvp.current(), c.ends) << c.from << " to " << c.to;
        if (c.ends) {
            // There is no end reason for leaving a zone; such a fight is filed as idle.
            EXPECT_EQ(state->pvp.finished()[0].end, FightEnd::idle);
        }
        EXPECT_FALSE(state->in_arena());
    }
    // The map request only names the first zone of a run.
    auto state = make_state();
    apply_all(*state, {cluster_map(0, "A-1"), cluster_map(1, "B-2")});
    EXPECT_EQ(state->location(), "A-1");
    // A remembered zone is a fallback as well: with A-1 already known, it changes neither the
    // location nor the visited zones.
    state->enter_remembered_zone("C-3", 2);
    EXPECT_EQ(state->location(), "A-1");
    EXPECT_EQ(state->visited_zones.zones(), (std::vector<std::string>{"A-1"}));
}

// The same hit without the arena spell opens a fight under this target, so the spell is what rules
// it out here.
TEST(PvpFight, ArenaSpellsAreNotPvp) {
    auto state = battlefield(PvpTarget::everyone);
    state->apply_message(health(1000, bob, cid, -10, 90, arena_smash));
    EXPECT_FALSE(state->pvp.current());
}

// Merging adds up the numbers of both entries: 10 damage done as PA#5 and 7 as Zed give 17, in
// total and under spell 4. The ally mark of Zed survives although PA#5 had none, and events logged
// earlier show the new name.
TEST(PvpFight, RenamingIntoAnotherParticipantMergesThem) {
    PvpFightTracker tracker;
    tracker.record_pvp_health_change(1, PvpRef{.name = "PA#5"}, PvpRef{.name = "Zed", .ally = true}, -10, 4,
                                     std::nullopt, false, false);
    tracker.record_pvp_health_change(2, PvpRef{.name = "Zed", .ally = true}, PvpRef{.name = "Foe"}, -7, 4,
                                     std::nullopt, false, false);
    tracker.rename_pvp_player("PA#5", "Zed");
    const auto& f = *tracker.current();
    ASSERT_EQ(f.participants.size(), 2u);
    EXPECT_EQ(f.participant("Zed")->damage_done, 17);
    EXPECT_EQ(f.participant("Zed")->spell_damage.at(4), 17);
    EXPECT_TRUE(f.participant("Zed")->ally);
    EXPECT_EQ(*f.log.events()[0].source, "Zed");
}

// The fight takes every item it is given (one grab counts once because the game state hands only the
// first report of it on; see the loot scenarios), but only loot between players, and a finished fight
// only for a while.
TEST(PvpFight, ItemsAreGainedFromPlayersOnly) {
    PvpFightTracker tracker;
    tracker.record_pvp_health_change(1, PvpRef{.name = "Me", .ally = true, .me = true}, PvpRef{.name = "Foe"},
                                     -1, -1, std::nullopt, false, false);
    tracker.record_pvp_item(true, PvpItem{.item = 12, .counterpart = "Foe", .t = 1000, .quantity = 5});
    // An exact repeat is kept as a second entry. The tracker does not look for duplicates, so its
    // caller must.
    tracker.record_pvp_item(true, PvpItem{.item = 12, .counterpart = "Foe", .t = 1000, .quantity = 5});
    EXPECT_EQ(tracker.current()->gained.size(), 2u);
    // Loot from a mob's corpse never reaches a fight; a finished fight takes loot for 300000 ms.
    tracker.record_pvp_item(true, PvpItem{.item = 1, .counterpart = "MOB_WOLF", .t = 10000});
    tracker.record_pvp_item(true, PvpItem{.item = 1, .counterpart = "T4_@CHEST", .t = 10000});
    EXPECT_EQ(tracker.current()->gained.size(), 2u);
    tracker.finish_pvp_fight(FightEnd::manual, 20000);
    // The fight ended at 20000, so loot at 320000 is exactly 300000 ms later and still goes to the
    // finished fight, while 320001 is one too late.
    tracker.record_pvp_item(false, PvpItem{.item = 1, .counterpart = "Foe", .t = 320000});
    tracker.record_pvp_item(false, PvpItem{.item = 1, .counterpart = "Foe", .t = 320001});
    EXPECT_EQ(tracker.finished().back().lost.size(), 1u);
}

// Numbers start at 1 and are not reused. The log holds 5000 events, so with 5002 appended the
// first 2 are gone and the oldest left is number 3, which lets a reader's cursor stay valid after
// a drop.
TEST(PvpEventLog, NumbersRunOnWhenTheOldestAreDropped) {
    struct Case {
        std::size_t appended;
        std::uint64_t dropped;
        std::uint64_t first_seq;
    };
    for (const Case c : {Case{5000, 0, 1}, Case{5001, 1, 2}, Case{5002, 2, 3}}) {
        PvpEventLog log;
        for (std::size_t i = 0; i < c.appended; ++i)
            log.append(i, PvpEventKind::damage, "A", "B", -1, 1);
        EXPECT_EQ(log.events().size(), 5000u);
        EXPECT_EQ(log.dropped(), c.dropped);
        EXPECT_EQ(log.events().front().seq, c.first_seq);
        EXPECT_EQ(log.events().back().seq, c.appended);
        EXPECT_EQ(log.shared_names(), 2u);  // every event shares the two names
    }
}

TEST(PvpEventLog, ReadBackAfterACursor) {
    PvpFightTracker tracker;
    // The 5003 hits leave numbers 4 to 5003 in the log. Time is always the number minus one, and
    // odd times are auto-attacks, marked by spell -1, while even ones are fireballs.
    for (int i = 0; i < 5003; ++i)
        tracker.record_pvp_health_change(static_cast<std::uint64_t>(i), PvpRef{.name = "A"},
                                         PvpRef{.name = "B"}, -1, i % 2 ? -1 : fireball, std::nullopt, false,
                                         false);
    const auto catalog_handle = test_catalog();
    const auto& catalog = *catalog_handle;
    struct Case {
        std::uint64_t after;
        std::size_t events;
        std::uint64_t first;
    };
    // The cursor is the last number already seen, so 4000 yields 4001 to 5003, which is 1003
    // events. A cursor of 2 starts at 4 because 3 is dropped. One at or past the end gives an
    // empty reply, not a missing one.
    for (const Case c :
         {Case{0, 5000, 4}, Case{2, 5000, 4}, Case{4000, 1003, 4001}, Case{5003, 0, 0}, Case{9999, 0, 0}}) {
        auto reply = tracker.find_fight_sequence(catalog, 1, c.after);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->dropped, 3u);
        EXPECT_EQ(reply->events.size(), c.events) << c.after;
        if (c.events) {
            EXPECT_EQ(reply->events.front().seq, c.first);
        }
    }
    // A missing reply means that the fight id is unknown, which a caller can tell apart from
    // having no new events.
    EXPECT_FALSE(tracker.find_fight_sequence(catalog, 2, 0));
    auto tail = tracker.find_fight_sequence(catalog, 1, 5001);
    std::string json;
    core::JsonWriter w(json);
    write_fight_sequence(w, *tail);
    // Amounts are written as positive numbers, although the recorded change was -1. Spell id 0 is
    // a real spell here and must not be treated as none.
    EXPECT_EQ(
        json,
        R"({"fightId":1,"dropped":3,"events":[)"
        R"({"seq":5002,"at":5001,"kind":"damage","source":"A","target":"B","spell":{"id":-1,"name":"Auto-attack"},"amount":1.0},)"
        R"({"seq":5003,"at":5002,"kind":"damage","source":"A","target":"B","spell":{"id":0,"name":"FIREBALL"},"amount":1.0}]})");
}

TEST(PvpEventLog, ADeathWithoutKillerAndAnUnnamedSpell) {
    auto state = battlefield(PvpTarget::everyone);
    apply_all(*state,
              {health(1000, bob, cid, -10, 90, 77), died(2000, cid, "Cid", std::nullopt, std::nullopt)});
    auto reply = state->fight_sequence(1, 0);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->events.size(), 2u);
    EXPECT_EQ(reply->events[0].spell->id, 77);
    // A spell the catalog cannot name falls back to its id behind a hash sign.
    EXPECT_EQ(reply->events[0].spell->name, "#77");
    EXPECT_EQ(reply->events[1].kind, PvpEventKind::death);
    // With no killer reported the death is still logged, with its source left empty.
    EXPECT_FALSE(reply->events[1].source);
    EXPECT_FALSE(reply->events[1].spell);
}

// Ids run from 1 to 102 and only the newest 100 finished fights are kept, so 1 and 2 are gone and
// 3 is the oldest that can still be read.
TEST(PvpFights, AFightPushedOutOfTheFinishedListHasNoSequence) {
    PvpFightTracker tracker;
    for (int i = 0; i < 102; ++i) {
        tracker.record_pvp_health_change(1, PvpRef{.name = "A"}, PvpRef{.name = "B"}, -1, -1, std::nullopt,
                                         false, false);
        tracker.finish_pvp_fight(FightEnd::manual, 1);
    }
    EXPECT_EQ(tracker.finished().size(), 100u);
    const auto catalog = test_catalog();
    EXPECT_FALSE(tracker.find_fight_sequence(*catalog, 2, 0));
    EXPECT_TRUE(tracker.find_fight_sequence(*catalog, 3, 0));
}

// Each duel is stored as two entries, one per direction, so a lookup works in either order.
// Starting a duel with oneself stores nothing. When 2 moves from 1 to 3, the entry of 1 must go
// too, or 1 would still seem to duel 2. Ending takes one id and clears both entries; an id without
// a duel changes nothing.
TEST(Duels, Pairing) {
    struct Step {
        bool start;
        std::int64_t a;
        std::int64_t b;
    };
    struct Case {
        std::vector<Step> steps;
        std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
        std::size_t entries;
    };
    const std::vector<Case> cases = {
        {{{true, 5, 5}}, {}, 0},
        {{{true, 1, 2}}, {{1, 2}, {2, 1}}, 2},
        {{{true, 2, 1}}, {{1, 2}, {2, 1}}, 2},
        {{{true, 1, 2}, {true, 2, 3}}, {{2, 3}, {3, 2}}, 2},
        {{{true, 1, 2}, {false, 1, 0}}, {}, 0},
        {{{true, 1, 2}, {false, 9, 0}}, {{1, 2}}, 2},
    };
    for (const auto& c : cases) {
        DuelMap duels;
        for (const auto& s : c.steps)
            s.start ? duels.start_duel(s.a, s.b) : duels.end_duel(s.a);
        EXPECT_EQ(duels.size(), c.entries);
        for (auto [x, y] : c.pairs) {
            EXPECT_TRUE(duels.is_duel_pair(x, y));
            EXPECT_FALSE(duels.not_dueling(x, y));
        }
        EXPECT_FALSE(duels.is_duel_pair(1, 3));
    }
    DuelMap full;
    // 500 duels make 1000 entries, which is the limit. A further duel is refused rather than
    // pushing out an older one.
    for (std::int64_t i = 0; i < 1000; i += 2)
        full.start_duel(i, i + 1);
    full.start_duel(5000, 5001);
    EXPECT_EQ(full.size(), 1000u);
    EXPECT_FALSE(full.is_duel_pair(5000, 5001));
}

TEST(OwnDeaths, TheZoneRuleDecidesWhatADeathCosts) {
    struct Case {
        std::string zone;
        std::optional<data::DeathOutcome> kept;
    };
    for (const auto& c :
         {Case{town, std::nullopt}, Case{safe_zone, std::nullopt},
          Case{full_loss_zone, data::DeathOutcome::full}, Case{inventory_zone, data::DeathOutcome::inventory},
          Case{dungeon, data::DeathOutcome::inventory}}) {
        auto state = make_state();
        // The gear is put on in town before the move, so each case dies with the same sword and
        // bow and only the zone differs.
        apply_all(*state, {join(0, me, "Me", town),
                           named(MessageKind::Event, "CharacterEquipmentChanged", 1,
                                 {{0, i64(me)}, {2, longs({sword, 0, bow})}}),
                           join(1000, me, "Me", c.zone), died(2000, me, "Me", 5, "MOB_WOLF"),
                           join(3000, me, "Me", town)});
        if (!c.kept) {
            EXPECT_TRUE(state->deaths.deaths().empty()) << c.zone;
            // A death that costs nothing leaves no record and must leave the worn gear alone.
            EXPECT_EQ(state->own_equipment[0], sword);
            continue;
        }
        ASSERT_EQ(state->deaths.deaths().size(), 1u) << c.zone;
        const DeathRecord& r = state->deaths.deaths()[0];
        EXPECT_EQ(r.outcome, *c.kept) << c.zone;
        EXPECT_EQ(r.zone, c.zone);
        EXPECT_EQ(r.at, 2000u);
        EXPECT_EQ(r.carried_since, 1000u);  // left the town's bank then
        // The record holds the gear as it was at death, filled up with zeros to ten slots, even
        // where the death then empties the own equipment.
        EXPECT_EQ(r.equipment, (std::vector<std::int64_t>{sword, 0, bow, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(state->deaths.last_loss_at(), 2000u);
        const bool lost_gear = *c.kept == data::DeathOutcome::full;
        const std::vector<std::int64_t> worn{sword, 0, bow, 0, 0, 0, 0, 0, 0, 0};
        // Only the full outcome clears the worn gear; the inventory outcome leaves it on.
        EXPECT_EQ(state->own_equipment, lost_gear ? std::vector<std::int64_t>(10, 0) : worn);
    }
}

TEST(OwnDeaths, AKnockDownThenRespawnDropsTheRecordUnlessAPlayerDealtIt) {
    auto state = make_state();
    // Nobody is named as the dealer and no death follows, so the respawn discards the record that
    // the knock-down had opened.
    apply_all(*state, {join(0, me, "Me", full_loss_zone), knocked_down(1000, me, std::nullopt),
                       respawn(1500, me), join(2000, me, "Me", town)});
    EXPECT_TRUE(state->deaths.deaths().empty());
    auto by_player = battlefield();
    // The knock-down and the death 200 ms later are one loss: one record and one death in the
    // tally.
    apply_all(*by_player, {knocked_down(1000, me, bob), died(1200, me, "Me", bob, "Bob"), respawn(1500, me),
                           join(2000, me, "Me", town)});
    ASSERT_EQ(by_player->deaths.deaths().size(), 1u);
    EXPECT_EQ(by_player->deaths.deaths()[0].at, 1000u);  // the knock-down's record
    EXPECT_EQ(by_player->activity_store.tallies()[activity::pvp].deaths, 1u);
    // A knock-down by the duel opponent is no own death.
    auto duel = battlefield();
    apply_all(*duel, {duel_started(0, me, bob), knocked_down(1000, me, bob)});
    EXPECT_FALSE(duel->deaths.pending());
}

// Loot of 651 to 700 comes after the knock-down and is left out first; the newest 500 of the rest
// are 151 to 650. Cutting to 500 before looking at the time would keep 201 to 700 and so lose 50
// entries that belong here.
TEST(OwnDeaths, LostLootKeepsTheNewestFiveHundredInsideTheCarryingWindow) {
    DeathTracker tracker(test_zone_deaths(), {});
    CarriedLoot carried;
    for (std::uint64_t t = 1; t <= 700; ++t)
        carried.add(LootRecord{.at = t, .item = 1});
    tracker.record_knockdown(650, std::nullopt, {}, false, {}, carried);
    const auto& lost = tracker.pending()->lost_loot;
    ASSERT_EQ(lost.size(), 500u);
    EXPECT_EQ(lost.front().at, 151u);
    EXPECT_EQ(lost.back().at, 650u);
}

TEST(OwnDeaths, AMobKillingTheOwnCharacterEndsItsPvpFight) {
    auto state = battlefield();
    apply_all(*state,
              {new_mob(0, 5, wolf), health(1000, me, bob, -10, 90), died(1100, bob, "Bob", 5, "MOB_WOLF")});
    EXPECT_TRUE(state->pvp.current());  // another player's death by a mob changes nothing
    EXPECT_EQ(state->pvp.current()->participant("Bob")->deaths, 0u);
    // No killer name is given this time; the id 5 was introduced as a mob at the start. The own
    // death ends the fight even though no player caused it.
    state->apply_message(died(1200, me, "Me", 5, std::nullopt));
    ASSERT_EQ(state->pvp.finished().size(), 1u);
    EXPECT_EQ(state->pvp.finished()[0].end, FightEnd::died);
}

}  // namespace
}  // namespace tq::game
