// The embedded sample world: the relations between the four documents that the game-state engine relies
// on, places for every zone rule, and that the generator makes these very bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "embedded.hpp"
#include "names.hpp"
#include "native_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/data/consumables.hpp"
#include "tq/data/ids.hpp"
#include "tq/data/zones.hpp"
#include "world.hpp"

namespace tq::data {
namespace {

// Checks that the four embedded documents fit together and that the generator reproduces them. The
// first tests read them through the shared accessors and follow the references: consumables to
// spells and items, maps to zones, zones to cluster types. Others compare the id tables and item
// categories with the generator's own lists. The last two run the generator itself, once at sample
// size against the embedded bytes and once at full size against fixed counts.
std::string upper(std::string_view s) {
    std::string out(s);
    // toupper is undefined for negative values, which a plain char above 127 can be, hence the
    // step through unsigned char.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

TEST(SampleWorld, ConsumablesNameCatalogSpellsAndItems) {
    auto cat = catalog();
    auto cons = consumables();
    // The set holds views into the catalog's own strings; cat keeps them alive to the end of the
    // test.
    std::set<std::string_view> spell_ids;
    for (const auto& s : cat->spells()) {
        // The spell list may have null entries, which have no id to collect.
        if (s) spell_ids.insert(s->id);
    }
    std::set<std::string_view> listed;
    bool enchanted = false;
    // Without this an empty table would pass, as the loop below would never run.
    ASSERT_FALSE(cons->table().empty());
    for (const auto& [effect, items] : cons->table()) {
        EXPECT_TRUE(spell_ids.count(effect)) << effect;
        EXPECT_TRUE(effect.rfind("POTION_", 0) == 0 || effect.rfind("FOOD_", 0) == 0) << effect;
        ASSERT_FALSE(items.empty()) << effect;
        for (const auto& item : items) {
            EXPECT_TRUE(cat->item_index_by_name(item)) << effect << " names unknown item " << item;
            // insert reports false for an item already seen, so each item leads back to exactly
            // one effect.
            EXPECT_TRUE(listed.insert(item).second) << item << " stands under two keys";
            enchanted = enchanted || item.find('@') != std::string::npos;
        }
        // This also proves that the keys are in capitals: the asked id is capitalised before the
        // search, so a key with a lower-case letter would not be found.
        EXPECT_EQ(cons->consumable_item(effect), items.front());
    }
    EXPECT_TRUE(enchanted) << "no enchanted consumable";
}

TEST(SampleWorld, EveryMapHasItsZoneAndItsKindIsTheZonesClusterType) {
    auto cat = catalog();
    auto zones = zone_deaths();
    ASSERT_FALSE(cat->maps().empty());
    for (const auto& [id, map] : cat->maps()) {
        // Goes from the maps to the zones. A zone need not have a map, so the second loop goes
        // over the zones by themselves.
        auto type = zones->zone_cluster_type(id);
        ASSERT_TRUE(type) << id;
        // kind is optional, and a map without one fails here too.
        EXPECT_EQ(map.kind, *type) << id;
        const bool numbered = id.size() == 4 && std::all_of(id.begin(), id.end(), ::isdigit);
        // The length is tested first, which keeps the indexing and the step of four within the
        // string. "TNL-001" fits: three capitals, a dash and three digits.
        const bool lettered = id.size() == 7 && std::isupper(id[0]) && std::isupper(id[1]) &&
                              std::isupper(id[2]) && id[3] == '-' &&
                              std::all_of(id.begin() + 4, id.end(), ::isdigit);
        EXPECT_TRUE(numbered || lettered) << id;
    }
    for (const auto& [id, type] : zones->zones()) {
        EXPECT_TRUE(zones->cluster_types().count(type)) << id << " -> " << type;
        EXPECT_LE(id.size(), 38u) << id;
    }
}

TEST(SampleWorld, ZonesCoverEveryRuleTheEngineTests) {
    auto zones = zone_deaths();
    // One id at least for each test of the instanced-zone rule, and open country of every tier.
    auto any = [&](auto pred) {
        return std::any_of(zones->zones().begin(), zones->zones().end(),
                           [&](const auto& z) { return pred(upper(z.first)); });
    };
    auto contains = [](std::string_view word) {
        // The returned function keeps only a view of the word, not its text. The callers pass
        // string literals, which live as long as the program.
        return [word](const std::string& id) { return id.find(word) != std::string::npos; };
    };
    auto starts = [](std::string_view prefix) {
        return [prefix](const std::string& id) { return id.rfind(prefix, 0) == 0; };
    };
    for (const char* word : {"ISLAND", "HALL", "HIDEOUT", "HELLDEN", "BLACKBANK", "DUNGEON", "MIST",
                             "CORRUPTED", "EXPEDITION", "ARENA", "AUCTION2", "EXPRESS"}) {
        EXPECT_TRUE(any(contains(word))) << word;
    }
    for (const char* prefix : {"PSG-", "DNG-", "TNL-"})
        EXPECT_TRUE(any(starts(prefix))) << prefix;
    // "HELLDEN" contains "HELL", so a plain search for "HELL" could be met by a HELLDEN zone
    // alone. This one asks for an id with the first but not the second.
    EXPECT_TRUE(any([](const std::string& id) {
        return id.find("HELL") != std::string::npos && id.find("HELLDEN") == std::string::npos;
    }));
    // The underscores matter, because EXPEDITION and EXPRESS contain the same three letters.
    EXPECT_TRUE(any(contains("_EXP_")));  // EXP as a word of its own

    // Cluster types with the tier cut off: "OPENPVP_RED_T4" becomes "OPENPVP_RED". A type without
    // "_T", such as "CITY", stays whole, since substr takes everything when find reports npos.
    std::set<std::string> kinds;
    for (const auto& [id, type] : zones->zones())
        kinds.insert(type.substr(0, type.find("_T")));
    for (const char* kind : {"CITY", "SAFEAREA", "OPENPVP_YELLOW", "OPENPVP_RED", "OPENPVP_BLACK"}) {
        EXPECT_TRUE(kinds.count(kind)) << kind;
    }
    // Open country at every tier: the safe and yellow zones from tier 1, the red and black ones from 4.
    std::set<std::string> types;
    for (const auto& [id, type] : zones->zones())
        types.insert(type);
    for (int tier = 1; tier <= 8; ++tier) {
        const std::string t = "_T" + std::to_string(tier);
        EXPECT_TRUE(types.count("SAFEAREA" + t)) << t;
        EXPECT_TRUE(types.count("OPENPVP_YELLOW" + t)) << t;
        // Skips only the red and black checks, as the loop starts at tier 1 for the other two.
        if (tier < 4) continue;
        EXPECT_TRUE(types.count("OPENPVP_RED" + t)) << t;
        EXPECT_TRUE(types.count("OPENPVP_BLACK" + t)) << t;
    }

    const std::set<std::string> markers{
        "@ISLAND@",   "@ARENA@",       "@RANDOMDUNGEON@", "@CORRUPTEDDUNGEON@",
        "@HELLGATE@", "@HELLDUNGEON@", "@MISTS@",         "@MISTSDUNGEON@"};
    std::set<std::string> held;
    for (const auto& [marker, row] : zones->instances())
        held.insert(marker);
    // Comparing whole sets catches a marker too many as well as a missing one, so a new instance
    // row must be added here too.
    EXPECT_EQ(held, markers);
    // The row used for markers that are not listed.
    const InstanceRow& other = zones->other_instance();
    EXPECT_EQ(other.safe, DeathOutcome::none);
    EXPECT_EQ(other.lethal, DeathOutcome::inventory);
    EXPECT_FALSE(other.bank);
    EXPECT_EQ(zones->death_rule("@RANDOMDUNGEON@x", std::nullopt, false),
              (DeathRule{false, DeathOutcome::none}));
    EXPECT_EQ(zones->death_rule("@RANDOMDUNGEON@x", std::nullopt, true),
              (DeathRule{false, DeathOutcome::inventory}));
    EXPECT_EQ(zones->death_rule("@ISLAND@x", std::nullopt, true), (DeathRule{true, DeathOutcome::none}));
    EXPECT_FALSE(zones->instance_flag("@ISLAND@x"));
}

TEST(SampleWorld, ItemsAcrossTiersEnchantmentsAndCategories) {
    auto cat = catalog();
    const auto& items = cat->items();
    ASSERT_GT(items.size(), 300u);
    // Entry 0 is left without an item, and each entry after it must hold one; the loop therefore
    // starts at 1.
    EXPECT_FALSE(items[0]);
    std::set<int> tiers, enchants;
    std::set<std::string> categories;
    for (std::size_t i = 1; i < items.size(); ++i) {
        ASSERT_TRUE(items[i]) << i;
        const ItemInfo& item = *items[i];
        // Splits the id at the suffix: for an id ending in "@3" the text after the sign must equal
        // "3". A leading zero or an empty suffix would fail, because to_string writes neither.
        const auto at = item.id.find('@');
        // The enchantment is present exactly on the ids with the suffix, and equal to it.
        if (at == std::string::npos) {
            EXPECT_EQ(item.enchant, 0) << item.id;
        } else {
            EXPECT_EQ(item.id.substr(at + 1), std::to_string(item.enchant)) << item.id;
        }
        EXPECT_EQ(item.id, upper(item.id));
        // Tier is optional and items without one are passed over, so the 0 expected below has to
        // come from an item that states tier 0.
        if (item.tier) tiers.insert(*item.tier);
        enchants.insert(item.enchant);
        if (item.category) categories.insert(*item.category);
        // Every item reads by a name, the untiered tokens, skins, treasures and island deeds included.
        EXPECT_TRUE(item.names.find("EN-US")) << item.id;
        EXPECT_TRUE(item.names.find("FR-FR")) << item.id;
    }
    EXPECT_EQ(tiers, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(enchants, (std::set<int>{0, 1, 2, 3, 4}));
    // Compares the number of categories only; their names are not checked against the generator's
    // list.
    EXPECT_EQ(categories.size(), tq::sample_world::shop_categories.size());
    EXPECT_EQ(cat->meta().locales, (std::vector<std::string>{"EN-US", "FR-FR"}));
    // The null check comes first because the spell list may have empty entries.
    EXPECT_TRUE(std::any_of(cat->spells().begin(), cat->spells().end(),
                            [](const auto& s) { return s && s->id.rfind("ARENA_", 0) == 0; }));
    EXPECT_FALSE(cat->mobs().empty());
}

TEST(SampleWorld, IdsHoldEveryComparedNameAtItsCode) {
    auto table = ids();
    // These codes and names are fixed in the generator's own list, and the document must carry
    // each name at exactly that code.
    for (const auto& c : tq::sample_world::names::compared_events) {
        ASSERT_TRUE(table->event_name(c.code)) << c.code;
        EXPECT_EQ(*table->event_name(c.code), c.name);
    }
    for (const auto& c : tq::sample_world::names::compared_operations) {
        ASSERT_TRUE(table->operation_name(c.code)) << c.code;
        EXPECT_EQ(*table->operation_name(c.code), c.name);
    }
    // Both tables' names go into one set, so that an invented event cannot take a compared
    // operation's name, nor the other way round.
    std::set<std::string> compared;
    for (const auto& c : tq::sample_world::names::compared_events)
        compared.emplace(c.name);
    for (const auto& c : tq::sample_world::names::compared_operations)
        compared.emplace(c.name);
    // Names are letters only, 3 to 60 long, unique per table, and no invented one takes a compared name.
    for (const auto* t : {&table->events(), &table->operations()}) {
        // Started afresh for each table: this check alone would let the same name stand in both.
        std::set<std::string> seen;
        for (const auto& [code, name] : *t) {
            EXPECT_TRUE(seen.insert(*name).second) << *name;
            EXPECT_GE(name->size(), 3u);
            EXPECT_LE(name->size(), 60u);
            EXPECT_TRUE(std::all_of(name->begin(), name->end(), ::isalpha)) << *name;
        }
    }
    // The loops above have found each compared name at its code, so a surplus hit means a name is
    // used again elsewhere. With 10 compared names, an invented event bearing one of them would
    // make 11 hits.
    std::size_t compared_hits = 0;
    for (const auto* t : {&table->events(), &table->operations()}) {
        for (const auto& [code, name] : *t)
            compared_hits += compared.count(*name);
    }
    EXPECT_EQ(compared_hits, compared.size());
    EXPECT_EQ(table->events().size(), 711u);
    EXPECT_EQ(table->operations().size(), 556u);
    EXPECT_FALSE(table->event_name(0));
    // With 711 events and neither 0 nor 712 among them, the codes fit 1 to 711. The operations
    // start at 0, so their 556 entries end before code 556.
    EXPECT_FALSE(table->event_name(712));
    EXPECT_TRUE(table->operation_name(0));
    EXPECT_FALSE(table->operation_name(556));
}

TEST(SampleWorld, TheGeneratorMakesTheEmbeddedBytes) {
    using namespace tq::sample_world;
    // The size and the seed must be those the embedded documents were made with. A change to what
    // the generator writes fails below until the embedded documents match it again.
    const World world = build_world(sample_size(), 1);
    EXPECT_EQ(write_ids(world), embedded::ids_json());
    EXPECT_EQ(write_catalog(world), embedded::catalog_json());
    EXPECT_EQ(write_zone_deaths(world), embedded::zone_deaths_json());
    EXPECT_EQ(write_consumables(world), embedded::consumables_json());
    // Another seed gives another world.
    EXPECT_NE(write_catalog(build_world(sample_size(), 2)), embedded::catalog_json());
    // Writing styles: ids indented by one space with a final line feed, the catalog on one line with one,
    // the other two on one line without.
    EXPECT_EQ(embedded::ids_json().substr(0, 13), "{\n \"source\": ");
    EXPECT_EQ(embedded::ids_json().back(), '\n');
    // Exactly one line feed, and the next check finds it at the end, so there is none inside the
    // text.
    EXPECT_EQ(std::count(embedded::catalog_json().begin(), embedded::catalog_json().end(), '\n'), 1);
    EXPECT_EQ(embedded::catalog_json().back(), '\n');
    EXPECT_EQ(embedded::zone_deaths_json().find('\n'), std::string_view::npos);
    EXPECT_EQ(embedded::consumables_json().find('\n'), std::string_view::npos);
}

TEST(SampleWorld, FullSizeHasTheCountsOfTheGamesFiles) {
    using namespace tq::sample_world;
    // Only the counts and the rough size are checked here, not the content.
    const World world = build_world(full_size(), 1);
    EXPECT_EQ(world.items.size(), 12249u);
    EXPECT_EQ(world.spells.size(), 9336u);
    EXPECT_EQ(world.mobs.size(), 5479u);
    EXPECT_EQ(world.zones.size(), 1427u);
    EXPECT_EQ(world.cluster_types.size(), 135u);
    EXPECT_EQ(std::count_if(world.zones.begin(), world.zones.end(), [](const Zone& z) { return z.map_name; }),
              854);
    // A range rather than an exact size, so that names and values may change a little without
    // breaking the test.
    const std::size_t catalog_bytes = write_catalog(world).size();
    EXPECT_GT(catalog_bytes, 2'500'000u);
    EXPECT_LT(catalog_bytes, 3'700'000u);
}

}  // namespace
}  // namespace tq::data
