/*
 * Checks the JSON records that make up a snapshot, from session statistics and decoder counters to
 * top messages and party members, along with the helpers that derive active time and a zone's
 * tier. Records are filled by hand and written through the shared JSON helper, then compared whole
 * or by their start and end. Absent values are expected as null, so a key stays present when
 * nothing is known. Item and zone names come from the shared catalog, mobs from a small local one.
 */
#include <gtest/gtest.h>

#include "store_fixture.hpp"
#include "tq/game/rows/party_rows.hpp"
#include "tq/game/rows/snapshot_records.hpp"

namespace tq::game {
namespace {

using testing::json_of;
using testing::store_catalog;

const data::Catalog& mob_catalog() {
    static const data::Catalog instance([] {
        data::CatalogData d;
        // The offset shifts a mob index by one slot: index 0 is WOLF with tier 5, 1 is BEAR with
        // 7, and 2 is RAT, which has no tier.
        d.meta.mob_index_offset = 1;
        d.mobs = {std::nullopt, data::MobInfo{"WOLF", 5, std::nullopt},
                  data::MobInfo{"BEAR", 7, std::nullopt}, data::MobInfo{"RAT", std::nullopt, std::nullopt}};
        return d;
    }());
    return instance;
}

TEST(SnapshotRecords, ActiveDuration) {
    EXPECT_EQ(active_duration(SessionClock{}), 0u);
    // A 10-minute pause inside a 70-minute session.
    EXPECT_EQ(active_duration(SessionClock{0, 4200000, false, 0, 600000}), 3600000u);
    // A running pause counts up to the last time; a pause before the first event counts from it.
    EXPECT_EQ(active_duration(SessionClock{1000, 10000, true, 4000, 0}), 3000u);
    // The pause start of 0 is raised to the session start of 1000, so the pause covers the whole
    // 9000 ms and not 10000, which would exceed the session.
    EXPECT_EQ(active_duration(SessionClock{1000, 10000, true, 0, 0}), 0u);
    // A last time before the start gives 0 instead of wrapping around as an unsigned difference
    // would.
    EXPECT_EQ(active_duration(SessionClock{1000, 500, false, 0, 0}), 0u);
}

TEST(SnapshotRecords, ZoneTier) {
    EXPECT_EQ(zone_tier({{0, 3}, {1, 3}}, mob_catalog()), 7);  // equal counts: the higher tier
    // The 50 sightings of RAT carry no weight because it has no tier, so WOLF wins with 4 against
    // 3.
    EXPECT_EQ(zone_tier({{0, 4}, {1, 3}, {2, 50}}, mob_catalog()), 5);
    EXPECT_FALSE(zone_tier({{2, 9}, {99, 1}}, mob_catalog()));
}

TEST(SnapshotRecords, SessionRecordBeforeAnyEvent) {
    // Sums start at 0.0, but the hourly rates are null, since there is no active time to divide
    // by.
    EXPECT_EQ(
        json_of([&](auto& w) { write_session_stats(w, SessionStatsRecord{}, store_catalog()); }),
        R"({"player":null,"zone":null,"zoneName":null,"zoneEnteredAt":null,"zoneEntry":null,)"
        R"("startedAt":null,)"
        R"("scopeResetAt":{"meter":null,"fights":null,"loot":null,"harvest":null},"lastAt":0,"durationS":0.0,)"
        R"("fameGained":0.0,"gatherFame":0.0,"fameTotal":null,"famePerHour":null,"silverGained":0.0,)"
        R"("silverPerHour":null,"infamyGained":0.0,"playersSeen":0,"guild":null,"alliance":null,)"
        R"("fameCredits":0.0,"fameCreditsTotal":null,"might":0.0,"mightPerHour":null,"favor":0.0,)"
        R"("favorPerHour":null,"rewardsFavor":0.0,"standing":0.0,"smugglersStanding":0.0,)"
        R"("smugglersStandingPerHour":null,"zoneTier":null,"paused":false,"arena":false,)"
        R"("carriedSince":null,"carried":[]})");
}

TEST(SnapshotRecords, RatesAfterOneMinute) {
    for (const auto& [active, rate] :
         {std::pair<std::uint64_t, std::string>{59999, "null"}, {60000, "6000.0"}}) {
        SessionStatsRecord s;
        s.player = "";
        s.zone = "0001";
        // Without a pause the active time equals the loop value. Rates begin at 60000 ms, where
        // 100 fame in one minute makes 6000 an hour; one millisecond less still gives null.
        s.clock = SessionClock{1000, 1000 + active, false, 0, 0};
        s.fame_gained = 100;
        s.carried = {{1, 2.0}};
        const std::string json = json_of([&](auto& w) { write_session_stats(w, s, store_catalog()); });
        EXPECT_NE(json.find(R"("famePerHour":)" + rate + ","), std::string::npos) << json;
        EXPECT_TRUE(json.starts_with(R"({"player":null,"zone":"0001","zoneName":"Forest",)")) << json;
        EXPECT_TRUE(json.ends_with(R"("carried":[{"itemId":"T4_BAG","quantity":2.0}]})")) << json;
    }
}

TEST(SnapshotRecords, DecoderFestivitiesAndMessages) {
    // Seven different numbers make a swapped field show up in the text.
    DecoderStats stats{1, 2, 3, 4, 5, 6, 7, std::nullopt};
    EXPECT_EQ(
        json_of([&](auto& w) { write_decoder_stats(w, stats); }),
        R"({"packets":1,"encrypted":2,"encryptedResponses":3,"errors":4,"messages":5,"unnamed":6,"events":7,)"
        R"("lastError":null})");
    EXPECT_EQ(json_of([&](auto& w) { write_festivities(w, std::nullopt); }), "null");
    Festivities f{.at = 9, .events = {Festival{1, "C", "SPRING", 2, 3}}};
    EXPECT_EQ(json_of([&](auto& w) { write_festivities(w, f); }),
              R"({"at":9,"events":[{"kind":1,"category":"C","name":"SPRING","start":2,"end":3}]})");

    std::unordered_map<std::string, std::uint64_t> counts{{"b", 5}, {"a", 2}, {"B", 2}, {"ab", 2}};
    for (int i = 0; i < 120; ++i)
        counts["m" + std::to_string(1000 + i)] = 1;
    // Rows go by falling count, and ties by byte order, which puts "B" before "a".
    const std::string json = json_of([&](auto& w) { write_top_messages(w, counts); });
    EXPECT_TRUE(json.starts_with(R"([["b",5],["B",2],["a",2],["ab",2],["m1000",1],)")) << json.substr(0, 60);
    // One bracket opens the outer list and one each row, so 31 means the 124 names are cut to 30.
    EXPECT_EQ(std::count(json.begin(), json.end(), '['), 31);
}

TEST(PartyRows, OwnCharacterFirst) {
    const std::vector<std::int64_t> own{1, 0, 2};
    const std::vector<std::int64_t> bren{3};
    PartyLookups lookups{[](std::string_view name) -> std::optional<std::string_view> {
                             if (name == "Bren") return "Guild";
                             return std::nullopt;
                         },
                         [&](std::string_view name) -> const std::vector<std::int64_t>* {
                             return name == "Bren" ? &bren : nullptr;
                         }};
    // "ARIA" in the party list is matched to the own name regardless of case, so it adds no second
    // row; Cara, unknown to both lookups, still gets ten empty slots.
    const std::string json = json_of([&](auto& w) {
        write_party_members(w, "Aria", own, {"ARIA", "Bren", "Cara"}, lookups, store_catalog());
    });
    const std::string nulls7 = "null,null,null,null,null,null,null";
    EXPECT_EQ(json, R"([{"name":"Aria","guild":null,"me":true,"equipment":["T4_BAG",null,"T4_BAG@2",)" +
                        nulls7 +
                        R"(]},{"name":"Bren","guild":"Guild","me":false,"equipment":["T5_WOOD",null,null,)" +
                        nulls7 + R"(]},{"name":"Cara","guild":null,"me":false,"equipment":[null,null,null,)" +
                        nulls7 + "]}]");
}

}  // namespace
}  // namespace tq::game
