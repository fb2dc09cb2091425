/*
 * Checks how stored values become labelled, ordered JSON rows for spells, items and loot, and how
 * the spec board store and the session control parsers react to good and bad input. Small literal
 * inputs go through the builders, mostly with the shared catalog, and results are compared as row
 * vectors or as exact JSON text, so key order and number format count too. The spec board cases
 * build on each other: one store keeps its index list and board from call to call.
 */
#include <gtest/gtest.h>

#include <limits>

#include "store_fixture.hpp"
#include "tq/game/rows/item_rows.hpp"
#include "tq/game/rows/loot_rows.hpp"
#include "tq/game/rows/spell_rows.hpp"
#include "tq/game/session_controls.hpp"
#include "tq/game/store/spec_board.hpp"

namespace tq::game {
namespace {

using testing::json_of;
using testing::store_catalog;

TEST(SpellRows, LabelsMergeAndRank) {
    EXPECT_EQ(spell_row_label(store_catalog(), -1), "Auto-attack");
    EXPECT_EQ(spell_row_label(store_catalog(), 99999), "#99999");
    EXPECT_EQ(spell_row_label(store_catalog(), 1), "#1");  // empty catalog entry
    // Spells 0 and 3 share the label FIREBALL: one row with the lower index; ties keep spell order.
    const auto rows = spell_amount_rows(store_catalog(), {{-1, 5}, {0, 4}, {1, 12}, {3, 1}, {2, 5}});
    // FIREBALL sums 4 + 1 = 5 and so ties with -1 and 2, which also have 5; the three then stand
    // in index order behind the 12.
    EXPECT_EQ(rows, (std::vector<SpellValueRow>{
                        {1, "#1", 12}, {-1, "Auto-attack", 5}, {0, "FIREBALL", 5}, {2, "POTION_HEAL", 5}}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto with_nan = spell_amount_rows(store_catalog(), {{0, 1}, {2, nan}});
    EXPECT_EQ(with_nan[0].id, 2);  // a positive NaN ranks above every number
    EXPECT_EQ(json_of([&](auto& w) { write_spell_rows(w, with_nan); }),
              R"([{"id":2,"name":"POTION_HEAL","value":null},{"id":0,"name":"FIREBALL","value":1.0}])");
}

// The match is on a case-sensitive prefix that includes the underscore, so "FOOD_" alone passes
// and "FOOD" does not; the endings _EFFECT and _DEBUFF rule a name out again.
TEST(SpellRows, ConsumableUses) {
    for (const auto& [id, consumable] :
         std::vector<std::pair<std::string_view, bool>>{{"POTION_HEAL", true},
                                                        {"POTION_HEAL_EFFECT", false},
                                                        {"FOOD_STEW_DEBUFF", false},
                                                        {"FOOD_", true},
                                                        {"FOOD_X", true},
                                                        {"POTION", false},
                                                        {"food_stew", false},
                                                        {"FOOD", false}}) {
        EXPECT_EQ(is_consumable_spell(id), consumable) << id;
    }
    // The largest counts, 50, 9 and 7, leave no row, because 777, 0 and 4 do not pass as
    // consumables; 5 and 6 tie at 2 and keep index order.
    const auto rows =
        consumable_use_rows(store_catalog(), {{0, 9}, {2, 1}, {4, 7}, {5, 2}, {6, 2}, {777, 50}});
    EXPECT_EQ(rows,
              (std::vector<SpellValueRow>{{5, "FOOD_", 2}, {6, "FOOD_STEW", 2}, {2, "POTION_HEAL", 1}}));
}

TEST(SpecBoard, IndexListsAndLevels) {
    // Levels pair with indexes by position and zeros are left out: 11 gets 3 and 13 gets 1, while
    // 10 and 12 vanish.
    EXPECT_EQ(spec_levels({10, 11, 12, 13}, {0, 3, 0, 1}),
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{11, 3}, {13, 1}}));
    SpecBoardStore store;
    store.store_spec_board(SpecBoard{.at = 1, .player_id = {}, .indexes = {}, .levels = {1}, .completed = {}},
                           "Aria");
    EXPECT_FALSE(store.board());  // no index list yet
    store.store_spec_board(SpecBoard{.at = 2,
                                     .player_id = {},
                                     .indexes = std::vector<std::uint16_t>{1, 2, 3},
                                     .levels = {1, 2, 3, 4},
                                     .completed = {}},
                           std::nullopt);
    EXPECT_FALSE(store.board());  // 3 indexes, 4 levels: refused, the list is remembered
    // This message brings no index list, so its three levels pair with the remembered 1, 2, 3:
    // index 1 has level 0 and drops out, leaving [2,5] and [3,2].
    store.store_spec_board(
        SpecBoard{.at = 3, .player_id = 7, .indexes = {}, .levels = {0, 5, 2}, .completed = {9, 8, 7}},
        "Aria");
    ASSERT_TRUE(store.board());
    EXPECT_EQ(json_of([&](auto& w) { store.write_reply(w); }),
              R"({"seenAt":3,"player":"Aria","levels":[[2,5],[3,2]],"completed":[9,8,7]})");
    EXPECT_EQ(json_of([&](auto& w) { store.write_view(w); }), R"({"seenAt":3,"player":"Aria","nodes":5})");
    store.store_spec_board(SpecBoard{.at = 4, .player_id = {}, .indexes = {}, .levels = {1}, .completed = {}},
                           "Aria");
    EXPECT_EQ(store.board()->seen_at, 3u);  // wrong length: the stored board stays
    EXPECT_EQ(json_of([&](auto& w) { SpecBoardStore{}.write_view(w); }), "null");

    // A board stored before the own character was known takes the name of the next join, once.
    SpecBoardStore early;
    // Passing no name leaves the board without a player, which is the gap on_joined fills; the
    // second join finds a name and changes nothing.
    early.store_spec_board(SpecBoard{.at = 1,
                                     .player_id = {},
                                     .indexes = std::vector<std::uint16_t>{1},
                                     .levels = {1},
                                     .completed = {}},
                           std::nullopt);
    early.on_joined("Aria");
    early.on_joined("Bren");
    EXPECT_EQ(early.board()->player, "Aria");
}

TEST(SessionControls, ParsersTakeExactWords) {
    EXPECT_EQ(parse_reset_scope("harvest").value(), CaptureScope::harvest);
    EXPECT_EQ(parse_pvp_target("everyone").value(), PvpTarget::everyone);
    for (std::string_view text : {"Meter", " meter", "METER", ""}) {
        auto scope = parse_reset_scope(text);
        ASSERT_FALSE(scope.ok());
        EXPECT_EQ(scope.error(), "Unknown reset scope: " + std::string(text));
    }
    auto target = parse_pvp_target("Guild ");
    ASSERT_FALSE(target.ok());
    EXPECT_EQ(target.error(), "Unknown PvP target: Guild ");

    ScopeResetTimes times;
    times.note(CaptureScope::meter, 5);
    // The pvp time is noted but has no key in the output; scopes that are written but were never
    // noted appear as null.
    times.note(CaptureScope::pvp, 6);
    EXPECT_EQ(json_of([&](auto& w) { write_scope_reset_times(w, times); }),
              R"({"meter":5,"fights":null,"loot":null,"harvest":null})");
}

TEST(ItemRows, CatalogFallbacks) {
    const auto& c = store_catalog();
    for (std::int64_t index : {0, -1, 5, 4})
        EXPECT_FALSE(item_id_text(c, index)) << index;
    EXPECT_EQ(item_id_text(c, 1), "T4_BAG");
    EXPECT_EQ(item_display_name(c, 4242, "EN-US"), "Item #4242");
    // Item 3 is known but yields no name for this language, so its id text stands in; an index
    // without an entry gets "Item #" and the number instead.
    EXPECT_EQ(item_display_name(c, 3, "FR-FR"), "T5_WOOD");
    const auto names = equipment_names(c, {1, 0, 2}, 0, 10);
    // Three inputs are padded with empty entries to ten. The size is asserted first, since
    // names[9] would read past the end of a shorter vector.
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], "T4_BAG");
    EXPECT_FALSE(names[1]);
    EXPECT_EQ(names[2], "T4_BAG@2");
    EXPECT_FALSE(names[9]);
    EXPECT_EQ(json_of([&](auto& w) {
                  write_carried_rows(w, c, {{1, 2.5}, {4242, 1}});
              }),
              R"([{"itemId":"T4_BAG","quantity":2.5},{"itemId":null,"quantity":1.0}])");
}

TEST(LootRows, BagsAndGainsNewestFirst) {
    std::vector<LootBagRow> bags{{Position{1, 2}, "Bren", 100}, {std::nullopt, "", 300}};
    // The gain at 400 is the newest but carries false in its last field and produces no row.
    std::deque<ItemGain> gains{{100, 1, 2, true}, {200, 4242, 1, true}, {400, 1, 9, false}};
    // Both inputs are merged by time, newest first; at the shared time 100 the bag comes before
    // the gain. Gains have no position and bags no quantity, so those keys are null.
    EXPECT_EQ(json_of([&](auto& w) { write_loot_rows(w, bags, gains, store_catalog(), "EN-US"); }),
              R"([{"at":300,"kind":"bag","label":"Loot bag","quantity":null,"position":null},)"
              R"({"at":200,"kind":"gain","label":"Item #4242","quantity":1,"position":null},)"
              R"({"at":100,"kind":"bag","label":"Bren","quantity":null,"position":[1.0,2.0]},)"
              R"({"at":100,"kind":"gain","label":"Bag","quantity":2,"position":null}])");
    std::vector<LootBagRow> many(60, LootBagRow{std::nullopt, "x", 1});
    const std::string json =
        json_of([&](auto& w) { write_loot_rows(w, many, {}, store_catalog(), "EN-US"); });
    // Each row is one flat object, so counting opening braces counts rows: 60 bags are cut to 50.
    EXPECT_EQ(std::count(json.begin(), json.end(), '{'), 50);
}

TEST(LootRows, CarriedTotalsAndHarvestRows) {
    std::deque<LootRecord> carried(3);
    carried[0].item = 3;
    carried[0].quantity = 2;
    carried[1].item = 1;
    carried[1].quantity = 1.5;
    carried[2].item = 3;
    carried[2].quantity = 4;
    LootRecord silver;
    silver.silver = true;
    silver.quantity = 100;
    carried.push_back(silver);
    // Quantities add up per item, 2 + 4 = 6 for item 3; the silver record adds no entry.
    EXPECT_EQ(carried_totals(carried), (std::vector<std::pair<std::int64_t, double>>{{1, 1.5}, {3, 6}}));
    std::map<std::int64_t, HarvestByItem> harvest{{1, {2, 7}}, {1234, {1, 3}}};
    EXPECT_EQ(
        json_of([&](auto& w) { write_harvest_rows(w, harvest, store_catalog(), "EN-US"); }),
        R"([{"item":1,"itemId":"T4_BAG","name":"Bag","tier":4,"enchant":0,"actions":2,"quantity":7},)"
        R"({"item":1234,"itemId":null,"name":"Item #1234","tier":null,"enchant":0,"actions":1,"quantity":3}])");
}

}  // namespace
}  // namespace tq::game
