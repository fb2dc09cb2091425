// Look-ups on small documents built for the case: the name fallbacks, the name index, maps and mobs, the
// death rules and the consumables.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tq/data/catalog.hpp"
#include "tq/data/consumables.hpp"
#include "tq/data/ids.hpp"
#include "tq/data/zones.hpp"

namespace tq::data {
namespace {

// Parses small JSON documents with the library's own parsers and compares the look-ups on the
// results with fixed answers. must() sits between the two: it turns a failed parse into a test
// failure plus a null pointer, so a test asserts the pointer before using it. The two fixture
// builders parse anew on each call, so no parsed document passes from one test to the next.
// Expected indices and offsets depend on the order of entries in the fixture texts, so an entry
// added in the middle shifts them.
template <typename T>
std::shared_ptr<const T> must(tq::core::Result<std::shared_ptr<const T>, std::string> r) {
    // EXPECT rather than ASSERT, because a failing ASSERT executes a bare return, which does not
    // compile in a function that returns a value. The caller learns of the failure from the null
    // pointer.
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? std::move(r).value() : nullptr;
}

// Positions carry meaning here: 1 has both locales, 2 only EN-US, 3 no names, 4 only FR-FR, 5 and
// 9 share an id, and 0 and 6 to 8 are null. That makes ten entries, so index 10 is the first one
// out of range.
std::shared_ptr<const Catalog> fixture_catalog() {
    return must(parse_catalog(R"({"meta":{"version":1,"mobIndexOffset":-2},"items":[null,
        {"id":"T4_MAIN_SWORD","names":{"EN-US":"Adept's Broadsword","FR-FR":"Épée large d'adepte"}},
        {"id":"T4_MAIN_SWORD@1","names":{"EN-US":"Adept's Broadsword"},"enchant":1},
        {"id":"QUESTITEM_TOKEN_WOLF"},
        {"id":"T5_BAG","names":{"FR-FR":"Sac d'expert"}},
        {"id":"DUP"},null,null,null,{"id":"DUP"}],
        "spells":[{"id":"S0"},null],
        "mobs":[{"id":"M0"},{"id":"M1"},{"id":"M2"}],
        "maps":{"0000":{"name":"Caerwyn","kind":"CITY"},"TNL-001":{"name":"Road of Ash"}}})"));
}

// The asked locale is tried first, then EN-US, then the item's id. Only an index without an item
// gives no name.
TEST(ItemName, FallsBackFromLocaleToEnglishToId) {
    auto c = fixture_catalog();
    ASSERT_TRUE(c);
    struct Case {
        std::int64_t index;
        const char* locale;
        // nullopt stands for an index that yields no item, which differs from an item without
        // names: that one still yields its id.
        std::optional<std::string_view> name;
    };
    // Item 4 shows that the fallback does not pick just any name: asked for DE-DE it answers
    // T5_BAG, although a French name is there. The two INT64 limits check that an extreme index is
    // refused and does not wrap round to a valid position.
    const Case cases[] = {
        {1, "FR-FR", "Épée large d'adepte"},  {1, "EN-US", "Adept's Broadsword"},
        {1, "DE-DE", "Adept's Broadsword"},  // a locale the item lacks
        {1, "fr-FR", "Adept's Broadsword"},  // locale keys match exactly
        {2, "FR-FR", "Adept's Broadsword"},   {3, "EN-US", "QUESTITEM_TOKEN_WOLF"},  // no names: the id
        {3, "FR-FR", "QUESTITEM_TOKEN_WOLF"}, {4, "DE-DE", "T5_BAG"},  // neither the locale nor EN-US: the id
        {4, "FR-FR", "Sac d'expert"},         {0, "EN-US", std::nullopt},   // entry 0 holds no item
        {6, "EN-US", std::nullopt},                                         // an empty entry
        {-1, "EN-US", std::nullopt},          {10, "EN-US", std::nullopt},  // one past the last entry
        {INT64_MIN, "EN-US", std::nullopt},   {INT64_MAX, "EN-US", std::nullopt},
    };
    for (const auto& k : cases)
        EXPECT_EQ(c->item_name(k.index, k.locale), k.name) << k.index << " " << k.locale;
}

// The search compares whole ids, case included. Neither a prefix nor an id with a bare "@" at its
// end matches.
TEST(ItemIndexByName, FindsExactIdsAndTheLastOfRepeatedOnes) {
    auto c = fixture_catalog();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->item_index_by_name("T4_MAIN_SWORD@1"), 2);
    EXPECT_EQ(c->item_index_by_name("T4_MAIN_SWORD"), 1);
    EXPECT_EQ(c->item_index_by_name("t4_main_sword"), std::nullopt);
    EXPECT_EQ(c->item_index_by_name("T4_MAIN_SWORD@"), std::nullopt);
    EXPECT_EQ(c->item_index_by_name(""), std::nullopt);
    EXPECT_EQ(c->item_index_by_name("DUP"), 9);  // at positions 5 and 9: the last wins

    // A catalog may consist of "meta" alone. Its item list is then empty and a search has to come
    // back with nothing.
    auto empty = must(parse_catalog(R"({"meta":{"version":1}})"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->item_index_by_name("T4_MAIN_SWORD"), std::nullopt);
}

// The catalog is freshly parsed and no search has run on it, so the eight threads compete for the
// first one.
TEST(ItemIndexByName, RacingFirstSearchesAgree) {
    auto c = fixture_catalog();
    ASSERT_TRUE(c);
    // Sized before the threads start: each thread writes its own element and the vector never
    // reallocates, so the results need no lock.
    std::vector<std::optional<std::int64_t>> found(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < found.size(); ++i) {
        // The index is captured by value because the loop goes on changing i. The references to
        // found and c hold because the threads are joined before either goes out of scope.
        threads.emplace_back([&, i] { found[i] = c->item_index_by_name("T4_MAIN_SWORD@1"); });
    }
    // Joining also makes the threads' writes visible here, so the results may be read only after
    // it.
    for (auto& t : threads)
        t.join();
    for (const auto& f : found)
        EXPECT_EQ(f, 2);
}

TEST(Catalog, MapsMobsAndSpellsByKeyAndPosition) {
    auto c = fixture_catalog();
    ASSERT_TRUE(c);
    // ASSERT, since the next lines dereference the result and a missing map would crash the whole
    // run.
    ASSERT_NE(c->map_info("0000"), nullptr);
    EXPECT_EQ(c->map_info("0000")->name, "Caerwyn");
    EXPECT_EQ(c->map_info("0000")->kind, "CITY");
    // The fixture gives this map no "kind", and the field stays empty instead of taking a default
    // text.
    EXPECT_FALSE(c->map_info("TNL-001")->kind);
    EXPECT_EQ(c->map_info("tnl-001"), nullptr);
    EXPECT_EQ(c->map_info(""), nullptr);

    // The offset -2 makes mob type 2 the first entry.
    EXPECT_EQ(c->mob_by_type(2)->id, "M0");
    // 4 - 2 = 2, the last of the three mobs. Type 1 gives -1 and type 5 gives 3, both just outside
    // the list.
    EXPECT_EQ(c->mob_by_type(4)->id, "M2");
    EXPECT_EQ(c->mob_by_type(1), nullptr);
    EXPECT_EQ(c->mob_by_type(5), nullptr);
    EXPECT_EQ(c->mob_by_type(INT64_MIN), nullptr);  // the offset cannot overflow

    EXPECT_EQ(c->spell(0)->id, "S0");
    // A null entry and a position past the end give the same answer, so a caller needs only one
    // check.
    EXPECT_EQ(c->spell(1), nullptr);
    EXPECT_EQ(c->spell(2), nullptr);
    // Look-up by position still reaches the first DUP, which the search by name passes over in
    // favour of entry 9.
    EXPECT_EQ(c->item(5)->id, "DUP");
    EXPECT_EQ(c->item(6), nullptr);
}

// Events and operations are separate tables: code 1 exists only among the events and code 0 only
// among the operations, so a look-up in the wrong table would show.
TEST(Ids, LookUpByCode) {
    auto ids = must(parse_ids(
        R"({"source":"s","events":{"1":"Leave","2":"Both"},"operations":{"0":"First","2":"Both"}})"));
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->source(), "s");
    EXPECT_EQ(*ids->event_name(1), "Leave");
    EXPECT_FALSE(ids->event_name(0));
    EXPECT_FALSE(ids->event_name(3));
    EXPECT_FALSE(ids->event_name(-1));
    EXPECT_EQ(*ids->operation_name(0), "First");
    EXPECT_FALSE(ids->operation_name(1));
    // The name is the table's own shared text, not a copy.
    EXPECT_EQ(ids->event_name(1).get(), ids->event_name(1).get());
}

// The rows differ so that an answer tells which one was used: @ISLAND@ has a bank and loses
// nothing, while @RANDOMDUNGEON@ and otherInstance lose the inventory when lethal. RED is the only
// source of the outcome "full".
std::shared_ptr<const ZoneDeaths> fixture_zones() {
    return must(parse_zone_deaths(R"({"clusterTypes":{
        "CITY":{"lethal":false,"lethalEntry":false,"outcome":"none","bank":true},
        "RED":{"lethal":true,"lethalEntry":true,"outcome":"full","bank":false}},
        "zones":{"0000":"CITY","1000":"RED"},
        "instances":{
          "@ISLAND@":{"safe":"none","lethal":"none","bank":true},
          "@RANDOMDUNGEON@":{"safe":"none","lethal":"inventory","bank":false}},
        "otherInstance":{"safe":"none","lethal":"inventory","bank":false}})"));
}

// A location that starts with a complete "@...@" marker is judged by its instance row, or by
// otherInstance if the marker is not listed. Other locations are judged by the cluster type.
TEST(ZoneDeaths, DeathRules) {
    auto z = fixture_zones();
    ASSERT_TRUE(z);
    using O = DeathOutcome;
    struct Case {
        const char* location;
        // The cluster type comes from the caller and is not looked up from the location: "1000" is
        // RED in the fixture, yet with "UNKNOWN" it gets the default of no bank and no loss.
        std::optional<std::string_view> type;
        // Selects between an instance row's "safe" and "lethal" outcomes. A cluster type has a
        // single outcome, so there it changes nothing.
        bool lethal;
        DeathRule rule;
    };
    const Case cases[] = {
        {"@RANDOMDUNGEON@abc", std::nullopt, false, {false, O::none}},
        {"@RANDOMDUNGEON@abc", std::nullopt, true, {false, O::inventory}},
        {"@RANDOMDUNGEON@abc", "CITY", false, {false, O::none}},  // the cluster type is not used
        {"@ISLAND@0a1b", "RED", false, {true, O::none}},
        {"@ISLAND@0a1b", "RED", true, {true, O::none}},
        {"@UNLISTED@x", std::nullopt, true, {false, O::inventory}},  // otherInstance
        {"@UNLISTED@x", std::nullopt, false, {false, O::none}},
        {"@ISLAND@x@RANDOMDUNGEON@", std::nullopt, true, {true, O::none}},  // marker = up to the second "@"
        {"@@", std::nullopt, true, {false, O::inventory}},                  // "@@" is a well-formed marker
        {"@ISLAND", "RED", true, {false, O::full}},                         // no second "@": the cluster type
        {"@ISLAND", std::nullopt, true, {false, O::none}},
        {"1000", "RED", false, {false, O::full}},  // the selector is not used
        {"0000", "CITY", true, {true, O::none}},
        {"1000", "UNKNOWN", true, {false, O::none}},
        {"", std::nullopt, true, {false, O::none}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(z->death_rule(k.location, k.type, k.lethal), k.rule)
            << k.location << " " << k.type.value_or("-") << " " << k.lethal;
    }
}

TEST(ZoneDeaths, FlagsAndClusterTypes) {
    auto z = fixture_zones();
    ASSERT_TRUE(z);
    EXPECT_TRUE(z->instance_flag("@RANDOMDUNGEON@abc"));
    EXPECT_FALSE(z->instance_flag("@ISLAND@abc"));
    // An unlisted marker takes its flag from otherInstance, but a location without a complete
    // marker gives false.
    EXPECT_TRUE(z->instance_flag("@UNLISTED@abc"));
    EXPECT_FALSE(z->instance_flag("@ISLAND"));
    EXPECT_FALSE(z->instance_flag("1000"));
    EXPECT_FALSE(z->instance_flag(""));

    EXPECT_EQ(z->zone_cluster_type("1000"), "RED");
    // Keys match exactly; the trailing space is not trimmed.
    EXPECT_EQ(z->zone_cluster_type("1000 "), std::nullopt);
    EXPECT_EQ(z->zone_cluster_type(""), std::nullopt);
    EXPECT_TRUE(z->cluster_type_flag("RED"));
    EXPECT_FALSE(z->cluster_type_flag("CITY"));
    EXPECT_FALSE(z->cluster_type_flag("red"));
    // A zone without a known cluster type may be passed straight on: nullopt gives false.
    EXPECT_FALSE(z->cluster_type_flag(std::nullopt));

    EXPECT_EQ(death_outcome_text(DeathOutcome::inventory), "inventory");
}

TEST(Consumables, FirstItemOfTheCapitalisedId) {
    // The first list puts the enchanted item before the plain one, so the expected "@2" proves
    // that the document's order decides. The key "A1_B" checks that digits and underscores pass
    // through the capitalising unchanged.
    auto c = must(parse_consumables(R"({"POTION_HEAL_T6":["T6_POTION_HEAL@2","T6_POTION_HEAL"],"FOOD_X":[],
        "lower":["T1_LOWER"],"A1_B":["T2_AB"]})"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->consumable_item("POTION_HEAL_T6"), "T6_POTION_HEAL@2");
    EXPECT_EQ(c->consumable_item("potion_heal_t6"), "T6_POTION_HEAL@2");
    EXPECT_EQ(c->consumable_item("Potion_Heal_T6"), "T6_POTION_HEAL@2");
    EXPECT_EQ(c->consumable_item("a1_b"), "T2_AB");
    EXPECT_EQ(c->consumable_item("FOOD_X"), std::nullopt);  // an empty list
    EXPECT_EQ(c->consumable_item("POTION_HEAL_T7"), std::nullopt);
    EXPECT_EQ(c->consumable_item(""), std::nullopt);
    // Only the asked id is capitalised, never the keys: a lower-case key cannot be found.
    EXPECT_EQ(c->consumable_item("lower"), std::nullopt);
    EXPECT_EQ(c->consumable_item("LOWER"), std::nullopt);
}

}  // namespace
}  // namespace tq::data
