/*
 * Covers the harvest, loot and chat logs, which hold a limited number of entries and write them as
 * JSON with the newest first. The harvest log also keeps running totals by harvester and item, and
 * these go on counting after the entries themselves are pushed out. The loot log filters out a
 * second report of the same take when one of the two came from an own container. Item names are
 * resolved through the fixture's catalog at the time of writing, in the language passed in.
 */
#include <gtest/gtest.h>

#include <limits>

#include "store_fixture.hpp"
#include "tq/game/store/chat_log.hpp"
#include "tq/game/store/harvest_log.hpp"
#include "tq/game/store/loot_log.hpp"

namespace tq::game {
namespace {

using testing::json_of;
using testing::store_catalog;

// The defaults describe a harvest by someone else without a guild; tests pass the last arguments
// where those matter.
HarvestRecord harvest(std::string who, std::int64_t item, std::int64_t quantity, std::uint64_t at = 10,
                      std::optional<std::string> guild = std::nullopt, bool own = false) {
    HarvestRecord r;
    r.at = at;
    r.harvester = std::move(who);
    r.harvester_guild = std::move(guild);
    r.own = own;
    r.item = item;
    r.quantity = quantity;
    return r;
}

// An empty item together with silver = true stands for a silver drop, as the silver tests below
// use it.
LootRecord loot(std::string looter, std::optional<std::int64_t> item, double quantity, std::uint64_t at,
                bool own_container = false, bool silver = false) {
    LootRecord r;
    r.at = at;
    r.looter = std::move(looter);
    r.from = "Wolf";
    r.item = item;
    r.quantity = quantity;
    r.silver = silver;
    r.from_own_container = own_container;
    return r;
}

TEST(HarvestLog, EntriesAreBoundedTotalsKeepCounting) {
    HarvestLog log;
    for (int i = 0; i < 201; ++i)
        log.record_harvest(harvest("Aria", 3, 1));
    // Of 201 records the first is pushed out, so the oldest one left has sequence number 2, while
    // the total still shows 201 actions.
    EXPECT_EQ(log.entries().size(), 200u);
    EXPECT_EQ(log.entries().front().seq, 2u);
    EXPECT_EQ(log.totals().at({"Aria", 3}).actions, 201u);
    EXPECT_EQ(log.totals().at({"Aria", 3}).quantity, 201);
    log.clear();
    log.record_harvest(harvest("Aria", 3, 1));
    EXPECT_EQ(log.entries().back().seq, 202u);  // sequence numbers outlive a reset
}

TEST(HarvestLog, TotalsTakeTheLatestGuildAndSaturate) {
    HarvestLog log;
    // One below the maximum plus 5 would overflow a signed 64-bit integer, so the sum has to stop
    // at the maximum. The total also stays marked as own, although the second record is not.
    log.record_harvest(harvest("Bren", 1, std::numeric_limits<std::int64_t>::max() - 1, 10, "Old", true));
    log.record_harvest(harvest("Bren", 1, 5, 20, "New"));
    const auto& total = log.totals().at({"Bren", 1});
    EXPECT_EQ(total.harvester_guild, "New");
    EXPECT_EQ(total.actions, 2u);
    EXPECT_TRUE(total.own);
    EXPECT_EQ(total.quantity, std::numeric_limits<std::int64_t>::max());
}

TEST(HarvestLog, FullTotalsDropTheSmallest) {
    HarvestLog log;
    // Fills the totals to their limit of 5000 keys. "p1234" holds 1 and the others hold 10, which
    // makes it the single smallest.
    for (int i = 0; i < 5000; ++i)
        log.record_harvest(harvest("p" + std::to_string(i), 1, i == 1234 ? 1 : 10));
    log.record_harvest(harvest("p7", 1, 1));  // a known key removes nothing
    EXPECT_EQ(log.totals().size(), 5000u);
    EXPECT_TRUE(log.totals().contains({"p1234", 1}));
    // Room is made before the new key goes in: "newcomer" also has a quantity of 1 but stays, and
    // "p1234" goes.
    log.record_harvest(harvest("newcomer", 1, 1));
    EXPECT_EQ(log.totals().size(), 5000u);
    EXPECT_FALSE(log.totals().contains({"p1234", 1}));
    EXPECT_TRUE(log.totals().contains({"newcomer", 1}));
}

TEST(HarvestLog, SubtractSaturatesAtZero) {
    // Covers losing more than was had, less, and exactly the same: 5 - 7 gives 0, 10 - 7 gives 3
    // and 7 - 7 gives 0. Subtracting for an unknown harvester must not touch Aria's total, and the
    // action count stays at 1.
    for (const auto& [had, lost, left] : {std::tuple{5, 7, 0}, std::tuple{10, 7, 3}, std::tuple{7, 7, 0}}) {
        HarvestLog log;
        log.record_harvest(harvest("Aria", 3, had));
        log.subtract_harvest("Aria", 3, lost);
        log.subtract_harvest("Nobody", 3, lost);
        EXPECT_EQ(log.totals().at({"Aria", 3}).quantity, left) << had << " - " << lost;
        EXPECT_EQ(log.totals().at({"Aria", 3}).actions, 1u);
    }
    HarvestLog log;
    // Taking the maximum from a value next to the minimum leaves the 64-bit range, so a plain
    // subtraction would be undefined behaviour. The result has to be 0 here as well.
    log.record_harvest(harvest("Aria", 3, std::numeric_limits<std::int64_t>::min() + 1));
    log.subtract_harvest("Aria", 3, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(log.totals().at({"Aria", 3}).quantity, 0);
}

TEST(HarvestLog, Json) {
    HarvestLog log;
    log.record_harvest(harvest("Aria", 1, 2, 10, "G", true));
    // Item 1234 is not in the catalog, so its row gets a null itemId and tier and the name "Item
    // #1234". The known item is "Sac" in French and "Bag" in English.
    log.record_harvest(harvest("#77", 1234, 3, 20));
    EXPECT_EQ(
        json_of([&](auto& w) { log.write_log(w, store_catalog(), "FR-FR"); }),
        R"([{"seq":2,"at":20,"harvester":"#77","harvesterGuild":null,"harvesterAlliance":null,"own":false,)"
        R"("itemId":null,"name":"Item #1234","tier":null,"enchant":0,"quantity":3},)"
        R"({"seq":1,"at":10,"harvester":"Aria","harvesterGuild":"G","harvesterAlliance":null,"own":true,)"
        R"("itemId":"T4_BAG","name":"Sac","tier":4,"enchant":0,"quantity":2}])");
    EXPECT_EQ(
        json_of([&](auto& w) { log.write_totals(w, store_catalog(), "EN-US"); }),
        R"([{"harvester":"#77","harvesterGuild":null,"harvesterAlliance":null,"own":false,"itemId":null,)"
        R"("name":"Item #1234","tier":null,"enchant":0,"actions":1,"quantity":3},)"
        R"({"harvester":"Aria","harvesterGuild":"G","harvesterAlliance":null,"own":true,"itemId":"T4_BAG",)"
        R"("name":"Bag","tier":4,"enchant":0,"actions":1,"quantity":2}])");
}

TEST(LootLog, RepeatsFromTheOwnContainers) {
    struct Case {
        std::uint64_t second_at;
        bool second_own;
        bool kept;
    };
    // The window includes its end: a repeat 5000 ms later is dropped and one 5001 ms later is
    // kept. Without an own container on either side, two equal takes are two real takes, so the
    // last case is kept.
    for (const Case& c : {Case{2000, true, false}, Case{5000, true, false}, Case{5001, true, true},
                          Case{2000, false, true}}) {
        LootLog log;
        ASSERT_TRUE(log.push_loot(loot("Aria", 9, 3, 0)));
        EXPECT_EQ(log.push_loot(loot("Aria", 9, 3, c.second_at, c.second_own)).has_value(), c.kept)
            << c.second_at;
    }
    // An own take is tested as well, and a differing quantity, item or looter is no repeat.
    LootLog log;
    ASSERT_TRUE(log.push_loot(loot("Aria", 9, 3, 100, true)));
    // The new record is 50 ms older than the stored one, so the distance in time counts in both
    // directions.
    EXPECT_FALSE(log.push_loot(loot("Aria", 9, 3, 50)));
    EXPECT_TRUE(log.push_loot(loot("Aria", 9, 4, 50)));
    EXPECT_TRUE(log.push_loot(loot("Aria", 8, 3, 50)));
    EXPECT_TRUE(log.push_loot(loot("Bren", 9, 3, 50)));
}

// Entries are stored in order of arrival, not of time. The search goes back from the last one and
// gives up at Bren's entry, 6000 ms away from 4000, although Aria's matching entry at 0 is just
// 4000 ms away.
TEST(LootLog, OlderEntryBeyondTheWindowEndsTheSearch) {
    LootLog log;
    log.push_loot(loot("Aria", 9, 3, 0, true));
    log.push_loot(loot("Bren", 1, 1, 10000));
    // The matching entry lies behind one more than 5000 ms away: the walk stops before it.
    EXPECT_TRUE(log.push_loot(loot("Aria", 9, 3, 4000)));
}

TEST(LootLog, SilverIsNeverARepeat) {
    LootLog log;
    log.push_loot(loot("Aria", std::nullopt, 100, 0, false, true));
    // Same looter, same amount, 10 ms apart and from an own container: for an item this would be
    // dropped as a repeat.
    EXPECT_TRUE(log.push_loot(loot("Aria", std::nullopt, 100, 10, true, true)));
    EXPECT_EQ(log.entries().size(), 2u);
}

TEST(LootLog, BoundRenameAndJson) {
    LootLog log;
    // No record comes from an own container and they lie 6000 ms apart, so the repeat filter lets
    // all 2001 in and the limit of 2000 pushes out the first.
    for (int i = 0; i < 2001; ++i)
        log.push_loot(loot("PA#42", 1, 1, static_cast<std::uint64_t>(i) * 6000));
    EXPECT_EQ(log.entries().size(), 2000u);
    EXPECT_EQ(log.entries().front().seq, 2u);
    // The rename reaches entries already stored and changes the looter, while the source stays
    // "Wolf".
    log.replace_looter("PA#42", "Cara");
    EXPECT_EQ(log.entries().front().looter, "Cara");
    EXPECT_EQ(log.entries().front().from, "Wolf");
    // The lookup may be empty. The output is limited to the newest 500 of the 2000 entries, which
    // the count of "seq" keys confirms.
    const std::string rows = json_of([&](auto& w) { log.write_log(w, store_catalog(), "EN-US", {}); });
    EXPECT_TRUE(rows.starts_with(R"([{"seq":2001,)")) << rows.substr(0, 40);
    std::size_t count = 0;
    for (auto p = rows.find("\"seq\""); p != std::string::npos; p = rows.find("\"seq\"", p + 1))
        ++count;
    EXPECT_EQ(count, 500u);

    LootLog small;
    auto silver = loot("Aria", std::nullopt, 12.5, 5, false, true);
    silver.zone = "0001";
    small.push_loot(silver);
    // JSON has no form for NaN, so the quantity is written as null.
    small.push_loot(loot("Cara", 2, std::numeric_limits<double>::quiet_NaN(), 6));
    // Guild and alliance are asked for by name when the log is written and are not part of the
    // record. An identity without values gives null in both fields.
    LooterLookup identity = [](std::string_view name) {
        return name == "Aria" ? LooterIdentity{"G", "A"} : LooterIdentity{};
    };
    EXPECT_EQ(json_of([&](auto& w) { small.write_log(w, store_catalog(), "EN-US", identity); }),
              R"([{"seq":2,"at":6,"looter":"Cara","looterGuild":null,"looterAlliance":null,"from":"Wolf",)"
              R"("itemId":"T4_BAG@2","name":"Bag .2","quantity":null,"silver":false,"zone":null},)"
              R"({"seq":1,"at":5,"looter":"Aria","looterGuild":"G","looterAlliance":"A","from":"Wolf",)"
              R"("itemId":null,"name":"","quantity":12.5,"silver":true,"zone":"0001"}])");
}

TEST(ChatLog, KeepsOneHundredWritesThirtyNewestFirst) {
    ChatLog chat;
    // Times run from 0 to 100, so the line at 0 is the one pushed out. The text "<b>" has to come
    // out unchanged, without HTML escaping.
    for (int i = 0; i < 101; ++i) {
        chat.add_chat_line(
            Chat{.at = static_cast<std::uint64_t>(i), .channel = 1, .sender = "s", .text = "<b>"});
    }
    EXPECT_EQ(chat.lines().size(), 100u);
    EXPECT_EQ(chat.lines().front().at, 1u);
    const std::string json = json_of([&](auto& w) { chat.write_lines(w); });
    EXPECT_TRUE(json.starts_with(R"([{"at":100,"sender":"s","text":"<b>"},{"at":99,)")) << json;
    // A row is one flat object and the text holds no braces, so counting "{" counts the rows.
    EXPECT_EQ(std::count(json.begin(), json.end(), '{'), 30);
}

}  // namespace
}  // namespace tq::game
