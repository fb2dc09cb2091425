// The JSON form of game events: "type" first, then `at`, then the fields in order; nulls for absent
// optionals and non-finite doubles.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "tq/game/game_event.hpp"

namespace tq::game {
namespace {

// Pins the JSON text of game events by exact string comparison, so key names, key order, number
// form and escapes are all part of the checked result. One test builds a default event for each
// variant index and compares kind_name and the start of game_event_json with the name table. A
// second passes hand-filled events through game_event_json and compares whole texts. The last
// checks that a copied event shares no rows with its source. The infinity here feeds the cases
// where a double has no JSON form.
constexpr double inf = std::numeric_limits<double>::infinity();

// The kind names in kind order; the variant index must match.
constexpr std::array<std::string_view, 69> kind_names = {
    "joined",
    "clusterMapAsked",
    "zoneChangeStarted",
    "playerSeen",
    "equipmentChanged",
    "mobSeen",
    "left",
    "respawned",
    "healthChanged",
    "healthChanges",
    "cast",
    "knockedDown",
    "playerKilled",
    "died",
    "harvested",
    "craftFinished",
    "itemStack",
    "equipmentItem",
    "fameGained",
    "fameCreditsGained",
    "silverTaken",
    "mightAndFavor",
    "standingGained",
    "duelStarted",
    "duelEnded",
    "harvestRequested",
    "harvestAnswered",
    "islandEntered",
    "infamyGained",
    "lootBag",
    "lootChest",
    "containerOpened",
    "containerClosed",
    "itemPut",
    "containerContent",
    "takeAllRequested",
    "lootGrabbed",
    "partyJoined",
    "partyPlayerJoined",
    "partyPlayerLeft",
    "partyDisbanded",
    "chat",
    "marketOrders",
    "mailInfos",
    "mailRead",
    "finishedAuctions",
    "buyOfferRequested",
    "buyOfferAnswered",
    "buyOrderRequested",
    "buyOrderAnswered",
    "sellOrderRequested",
    "sellOrderAnswered",
    "sellToOrderRequested",
    "sellToOrderAnswered",
    "ownOrders",
    "orderModifyRequested",
    "orderModifyAnswered",
    "orderAbortRequested",
    "orderAbortAnswered",
    "buildingSeen",
    "islandsListed",
    "specBoard",
    "journalState",
    "journalCompleted",
    "journalTracked",
    "journalClaimable",
    "journalFull",
    "festivities",
    "farmableSeen",
};

// One default event of every kind, in variant order.
template <std::size_t... I>
std::array<GameEvent, sizeof...(I)> one_of_each(std::index_sequence<I...>) {
    // Picks each alternative by its position, so events[i] holds alternative i and a reordered
    // variant shows up as a wrong name at that index. No constructor arguments are passed, so each
    // alternative must be default constructible, and its time is 0, which the prefix check in the
    // test below relies on.
    return {GameEvent(std::in_place_index<I>)...};
}

// The loop bound comes from game_event_kind_count while the names come from the table, both read
// with the same i. A new event kind therefore needs its name inserted at the same position and the
// array size raised with it.
TEST(GameEvent, KindsInTheirFixedOrder) {
    const auto events = one_of_each(std::make_index_sequence<game_event_kind_count>{});
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The same table entry is compared with kind_name here and with the "type" value of the
        // JSON below, so the two spellings of a kind cannot drift apart.
        EXPECT_EQ(kind_name(events[i]), kind_names[i]) << "kind " << i;
        const std::string json = game_event_json(events[i]);
        // With a start position of 0, rfind tries a match at the front and nowhere else, so a
        // result of 0 means "begins with". For i = 0 the prefix is {"type":"joined","at":0. It
        // stops before the next character because that is a comma for events with fields and a
        // closing brace for those without.
        EXPECT_EQ(json.rfind(std::string(R"({"type":")") + std::string(kind_names[i]) + R"(","at":0)", 0), 0U)
            << json;
    }
}

TEST(GameEvent, JsonForms) {
    // The label appears in the failure message, and json is the complete expected text, not a
    // fragment.
    struct Case {
        const char* label;
        GameEvent event;
        const char* json;
    };
    const Case cases[] = {
        {"the silver example", SilverTaken{.at = 5, .player = 42, .amount = 125.5},
         R"({"type":"silverTaken","at":5,"player":42,"amount":125.5})"},
        {"no fields", PartyDisbanded{.at = 3}, R"({"type":"partyDisbanded","at":3})"},
        {"no fields either", ZoneChangeStarted{.at = 0}, R"({"type":"zoneChangeStarted","at":0})"},
        {"absent optionals keep their keys", Joined{.at = 1, .player_id = -7, .name = "Ann", .zone = ""},
         R"({"type":"joined","at":1,"playerId":-7,"name":"Ann","zone":"","fameTotal":null,"guild":null,"alliance":null,"fameCreditsTotal":null})"},
        {"a present optional double that is not finite",
         Joined{.at = 1,
                .player_id = 1,
                .name = "A",
                .zone = "z",
                .fame_total = NAN,
                .fame_credits_total = 0.25},
         R"({"type":"joined","at":1,"playerId":1,"name":"A","zone":"z","fameTotal":null,"guild":null,"alliance":null,"fameCreditsTotal":0.25})"},
        {"non-finite doubles", HealthChanged{.at = 1, .target = 2, .delta = NAN, .health = inf},
         R"({"type":"healthChanged","at":1,"target":2,"source":null,"delta":null,"health":null,"spell":null})"},
        {"no position", LootBag{.at = 1, .id = 3, .owner = "B"},
         R"({"type":"lootBag","at":1,"id":3,"owner":"B","position":null})"},
        {"a position with an infinite coordinate",
         LootBag{.at = 1, .id = 3, .owner = "", .position = Position{-inf, 2}},
         R"({"type":"lootBag","at":1,"id":3,"owner":"","position":[null,2.0]})"},
        {"food as one object", FarmableSeen{.at = 1, .id = 4, .planted_at = 9, .food = FoodRow{0.5, 7, 2}},
         R"({"type":"farmableSeen","at":1,"id":4,"plantedAt":9,"food":{"nutrition":0.5,"at":7,"rate":2.0},"boostedAt":null})"},
        {"no food", FarmableSeen{.at = 1, .id = 4, .planted_at = 9, .boosted_at = 11},
         R"({"type":"farmableSeen","at":1,"id":4,"plantedAt":9,"food":null,"boostedAt":11})"},
        {"looter id is not written",
         LootGrabbed{
             .at = 1, .looter = "A", .from = "", .item = 5, .quantity = 2, .silver = false, .looter_id = 9},
         R"({"type":"lootGrabbed","at":1,"looter":"A","from":"","item":5,"quantity":2.0,"silver":false})"},
        {"progress pairs and empty lists",
         JournalState{.at = 1,
                      .player = "P",
                      .completed = {},
                      .progress = {{"E.1", 3}},
                      .steps = {},
                      .claimed = {"C"}},
         R"({"type":"journalState","at":1,"player":"P","completed":[],"progress":[["E.1",3]],"steps":[],"claimed":["C"]})"},
        {"spec board without indexes", SpecBoard{.at = 1},
         R"({"type":"specBoard","at":1,"playerId":null,"indexes":null,"levels":[],"completed":[]})"},
        {"spec board with indexes",
         SpecBoard{.at = 1,
                   .player_id = 2,
                   .indexes = std::vector<std::uint16_t>{65535},
                   .levels = {120},
                   .completed = {7}},
         R"({"type":"specBoard","at":1,"playerId":2,"indexes":[65535],"levels":[120],"completed":[7]})"},
        {"text escapes",
         Chat{.at = 1, .channel = -1, .sender = "a\"b\\", .text = "l1\nl2\t\b\f\r\x1f \xc3\xa9"},
         "{\"type\":\"chat\",\"at\":1,\"channel\":-1,\"sender\":\"a\\\"b\\\\\",\"text\":"
         "\"l1\\nl2\\t\\b\\f\\r\\u001f \xc3\xa9\"}"},
        {"unsigned fields and the widest integers",
         EquipmentItem{.at = UINT64_MAX, .object_id = INT64_MIN, .item = 1, .quantity = 1, .quality = 255},
         R"({"type":"equipmentItem","at":18446744073709551615,"objectId":-9223372036854775808,"item":1,"quantity":1,"quality":255})"},
        {"nested records", PartyJoined{.at = 1, .members = {{"0a", "A"}, {"0b", "B"}}},
         R"({"type":"partyJoined","at":1,"members":[{"guid":"0a","name":"A"},{"guid":"0b","name":"B"}]})"},
        {"health change rows", HealthChanges{.at = 1, .target = 2, .changes = {{std::nullopt, -1.5, 10, 3}}},
         R"({"type":"healthChanges","at":1,"target":2,"changes":[{"source":null,"delta":-1.5,"health":10.0,"spell":3}]})"},
        {"mail rows", MailInfos{.at = 1, .mails = {{5, "L", "K", 7}, {6, "", "", std::nullopt}}},
         R"({"type":"mailInfos","at":1,"mails":[{"id":5,"location":"L","kind":"K","expiresAt":7},{"id":6,"location":"","kind":"","expiresAt":null}]})"},
        {"islands", IslandsListed{.at = 1, .islands = {{"@ISLAND@x", "h", "o"}}},
         R"({"type":"islandsListed","at":1,"islands":[{"zone":"@ISLAND@x","home":"h","owner":"o"}]})"},
        {"festivals", Festivities{.at = 1, .events = {{3, "C", "N", 10, 20}}},
         R"({"type":"festivities","at":1,"events":[{"kind":3,"category":"C","name":"N","start":10,"end":20}]})"},
        {"crafts",
         CraftFinished{.at = 1, .crafter = 2, .items = 4294967295U, .made = {1}, .returned = {{3, 4}}},
         R"({"type":"craftFinished","at":1,"crafter":2,"building":null,"items":4294967295,"made":[1],"returned":[{"item":3,"quantity":4}]})"},
        {"building",
         BuildingSeen{.at = 1,
                      .id = 2,
                      .guid = "ab",
                      .item = "I",
                      .position = Position{0.5, -0.5},
                      .land = "cd",
                      .names = {"x", "y"}},
         R"({"type":"buildingSeen","at":1,"id":2,"guid":"ab","item":"I","position":[0.5,-0.5],"land":"cd","names":["x","y"]})"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, so one run lists
    // each form that changed.
    for (const auto& c : cases)
        EXPECT_EQ(game_event_json(c.event), c.json) << c.label;
}

// If the copy shared its order list with the original, clearing the original would leave the copy
// with "orders":[] and the text comparison would fail.
TEST(GameEvent, EventsAreCopyableValues) {
    // The row is filled by position: id, item, quality, enchantment, unit price, amount, kind.
    // Reordering the members of the row type would change what this initializer means.
    GameEvent original = MarketOrders{.at = 2, .orders = {{1, "T4_BAG", 1, 0, 2.5, 3, "offer"}}};
    GameEvent copy = original;
    // std::get returns a reference into the variant, so this empties the list inside the original
    // itself and not a temporary.
    std::get<MarketOrders>(original).orders.clear();
    EXPECT_EQ(
        game_event_json(copy),
        R"({"type":"marketOrders","at":2,"orders":[{"id":1,"item":"T4_BAG","quality":1,"enchant":0,"unitPrice":2.5,"amount":3,"kind":"offer"}]})");
    // The time is read from the variant without naming the kind, and it must be the 2 that the
    // original was given.
    EXPECT_EQ(event_at(copy), 2U);
}

}  // namespace
}  // namespace tq::game
