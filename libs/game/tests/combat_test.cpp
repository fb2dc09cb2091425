// Scenarios of combat: the damage meters, the fights against mobs, the combat routing and the renames of
// players first seen under a placeholder.

#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tq/core/json_writer.hpp"

namespace tq::game {
namespace {

using namespace state_fixture;

// Runs the callback against a writer that is bound to a local string and returns that string, so
// expected JSON can be compared as one literal, including field order and omitted optional fields.
std::string json_of(auto&& write) {
    std::string out;
    core::JsonWriter w(out);
    write(w);
    return out;
}

// Applies a join at time 0, so the own player's id, name, guild and zone are known before a
// scenario adds its messages. Passing another zone is how a test picks instanced content.
std::unique_ptr<GameState> joined_state(const std::string& zone = safe_zone) {
    auto state = make_state();
    state->apply_message(join(0, me, "Me", zone, "Guild"));
    return state;
}

// Arguments of a health message read as time, target, source, change, remaining health and an
// optional spell. Ann therefore deals 100 + 50 + 50 = 200 to the wolf, and Bob deals 30 to the
// wolf and heals Ann for 40.
TEST(DamageMeter, TwoPlayersWithHealsAndCasts) {
    auto state = joined_state();
    apply_all(*state, {new_character(0, ann, "Ann", "Guild", "Ally", {sword}), new_character(0, bob, "Bob"),
                       new_mob(0, 1, wolf), health(1000, 1, ann, -100, 900, fireball),
                       health(2000, 1, ann, -50, 850, fireball_rank2), health(3000, 1, bob, -30, 820),
                       health(5000, 1, ann, -50, 770), health(5000, ann, bob, 40, 500, heal_spell),
                       cast(5000, bob, potion_heal), cast(5000, bob, potion_heal),
                       cast(5000, bob, potion_heal_effect), cast(5000, 1, fireball)});
    // Rows come ordered by damage, which the index checks below rely on: Ann's 200 precedes Bob's
    // 30.
    const auto rows = state->meter_rows(state->damage_meter);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].source.name, "Ann");
    EXPECT_EQ(rows[0].weapon, sword);
    EXPECT_EQ(rows[0].stats.damage, 200);
    EXPECT_EQ(rows[0].stats.healing_received, 40);
    EXPECT_EQ(rows[1].source.name, "Bob");
    EXPECT_EQ(rows[1].stats.healing, 40);
    // The mob's cast is not counted: it is no player.
    EXPECT_FALSE(state->damage_meter.sources().contains(1));
    // Both fireball ranks fold into one spell entry, 100 + 50 = 150, and the hit without a spell
    // becomes Auto-attack under id -1. The dps is 200 over the 4 seconds between her hits at 1000
    // and 5000.
    EXPECT_EQ(
        json_of([&](auto& w) { write_meter_row(w, state->catalog(), rows[0]); }),
        R"({"source":{"id":7,"name":"Ann","kind":"player","guild":"Guild","alliance":"Ally"},)"
        R"("weapon":"T4_SWORD","damage":200.0,"healing":0.0,"healingReceived":40.0,"dps":50.0,)"
        R"("spells":[{"id":0,"name":"FIREBALL","value":150.0},{"id":-1,"name":"Auto-attack","value":50.0}],)"
        R"("consumables":[]})");
    // Bob's dps is 30 over the 2 seconds from 3000 to 5000, so his activity at 5000 lengthens the
    // span although it deals no damage. The heal spell is not listed among his spells, and the
    // potion's effect cast adds nothing to the two potion casts.
    EXPECT_EQ(json_of([&](auto& w) { write_meter_row(w, state->catalog(), rows[1]); }),
              R"({"source":{"id":8,"name":"Bob","kind":"player"},"weapon":null,"damage":30.0,"healing":40.0,)"
              R"("healingReceived":0.0,"dps":15.0,"spells":[{"id":-1,"name":"Auto-attack","value":30.0}],)"
              R"("consumables":[{"id":3,"name":"POTION_HEAL","value":2.0}]})");
    // Outside instances both meters hold the same numbers and the open-world one is not shown apart.
    EXPECT_FALSE(state->open_world_meter_diverged);
}

TEST(DamageMeter, DamageAgainstPlayersAndMobHitsOnPlayersAreNotMeterDamage) {
    auto state = joined_state();
    // Four of the five hits come from mob 1 or an unknown id's attacker, and only the last should
    // score: hits on Ann and on the own player are hits on players, the own player's hit on Ann is
    // too, and the fourth is the mob striking itself.
    apply_all(*state, {new_character(0, ann, "Ann"), new_mob(0, 1, wolf), health(1, ann, 1, -10, 90),
                       health(2, me, 1, -10, 90), health(3, ann, me, -10, 80), health(4, 1, 1, -5, 50),
                       health(5, 999, 1, -5, 50)});
    const auto& sources = state->damage_meter.sources();
    // Not even an empty entry may appear for the own player, because the only hit dealt was
    // against another player.
    EXPECT_EQ(sources.count(me), 0u);
    // A mob hitting an id out of sight is recorded but never makes a row.
    EXPECT_EQ(sources.at(1).damage, 5);
    EXPECT_TRUE(state->meter_rows(state->damage_meter).empty());
}

// Ids 0 to 9999 fill the meter with one point of damage each. An extra id must not grow it, while
// a source already held keeps accumulating: id 5 reaches 1 + 99 = 100, active from 0 to 4000.
TEST(DamageMeter, CapacityAndDpsFloor) {
    DamageMeter meter;
    for (std::int64_t id = 0; id < 10000; ++id)
        meter.record_action(0, id, -1, std::nullopt);
    meter.record_action(0, 20000, -1, std::nullopt);
    meter.record_action(4000, 5, -99, std::nullopt);
    EXPECT_EQ(meter.sources().size(), 10000u);
    EXPECT_EQ(meter.sources().at(5).damage, 100);
    EXPECT_EQ(meter.sources().at(5).active_ms(), 4000u);
}

// Damage in the dungeon goes to the full meter alone, so the two meters stop agreeing and the
// diverged flag has to rise for the open-world numbers to be shown apart.
TEST(DamageMeter, InstancedCombatOnlyReachesTheFullMeter) {
    auto state = joined_state(dungeon);
    EXPECT_TRUE(state->instanced());
    apply_all(*state, {new_mob(0, 1, wolf), health(10, 1, me, -10, 90)});
    EXPECT_EQ(state->damage_meter.sources().at(me).damage, 10);
    EXPECT_TRUE(state->open_world_meter.sources().empty());
    EXPECT_TRUE(state->open_world_meter_diverged);
}

// Ids change with the zone, so kept rows are joined by name. Ann's 500 under her old id and 300
// under id 70 give one row of 800 carrying the current id. Bob is not seen again, so his row gets
// a negative id, which cannot collide with the positive ids used for entities here.
TEST(DamageMeter, KeptAcrossZonesOnePlayerKeepsOneRowAndRetiredNamesGetNegativeIds) {
    auto state = joined_state();
    state->keep_meter_across_zones = true;
    apply_all(*state,
              {new_character(0, ann, "Ann"), new_character(0, bob, "Bob"), new_mob(0, 1, wolf),
               health(0, 1, ann, -500, 0), health(0, 1, bob, -50, 0), join(1000, me, "Me", full_loss_zone),
               new_character(1000, 70, "Ann"), new_mob(1000, 2, wolf), health(1000, 2, 70, -300, 0)});
    const auto rows = state->meter_rows(state->damage_meter);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].source.name, "Ann");
    EXPECT_EQ(rows[0].source.id, 70);
    EXPECT_EQ(rows[0].stats.damage, 800);
    EXPECT_EQ(rows[1].source.name, "Bob");
    EXPECT_LT(rows[1].source.id, 0);
    // Without keep-meter the zone change empties both meters.
    state->keep_meter_across_zones = false;
    state->apply_message(join(2000, me, "Me", safe_zone));
    EXPECT_TRUE(state->damage_meter.sources().empty());
    // Retired rows must go as well, otherwise names from the earlier zone would return in the next
    // listing.
    EXPECT_TRUE(state->damage_meter.retired().empty());
}

// Player i deals 10 + i, so damage runs from 10 for P0 to 79 for P69. The cap of 60 keeps P69 down
// to P10, who dealt 20, and cuts P0 to P9. The target was never announced, yet damage to an
// unknown id still counts.
TEST(DamageMeter, OnlyTheSixtyStrongestRetiredNamesShow) {
    auto state = joined_state();
    state->keep_meter_across_zones = true;
    std::vector<NamedMessage> zone_a;
    for (std::int64_t i = 0; i < 70; ++i) {
        zone_a.push_back(new_character(0, 1000 + i, "P" + std::to_string(i)));
        zone_a.push_back(health(0, 1, 1000 + i, -(10.0 + static_cast<double>(i)), 0));
    }
    apply_all(*state, zone_a);
    // The join is what retires all seventy names; the cap is then checked on rows that have no
    // live id behind them.
    state->apply_message(join(1000, me, "Me", full_loss_zone));
    const auto rows = state->meter_rows(state->damage_meter);
    ASSERT_EQ(rows.size(), 60u);
    EXPECT_EQ(rows.front().source.name, "P69");
    EXPECT_EQ(rows.back().source.name, "P10");
}

// Covers the fallbacks in naming an id: the own player is "You" until a join supplies the name, a
// mob type without a catalog name shows its number, and an id never seen shows as "#" plus the id.
TEST(ResolveSource, NamesOwnPlayersMobsAndUnknownIds) {
    auto state = make_state();
    state->apply_message(fame(0, me, 1));  // the own id is known before any name
    EXPECT_EQ(state->resolve_source(me), (SourceInfo{me, "You", SourceInfo::Kind::player, {}, {}}));
    apply_all(*state, {join(1, me, "Me", safe_zone, "G"), new_mob(1, 1, bear), new_mob(1, 2, 517),
                       new_character(1, ann, "Ann"), leave(2, ann)});
    EXPECT_EQ(state->resolve_source(me).name, "Me");
    EXPECT_EQ(state->resolve_source(me).guild, "G");
    EXPECT_EQ(state->resolve_source(1), (SourceInfo{1, "T5_BEAR", SourceInfo::Kind::mob, {}, {}}));
    EXPECT_EQ(state->resolve_source(2).name, "Mob #517");
    EXPECT_EQ(state->resolve_source(ann).name, "Ann");  // still named after it left
    const auto unknown = state->resolve_source(47);
    EXPECT_EQ(json_of([&](auto& w) { write_source_info(w, unknown); }),
              R"({"id":47,"name":"#47","kind":"unknown"})");
}

// The idle limit is inclusive at 5000 ms. From 3000 to 8001 the gap is 5001, so a new fight opens
// and the old one ends at its last hit, not at the moment it was closed.
TEST(Fights, OpenedByAHitAndClosedByTheIdleRule) {
    auto state = joined_state();
    apply_all(*state, {new_mob(0, 1, wolf), health(0, 1, me, -10, 90), health(3000, 1, me, -10, 80),
                       health(8001, 1, me, -10, 70)});
    ASSERT_EQ(state->fights.past().size(), 1u);
    EXPECT_EQ(state->fights.past()[0].last_at, 3000u);
    ASSERT_TRUE(state->fights.current());
    EXPECT_EQ(state->fights.current()->started_at, 8001u);
    // 8000 would have extended the first fight.
    auto other = joined_state();
    apply_all(*other, {new_mob(0, 1, wolf), health(0, 1, me, -10, 90), health(3000, 1, me, -10, 80),
                       health(8000, 1, me, -10, 70)});
    EXPECT_EQ(other->fights.current()->started_at, 0u);
    EXPECT_TRUE(other->fights.past().empty());
}

// Hitting Ann, a known player, and a zero change on oneself must both leave no current fight. Id
// 555 was never announced, so it is not known to be a player and is treated as a fight target.
TEST(Fights, HitsOnPlayersMakeNoFightAndUnknownIdsDo) {
    auto state = joined_state();
    apply_all(*state, {new_character(0, ann, "Ann"), health(0, ann, me, -10, 90), health(0, me, me, 0, 100)});
    EXPECT_FALSE(state->fights.current());
    state->apply_message(health(0, 555, me, -10, 90));
    EXPECT_TRUE(state->fights.current());
}

// Damage done is 30 + 50 + 80 = 160 over the second from 1000 to 2000. The wolf is hit twice at
// zero health but is listed as killed once, and the own player's health reaching zero sets the
// death flag. Fame at 2500 is credited without moving the end of the fight.
TEST(Fights, KillsDeathsSummaryAndTopSpells) {
    auto state = joined_state();
    apply_all(*state, {new_mob(0, 1, wolf), new_mob(0, 2, bear), health(1000, 1, me, -30, 0, fireball),
                       health(1000, 1, me, -50, 0, fireball_rank2), health(2000, 2, me, -80, 10),
                       health(2000, me, 2, -100, 0), fame(2500, me, 12)});
    const Fight& f = *state->fights.current();
    EXPECT_EQ(f.killed, (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(f.died);
    const auto summary = state->fight_summary(f);
    // Wolf and bear both took 80, so the main target is decided by the tie rule in favour of id 2.
    // Auto-attack and the merged fireball ranks, 30 + 50, also tie at 80, and the order expected
    // here is part of the contract.
    EXPECT_EQ(json_of([&](auto& w) { write_fight_summary(w, summary); }),
              R"({"startedAt":1000,"endedAt":2000,"durationS":1.0,"damageDone":160.0,"damageTaken":100.0,)"
              R"("dps":160.0,"mainTarget":{"id":2,"name":"T5_BEAR","kind":"mob"},"kills":1,"died":true,)"
              R"("fame":12.0,"fameCredits":0.0,"topSpells":[{"id":-1,"name":"Auto-attack","value":80.0},)"
              R"({"id":0,"name":"FIREBALL","value":80.0}],"instanced":false})");
}

// Id 9 wins the tie at 100 although it was hit first, so the larger id decides and not the order
// of hits. Its name is left empty here, where resolving an unknown id directly would give a "#"
// label. Another 50 on id 7 makes 150 and outweighs the tie rule.
TEST(Fights, MainTargetTiesGoToTheLaterIdAndUnnamedTargetsStayEmpty) {
    auto state = joined_state();
    apply_all(*state, {health(0, 9, me, -100, 1), health(0, 7, me, -100, 1)});
    auto summary = state->fight_summary(*state->fights.current());
    EXPECT_EQ(summary.main_target, (SourceInfo{9, "", SourceInfo::Kind::unknown, {}, {}}));
    state->apply_message(health(0, 7, me, -50, 1));
    EXPECT_EQ(state->fight_summary(*state->fights.current()).main_target->id, 7);
}

// Each round opens and closes one fight, started at i * 10000. With 500 kept, the front is the
// second fight, at 10000, while the totals still count all 501, so they must not be derived from
// the kept list.
TEST(Fights, TheFiveHundredAndFirstFightDropsTheOldest) {
    FightTracker tracker;
    EntitiesInSight none;
    for (std::uint64_t i = 0; i < 501; ++i) {
        tracker.update_fight(me, CombatChange{.source = me, .t = i * 10000, .target = 1, .delta = -1}, none);
        tracker.close_current_fight();
    }
    EXPECT_EQ(tracker.past().size(), 500u);
    EXPECT_EQ(tracker.past().front().started_at, 10000u);
    EXPECT_EQ(tracker.totals().fights, 501u);
}

// An out-of-order hit never moves a fight's end backwards.
TEST(Fights, AnOutOfOrderHitKeepsTheLaterEnd) {
    auto state = joined_state();
    apply_all(*state, {health(5000, 1, me, -1, 9), health(4000, 1, me, -1, 8)});
    EXPECT_EQ(state->fights.current()->last_at, 5000u);
    // The start is not pulled back to 4000 either: the late hit joins the fight without changing
    // its bounds.
    EXPECT_EQ(state->fights.current()->started_at, 5000u);
}

TEST(Renames, APlaceholderPlayerTakesItsNameEverywhereMidFight) {
    auto state = joined_state();
    // Widens PvP tracking so that the own player's hit on 42 opens a PvP fight, giving the later
    // rename a running fight to rewrite.
    state->pvp_target = PvpTarget::everyone;
    apply_all(*state, {new_character(0, 42, "PA", std::nullopt, std::nullopt, {bow}), new_mob(0, 1, wolf),
                       health(100, 1, 42, -20, 80), health(200, 42, me, -10, 90)});
    // The placeholder is made unique by appending the id, so two such players would not share one
    // name. The bare form must not enter the list of seen players.
    EXPECT_EQ(state->entity_name(42), "PA#42");
    EXPECT_FALSE(state->players_seen.find("PA"));
    ASSERT_TRUE(state->pvp.current());
    ASSERT_TRUE(state->pvp.current()->participant("PA#42"));
    // Names with underscores or at signs, and "PA" itself, change nothing.
    apply_all(*state, {died(300, 42, "MOB_X", std::nullopt, std::nullopt),
                       died(300, 42, "PA", std::nullopt, std::nullopt)});
    EXPECT_EQ(state->entity_name(42), "PA#42");
    // The death message carries a usable name for id 42, which triggers the rename. Every store
    // keyed by or holding the old name has to follow: entities, seen players with their equipment,
    // meter identities, and the PvP fight's participants and log.
    state->apply_message(died(400, 42, "Zed", me, "Me"));
    EXPECT_EQ(state->entity_name(42), "Zed");
    EXPECT_TRUE(state->players_seen.find("Zed"));
    EXPECT_NE(state->players_seen.equipment_of("Zed"), nullptr);
    EXPECT_EQ(state->players_seen.equipment_of("PA#42"), nullptr);
    EXPECT_EQ(state->damage_meter.identities().at(42).name, "Zed");
    // The death may already have closed the PvP fight, so the check takes whichever place holds
    // it.
    const auto& fight = state->pvp.finished().empty() ? *state->pvp.current() : state->pvp.finished().back();
    EXPECT_TRUE(fight.participant("Zed"));
    EXPECT_FALSE(fight.participant("PA#42"));
    for (const auto& e : fight.log.events()) {
        EXPECT_NE(*e.source, "PA#42");
        if (e.target) {
            EXPECT_NE(*e.target, "PA#42");
        }
    }
}

// Within one zone a real name outlasts a later placeholder for the same id. After a zone change
// the id may belong to someone else, so the placeholder must start afresh.
TEST(Renames, AnIdReusedAfterAZoneChangeDoesNotInheritTheName) {
    auto state = joined_state();
    apply_all(*state, {new_character(0, 42, "Zed"), new_character(1, 42, "PA")});
    EXPECT_EQ(state->entity_name(42), "Zed");
    apply_all(*state, {zone_change(2), new_character(3, 42, "PA")});
    EXPECT_EQ(state->entity_name(42), "PA#42");
}

// Each case fills the table with 50000 records before one more insert. With 30000 gone, dropping
// those leaves 20000 plus the new one. With 10000 gone, 40000 would remain, which is still too
// many, so everything goes and only the new record is left.
TEST(Entities, TheSizeRuleDropsGoneRecordsFirstThenEverything) {
    struct Case {
        std::int64_t gone;
        std::size_t left;
    };
    for (const Case c : {Case{30000, 20001}, Case{10000, 1}}) {
        EntitiesInSight table;
        for (std::int64_t id = 0; id < 50000; ++id) {
            table.insert(id, EntityInSight{});
            if (id < c.gone) table.mark_gone(id);
        }
        table.insert(-1, EntityInSight{});
        EXPECT_EQ(table.size(), c.left) << c.gone;
    }
}

// Counts follow sightings, not distinct ids: mob 1 seen twice is one record but counts 2 for type
// 5.
TEST(Entities, MobCountsStopAtAThousandTypesAndAZoneResetKeepsOnlyNewArrivals) {
    EntitiesInSight table;
    table.see_mob(1, 5);
    table.see_mob(1, 5);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.mob_counts().at(5), 2u);
    // These 999 types plus type 5 make exactly 1000. Type 5000 is then stored as an entity but
    // gets no count, while type 5, already counted, still rises to 3.
    for (std::int64_t type = 1000; type < 1999; ++type)
        table.see_mob(type, type);
    table.see_mob(5000, 5000);
    EXPECT_TRUE(table.find(5000));
    EXPECT_FALSE(table.mob_counts().contains(5000));
    table.see_mob(2, 5);
    EXPECT_EQ(table.mob_counts().at(5), 3u);
    // The order matters: only mobs seen between the two calls survive. Mob 3 stays with its type
    // counted from 1, and the earlier types are cleared along with their records.
    table.begin_zone_change();
    table.see_mob(3, 6);
    table.keep_announced_since_zone_change();
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.mob_counts(), (std::unordered_map<std::int64_t, std::uint32_t>{{6, 1}}));
}

}  // namespace
}  // namespace tq::game
