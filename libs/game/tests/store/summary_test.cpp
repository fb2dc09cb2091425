/*
 * Checks how play totals are charged to zones, turned into rows and written as JSON. Running
 * totals go into a ZoneCounterTracker, whose entries() gives the closed stays, while
 * zone_counter_view() adds the open one. The row tests build their records and entries by hand, so
 * row building is checked apart from the tracker. JSON is compared as literal text, so key order
 * and number format matter. Each test builds its own state, so their order does not.
 */
#include <gtest/gtest.h>

#include "store_fixture.hpp"
#include "tq/game/rows/activity_summary.hpp"
#include "tq/game/rows/zone_rows.hpp"
#include "tq/game/store/zone_counter_tracker.hpp"

namespace tq::game {
namespace {

using testing::json_of;
using testing::store_catalog;

// The standing store's record as the zone rows read it.
struct StandingRecord {
    std::string zone;
    double might = 0;
    double favor = 0;
    double standing = 0;
    double smugglers_standing = 0;
    // Milliseconds; the time of a still open stay is not in here but is added when the rows are
    // built.
    std::uint64_t duration = 0;
};

TEST(ZoneRows, StandingRowsIncludeTheOpenZone) {
    // Zone a has favor but no might and b the reverse, so either one earns a conqueror row. Zone c
    // has only a duration and must drop out of every result below.
    const std::vector<StandingRecord> records{
        {"a", 0, 3, 0, 5, 60000}, {"b", 1, 0, 2, 0, 1000}, {"c", 0, 0, 0, 0, 9}};
    // The third argument is when the open zone was entered, the fourth the present time.
    const auto conqueror = zone_conqueror_rows(records, "a", 10000, 40000);
    ASSERT_EQ(conqueror.size(), 2u);
    EXPECT_EQ(conqueror[0].duration_s, 90);  // 60 s closed and 30 s open
    EXPECT_EQ(conqueror[1].duration_s, 1);
    const auto standing = zone_standing_rows(records, std::nullopt, 0, 40000, false);
    ASSERT_EQ(standing.size(), 1u);
    EXPECT_EQ(standing[0].zone, "b");
    // The last argument selects smugglers_standing instead of standing, so a (5) stays and b (0)
    // drops out.
    const auto smugglers = zone_standing_rows(records, std::nullopt, 0, 40000, true);
    ASSERT_EQ(smugglers.size(), 1u);
    EXPECT_EQ(smugglers[0].zone, "a");
    EXPECT_EQ(smugglers[0].standing, 5);
}

TEST(ZoneRows, CounterTrackerChargesEachZone) {
    ZoneCounterTracker tracker;
    CounterTotals totals;
    totals.fame = 10;  // gained before any zone was entered
    // A switch charges the zone being left with the change since the previous switch, then takes
    // these totals as the new baseline. The first baseline is zero, so the unnamed zone gets all
    // 10 fame.
    tracker.zone_counter_switch("0001", 500, totals);
    ASSERT_EQ(tracker.entries().size(), 1u);
    EXPECT_EQ(tracker.entries()[0].zone, "");
    EXPECT_EQ(tracker.entries()[0].counters.fame, 10);

    totals.fame = 25;
    totals.kills = 3;
    tracker.zone_counter_switch("0002", 2500, totals);
    // A totals reset: kills went down (adds 0), fame went down (lowers the zone's fame).
    CounterTotals after_reset = totals;
    // The baseline is 3 kills and 25 fame, so the stay in 0002 is charged 0 kills and 20 - 25 = -5
    // fame.
    after_reset.kills = 1;
    after_reset.fame = 20;
    tracker.zone_counter_switch("0001", 3500, after_reset);
    tracker.zone_counter_switch("0001", 3500, after_reset);  // nothing moved: no entry for the empty stay
    ASSERT_EQ(tracker.entries().size(), 3u);
    // 25 - 10, the gain since 0001 was entered; the stay from 500 to 2500 gives the 2000 ms.
    EXPECT_EQ(tracker.entries()[1].counters.fame, 15);
    EXPECT_EQ(tracker.entries()[1].counters.kills, 3u);
    EXPECT_EQ(tracker.entries()[1].duration, 2000u);
    EXPECT_EQ(tracker.entries()[2].zone, "0002");
    EXPECT_EQ(tracker.entries()[2].counters.kills, 0u);
    EXPECT_EQ(tracker.entries()[2].counters.fame, -5);

    // The view adds the open stay of the current zone, even when nothing was gained yet.
    const auto view = tracker.zone_counter_view(4500, after_reset);
    // A return to 0001 adds to its existing entry: 2000 ms closed plus 4500 - 3500 open.
    EXPECT_EQ(view[1].duration, 3000u);
    EXPECT_EQ(tracker.entries()[1].duration, 2000u);  // the tracker itself is unchanged
}

TEST(ZoneRows, TwoHundredZonesAtMost) {
    ZoneCounterTracker tracker;
    CounterTotals totals;
    // Each switch closes the zone before it, so 201 switches close z0 to z199 at 10 ms each and
    // leave z200 open.
    for (int i = 0; i <= 200; ++i)
        tracker.zone_counter_switch("z" + std::to_string(i), static_cast<std::uint64_t>(i) * 10, totals);
    EXPECT_EQ(tracker.entries().size(), 200u);
    totals.fame = 5;
    tracker.zone_counter_switch("later", 5000, totals);  // the stay in z200 is lost
    EXPECT_EQ(tracker.entries().size(), 200u);
    // The view keeps to the same limit, so the open stay in later gets no entry either.
    const auto view = tracker.zone_counter_view(6000, totals);
    EXPECT_EQ(view.size(), 200u);
    EXPECT_TRUE(std::none_of(view.begin(), view.end(), [](const auto& e) { return e.zone == "later"; }));
}

TEST(ZoneRows, RowsLeaveOutEmptyEntriesAndMergeNames) {
    std::vector<ZoneCounterEntry> entries(4);
    entries[0].zone = "0001";
    entries[0].duration = 1500;
    entries[0].counters.kills = 2;
    entries[1].zone = "quiet";
    entries[2].zone = "Forest";  // a zone id whose text equals another zone's map name
    entries[2].counters.fame = 4;
    entries[3].zone = "nan";
    // NaN does not compare equal to zero, so this entry is not empty. JSON has no NaN, hence the
    // null below.
    entries[3].counters.silver = std::numeric_limits<double>::quiet_NaN();
    // The catalog names 0001 Forest, so the first and third entries end in one row that sums them;
    // an id without a map keeps its own text.
    const auto rows = zone_name_merge(zone_counter_rows(entries), store_catalog());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].zone, "Forest");
    EXPECT_EQ(rows[0].duration_s, 1.5);
    EXPECT_EQ(rows[0].counters.kills, 2u);
    EXPECT_EQ(rows[0].counters.fame, 4);
    EXPECT_EQ(rows[1].zone, "nan");
    EXPECT_EQ(
        json_of([&](auto& w) { write_zone_rows(w, rows); }),
        R"([{"zone":"Forest","durationS":1.5,"fame":4.0,"fameCredits":0.0,"gatherFame":0.0,"silver":0.0,)"
        R"("kills":2,"deaths":0,"damageDone":0.0},{"zone":"nan","durationS":0.0,"fame":0.0,"fameCredits":0.0,)"
        R"("gatherFame":0.0,"silver":null,"kills":0,"deaths":0,"damageDone":0.0}])");
}

TEST(ActivitySummary, JournalsAndRows) {
    // The word between JOURNAL_ and _FULL decides the activity, and for HUNTER the flag does too.
    // Without that word, or without _FULL, there is none.
    EXPECT_EQ(journal_activity("T4_JOURNAL_ORE_FULL", false), "gathering");
    EXPECT_EQ(journal_activity("T4_JOURNAL_HUNTER_FULL", true), "dungeons");
    EXPECT_EQ(journal_activity("T4_JOURNAL_HUNTER_FULL", false), "pve");
    EXPECT_FALSE(journal_activity("T4_JOURNAL_MAGE_FULL", false));
    EXPECT_FALSE(journal_activity("T4_JOURNAL_ORE", false));
    EXPECT_FALSE(journal_activity("T4_JOURNAL_FULL", false));
    ActivityCounters row;
    EXPECT_FALSE(activity_row_shows(row));
    row.tally.gather_fame = 5;
    EXPECT_FALSE(activity_row_shows(row));  // gather fame alone is not tested
    row.tally.fame = 5;
    EXPECT_TRUE(activity_row_shows(row));
    // Under one minute there is no rate; at 60000 ms, 500 x 3600000 / 60000 = 30000.
    EXPECT_FALSE(per_hour(500, 59999));
    EXPECT_EQ(per_hour(500, 60000), 30000);
}

TEST(ActivitySummary, JsonKeysInOrder) {
    ActivitySummary s;
    // Empty lists and an empty harvest are still written, but otherStanding appears only once it
    // has an entry.
    EXPECT_EQ(
        json_of([&](auto& w) { write_activity_summary(w, s); }),
        R"({"version":4,"player":null,"zones":[],"startedAt":null,"endedAt":0,"durationS":0.0,"fame":0.0,)"
        R"("famePerHour":null,"gatherFame":0.0,"fameCredits":0.0,"silver":0.0,"fights":0,"kills":0,)"
        R"("deaths":0,"damageDone":0.0,"bestDps":0.0,"topSpells":[],"spells":[],"harvest":{},)"
        R"("lootBagsSeen":0,"marketQuotes":0,"marketMails":0,"might":0.0,"favor":0.0,"rewardsFavor":0.0,)"
        R"("conquerorByZone":[],"standing":0.0,"standingByZone":[],"smugglersStanding":0.0,)"
        R"("smugglersStandingByZone":[],"countersByZone":[],"countersByActivity":[]})");
    s.player = "Aria";
    s.other_standing = {{"Keepers", 1.5}};
    s.harvest = {{"T4_BAG", 3}};
    ActivityCounters pve;
    pve.activity = "pve";
    pve.journals = {{"T4_JOURNAL_HUNTER_FULL", 2}};
    s.counters_by_activity.push_back(pve);
    const std::string compact = json_of([&](auto& w) { write_activity_summary(w, s); });
    EXPECT_NE(compact.find(R"("harvest":{"T4_BAG":3})"), std::string::npos);
    EXPECT_NE(
        compact.find(R"("smugglersStandingByZone":[],"otherStanding":{"Keepers":1.5},"countersByZone")"),
        std::string::npos);
    // The closing brackets in the searched text pin journals as the last key of the row.
    EXPECT_NE(compact.find(R"("damageDone":0.0,"journals":{"T4_JOURNAL_HUNTER_FULL":2}}])"),
              std::string::npos);
    // The file form is indented by two spaces, unlike the compact text above.
    const std::string file = activity_summary_file_text(s);
    EXPECT_TRUE(file.starts_with("{\n  \"version\": 4,\n  \"player\": \"Aria\",")) << file.substr(0, 40);
}

}  // namespace
}  // namespace tq::game
