// The snapshot as a whole: its keys, what each one is filled from in a real state, the cuts of its lists,
// and that taking it changes nothing.

#include "tq/game/snapshot.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "state_fixture.hpp"
#include "tq/game/pvp_fight_rows.hpp"
#include "tq/game/summary.hpp"

namespace tq::game {
namespace {

using namespace state_fixture;
using Json = nlohmann::ordered_json;

// The text is parsed into an ordered_json, which keeps the object keys in the order they were
// written. With the plain json type the keys would come back sorted and the key order test could
// not work. Malformed text throws here and fails the calling test.
Json snapshot_of(const GameState& state) {
    return Json::parse(take_snapshot(state));
}

NamedMessage chat(std::uint64_t at, const std::string& sender, const std::string& text) {
    return named(MessageKind::Event, "ChatMessage", at, {{1, str(sender)}, {2, str(text)}});
}

// A state that has seen no message still yields every key. What is missing shows as null, an empty
// list or a zero, and the checks below pin which of the three each key uses.
TEST(Snapshot, KeysInOrderAndTheRecordsOfAStateBeforeAnyEvent) {
    auto state = make_state();
    const Json s = snapshot_of(*state);
    std::vector<std::string> keys;
    for (const auto& [key, value] : s.items())
        keys.push_back(key);
    // Comparing the whole list checks presence and order at once, so a key that is added, dropped
    // or moved fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"decoder",          "session",
                                              "damageMeter",      "damageMeterTotals",
                                              "openWorldMeter",   "openWorldMeterTotals",
                                              "currentFight",     "fights",
                                              "harvest",          "loot",
                                              "market",           "chat",
                                              "topMessages",      "party",
                                              "partyMembers",     "myDeaths",
                                              "lootLog",          "harvestLog",
                                              "harvestTotals",    "harvestTotalsSum",
                                              "marketMails",      "marketTrades",
                                              "marketEncryption", "pvpFights",
                                              "farmSites",        "crafts",
                                              "specBoard",        "journal",
                                              "festivities",      "summary"}));
    // Comparing the dumped text also fixes the order of the counters and their form: a 0 that
    // became 0.0 would fail.
    EXPECT_EQ(
        s["decoder"].dump(),
        R"({"packets":0,"encrypted":0,"encryptedResponses":0,"errors":0,"messages":0,"unnamed":0,"events":0,"lastError":null})");
    const Json& session = s["session"];
    EXPECT_TRUE(session["player"].is_null());
    EXPECT_TRUE(session["startedAt"].is_null());
    EXPECT_EQ(session["lastAt"], 0);
    EXPECT_EQ(session["durationS"], 0.0);
    // Without any duration a rate is null, not 0, so a reader can tell "not known yet" from
    // "nothing gained".
    for (const char* rate :
         {"famePerHour", "silverPerHour", "mightPerHour", "favorPerHour", "smugglersStandingPerHour"})
        EXPECT_TRUE(session[rate].is_null()) << rate;
    for (const char* key : {"openWorldMeter", "currentFight", "specBoard", "journal", "festivities"})
        EXPECT_TRUE(s[key].is_null()) << key;
    // Lists are empty arrays, never null, unlike the single records checked above.
    for (const char* key :
         {"damageMeter", "fights", "harvest", "loot", "market", "chat", "topMessages", "party",
          "partyMembers", "myDeaths", "lootLog", "harvestLog", "harvestTotals", "marketMails", "marketTrades",
          "marketEncryption", "pvpFights", "farmSites", "crafts"})
        EXPECT_EQ(s[key], Json::array()) << key;
    EXPECT_EQ(s["summary"]["version"], 4);
    EXPECT_TRUE(s["summary"]["startedAt"].is_null());
    EXPECT_EQ(s["summary"]["endedAt"], 0);
}

// Each case gains 500 fame once and reads the hourly rate. The cases sit on both sides of the 60 s
// limit, and the third has a long pause.
TEST(Snapshot, RatesAppearAfterAMinuteOfActiveTimeAndPausesDoNotCount) {
    struct Case {
        std::uint64_t fame_at;
        bool paused_ten_minutes;
        double duration_s;
        std::optional<double> fame_per_hour;
    };
    // At 59999 ms there is no rate yet. At 60000 ms one minute gives 500 * 60 = 30000 per hour. At
    // 4200000 ms the pause of 600000 ms is taken off, which leaves 3600000 ms, one hour, and so
    // 500 per hour.
    for (const Case& c : std::vector<Case>{{59999, false, 59.999, std::nullopt},
                                           {60000, false, 60.0, 500.0 * 60},
                                           {4200000, true, 3600.0, 500.0}}) {
        auto state = make_state();
        state->apply_message(join(0, me, "Me", safe_zone));
        // The pause runs from 600000 to 1200000 and is over before the fame arrives, so the gain
        // itself is counted.
        if (c.paused_ten_minutes) {
            state->set_paused(true, 600000);
            state->set_paused(false, 1200000);
        }
        state->apply_message(fame(c.fame_at, me, 500));
        const Json session = snapshot_of(*state)["session"];
        EXPECT_EQ(session["durationS"], c.duration_s) << c.fame_at;
        EXPECT_EQ(session["fameGained"], 500.0);
        if (c.fame_per_hour) {
            EXPECT_DOUBLE_EQ(session["famePerHour"].get<double>(), *c.fame_per_hour) << c.fame_at;
        } else {
            EXPECT_TRUE(session["famePerHour"].is_null()) << c.fame_at;
        }
        EXPECT_EQ(session["player"], "Me");
        // The session carries both the zone id from the join and the display name that the test
        // catalog gives for it.
        EXPECT_EQ(session["zone"], safe_zone);
        EXPECT_EQ(session["zoneName"], "Yellow");
    }
}

// Each fight and each chat line carries its own number as damage or text, so the checks can tell
// exactly which entries survived the cut and in what order.
TEST(Snapshot, CutsTheFightsAndChatToTheNewestAndTheMessageNamesToThirty) {
    auto state = make_state();
    state->apply_message(join(0, me, "Me", safe_zone));
    state->apply_message(new_mob(0, 1, wolf));
    // 25 fights 10 s apart: each hit comes after the previous fight went idle.
    for (std::uint64_t i = 0; i < 25; ++i)
        state->apply_message(health(10000 * (i + 1), 1, me, -static_cast<double>(i + 1), 1000));
    // The lines start at 250000, the time of the last hit, so they do not let the 25th fight go
    // idle.
    for (int i = 0; i < 35; ++i)
        state->apply_message(
            chat(250000 + static_cast<std::uint64_t>(i), "Bob", "line " + std::to_string(i)));
    const Json s = snapshot_of(*state);
    ASSERT_TRUE(s["currentFight"].is_object()) << "the 25th fight is still open";
    // Hit number n does n damage, so 25 identifies the last fight.
    EXPECT_EQ(s["currentFight"]["damageDone"], 25.0);
    ASSERT_EQ(s["fights"].size(), 20u) << "24 past fights, the 20 newest shown";
    EXPECT_EQ(s["fights"][0]["damageDone"], 24.0);
    // Newest first, the list runs from fight 24 down to 24 - 19 = 5. Fights 1 to 4 are cut.
    EXPECT_EQ(s["fights"][19]["damageDone"], 5.0);
    ASSERT_EQ(s["chat"].size(), 30u);
    EXPECT_EQ(s["chat"][0]["text"], "line 34");
    EXPECT_EQ(s["chat"][29]["text"], "line 5");
    // Join, NewMob, HealthUpdate and ChatMessage: every distinct name is listed, the most frequent first.
    EXPECT_EQ(s["topMessages"][0], Json::array({"ChatMessage", 35}));
    // The health updates were applied before the chat lines, yet come second: the order follows
    // the count, not the time.
    EXPECT_EQ(s["topMessages"][1], Json::array({"HealthUpdate", 25}));
    EXPECT_EQ(s["decoder"]["messages"], 0) << "the state's decoder saw no datagram";
}

// While all combat was in the open world, a second meter would repeat the first, so the snapshot
// gives null for it.
TEST(Snapshot, TheOpenWorldMeterShowsOnlyOnceInstancedCombatMadeItDiffer) {
    auto state = make_state();
    apply_all(*state, {join(0, me, "Me", safe_zone), new_mob(0, 1, wolf), health(1000, 1, me, -10, 90)});
    Json s = snapshot_of(*state);
    EXPECT_TRUE(s["openWorldMeter"].is_null());
    ASSERT_EQ(s["damageMeter"].size(), 1u);
    // Joining the dungeon makes the next hit instanced combat. The wolf there gets a new id, 2.
    apply_all(*state,
              {join(20000, me, "Me", dungeon), new_mob(20000, 2, wolf), health(21000, 2, me, -5, 95)});
    s = snapshot_of(*state);
    ASSERT_TRUE(s["openWorldMeter"].is_array());
    // Just the difference is checked here, not the figures of either meter.
    EXPECT_NE(s["openWorldMeter"], s["damageMeter"]);
}

TEST(Snapshot, PvpFightsListTheOpenFightFirstThenTheNewestFinished) {
    auto state = make_state();
    state->pvp_target = PvpTarget::guild;
    apply_all(*state, {join(0, me, "Me", full_loss_zone, "G"), new_character(0, ann, "Ann", "G"),
                       new_character(0, bob, "Bob")});
    // The 41 hits are 200000 ms apart. The first 40 fights are closed by hand 300 ms after their
    // hit, and the last stays open.
    for (std::uint64_t i = 0; i < 41; ++i) {
        state->apply_message(health(1000 + 200000 * i, bob, me, -10, 90));
        if (i < 40) state->close_pvp_fight(1000 + 200000 * i + 300);
    }
    // Confirms the setup: each close made one finished fight, so the ids below can be worked out
    // by counting.
    ASSERT_EQ(state->pvp.finished().size(), 40u);
    const Json fights = snapshot_of(*state)["pvpFights"];
    ASSERT_EQ(fights.size(), snapshot_pvp_fights);
    EXPECT_EQ(fights[0]["active"], true);
    EXPECT_EQ(fights[0]["id"], 41);
    EXPECT_EQ(fights[1]["id"], 40);
    // Ids fall by one per row from 41 at index 0, so index n holds 41 - n. The last index is the
    // limit minus 1, which gives 41 - limit + 1.
    EXPECT_EQ(fights[snapshot_pvp_fights - 1]["id"], 41 - snapshot_pvp_fights + 1);
    const Json& closed = fights[1];
    EXPECT_EQ(closed["end"], "manual");
    EXPECT_EQ(closed["durationS"], 1.0) << "a fight of 300 ms lasts one second";
    EXPECT_EQ(closed["zoneName"], "Black");
    EXPECT_EQ(closed["damageDone"], 10.0);
    // Ann shares the guild G and is in sight, but she took no part in the fight and is not listed.
    ASSERT_EQ(closed["allies"].size(), 1u);
    EXPECT_EQ(closed["allies"][0]["name"], "Me");
    EXPECT_EQ(closed["allies"][0]["dps"], 10.0) << "active for 0 ms: the damage itself";
    ASSERT_EQ(closed["enemies"].size(), 1u);
    EXPECT_EQ(closed["enemies"][0]["damageTaken"], 10.0);
}

// The snapshot and the summary both have to include a fight that is still running, without closing
// it or writing its figures into the state.
TEST(Snapshot, TakingItChangesNothingAndTheSummaryCountsTheOpenFight) {
    auto state = make_state();
    // The hits are at most 4 s apart, which keeps them in one fight. It runs from 1000 to 11000,
    // 10 s, with 10 + 4 + 2 + 4 = 20 damage.
    apply_all(*state,
              {join(0, me, "Me", dungeon), new_mob(0, 1, wolf), health(1000, 1, me, -10, 90),
               health(5000, 1, me, -4, 86), health(9000, 1, me, -2, 84), health(11000, 1, me, -4, 80)});
    ASSERT_TRUE(state->fights.current());
    const std::string first = take_snapshot(*state);
    // Equal text from a second call shows that the first left no trace that a snapshot can see.
    EXPECT_EQ(take_snapshot(*state), first);
    ASSERT_TRUE(state->fights.current()) << "the open fight stays open";
    const ActivitySummary summary = build_activity_summary(*state);
    EXPECT_EQ(summary.fights, 1u);
    EXPECT_EQ(summary.damage_done, 20.0);
    ASSERT_FALSE(summary.counters_by_activity.empty());
    const auto dungeons =
        std::find_if(summary.counters_by_activity.begin(), summary.counters_by_activity.end(),
                     [](const ActivityCounters& r) { return r.activity == "dungeons"; });
    ASSERT_NE(dungeons, summary.counters_by_activity.end());
    EXPECT_EQ(dungeons->combat_s, 10.0) << "the open instanced fight's 10 s";
    // The summary has just reported 10 s, so that time was taken from the open fight and not from
    // the store, which still holds 0.
    EXPECT_EQ(state->activity_store.combat_ms()[activity::dungeons], 0u) << "the store is unchanged";
}

}  // namespace
}  // namespace tq::game
