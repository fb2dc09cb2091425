// The activity line of every kind, against a small catalog, with the fallbacks of each look-up.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tq/game/activity_line.hpp"

namespace tq::game {
namespace {

// Checks format_activity_line, which turns a GameEvent into one line of English text, against a
// catalog built in memory. The table test pairs an event of each kind with its exact text and
// fails if a kind has no row. The later tests take the look-ups, negative zero and non-finite
// numbers one by one. All of them go through line(), which passes the shared catalog() and a
// locale, so an edit to the catalog's entries shifts the expected texts in several tests.
const std::string times = "\xc3\x97";
// A \x escape takes in every hex digit after it, so the bytes of times written straight before a 5
// would be read as \x975. Joining separate strings with + keeps the escape and the digit apart.
const std::string arrow = "\xe2\x86\x92";
const std::string ellipsis = "\xe2\x80\xa6";

// The names are pairs of locale key and text, moved into the entry. An empty list makes the
// look-up fall back to the id, as with T5_PLAIN.
data::ItemInfo item(const std::string& id, std::vector<std::pair<std::string, std::string>> names) {
    data::ItemInfo info;
    info.id = id;
    info.names.entries = std::move(names);
    return info;
}

// Items 1 to 3 (entry 0 and 4 are empty), spell 0 (entry 1 empty), two mobs behind an offset of 1, one map.
const data::Catalog& catalog() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and the tests share one read-only instance.
    static const data::Catalog instance([] {
        data::CatalogData d;
        // The entry of a mob is its type_id plus this offset: 0 gives entry 1, BEAR, and -1 gives
        // entry 0, WOLF.
        d.meta.mob_index_offset = 1;
        // Positions are the item ids, so inserting an entry shifts the ones after it. The empty
        // slots 0 and 4 test an index that is in range but holds nothing.
        d.items = {std::nullopt, item("T4_BAG", {{"EN-US", "Bag"}, {"FR-FR", "Sac"}}), item("T5_PLAIN", {}),
                   item("T6_FR", {{"FR-FR", "Seulement"}}), std::nullopt};
        d.spells = {data::SpellInfo{"FIREBALL", std::nullopt}, std::nullopt};
        d.mobs = {data::MobInfo{"WOLF", std::nullopt, std::nullopt},
                  data::MobInfo{"BEAR", std::nullopt, std::nullopt}};
        // Zone "0002" has no entry, so the table test sees its id text instead of a name.
        d.maps = {{"0001", data::MapInfo{"Forest", std::string("OPENPVP")}}};
        return d;
    }());
    return instance;
}

std::string line(const GameEvent& event, std::string_view locale = "EN-US") {
    return format_activity_line(event, catalog(), locale);
}

TEST(ActivityLine, EveryKind) {
    struct Case {
        // Designated initialisers leave the unnamed fields at their defaults, which is how a row
        // shows an absent value: a KnockedDown with no victim name gives "?", and one with no
        // knocker drops the "by" part.
        GameEvent event;
        // Fractions are rounded, not cut: -7.6 HP gives -8, 125.6 silver gives 126, fame of 2.26
        // gives 2.3 and standing of 0.154 gives 0.15.
        std::string expected;
    };
    // Several kinds have more than one row because their text branches. Died compares killer and
    // victim exactly: the killer "Ann" of "Ann" gives "Ann died", while "ann" counts as someone
    // else. LootGrabbed writes silver as a plain amount and an item with its name and count, or
    // "an item" when the id is missing. An empty LootBag owner gives "dropped". MarketOrders names
    // the first order's item, or "?" for an empty page. MailInfos, FinishedAuctions and
    // IslandsListed show the size of their list, entries with default values included.
    const std::vector<Case> cases = {
        {Joined{.at = 1, .player_id = 1, .name = "Ann", .zone = "0001"}, "Ann entered Forest"},
        {ClusterMapAsked{.at = 1, .zone = "0002"}, "Map of 0002 asked"},
        {ZoneChangeStarted{.at = 1}, "Zone change started"},
        {PlayerSeen{.at = 1, .id = 1, .name = "Ann", .guild = "G"}, "Ann [G] in sight"},
        {PlayerSeen{.at = 1, .id = 1, .name = "Ann"}, "Ann in sight"},
        {EquipmentChanged{.at = 1, .id = -3}, "#-3 changed equipment"},
        {MobSeen{.at = 1, .id = 1, .type_id = 0}, "BEAR spawned"},
        {MobSeen{.at = 1, .id = 1, .type_id = -1}, "WOLF spawned"},
        {Left{.at = 1, .id = 5}, "#5 left"},
        {Respawned{.at = 1, .id = 5}, "#5 respawned"},
        {HealthChanged{.at = 1, .target = 2, .source = 3, .delta = 12.4}, "#3 " + arrow + " #2: +12 HP"},
        {HealthChanged{.at = 1, .target = 2, .delta = -7.6}, "? " + arrow + " #2: -8 HP"},
        {HealthChanged{.at = 1, .target = 2, .delta = 0}, "? " + arrow + " #2: +0 HP"},
        {HealthChanges{.at = 1, .target = 2, .changes = {{}, {}}}, "#2: 2 health changes"},
        {Cast{.at = 1, .caster = 4, .spell = 0}, "#4 casts FIREBALL"},
        {KnockedDown{.at = 1, .victim_id = 1, .victim = "Ann", .knocker = "Bob"},
         "Ann was knocked down by Bob"},
        {KnockedDown{.at = 1, .victim_id = 1}, "? was knocked down"},
        {PlayerKilled{.at = 1, .killer_id = 7, .victim_id = 8, .fame = 12.6}, "#7 killed ? (13 fame)"},
        {PlayerKilled{.at = 1, .killer_id = 7, .victim_id = 8, .victim = "Bob", .fame = 0},
         "#7 killed Bob (0 fame)"},
        {Died{.at = 1, .victim_id = 1, .victim = "Ann", .killer = "Bob"}, "Ann was killed by Bob"},
        {Died{.at = 1, .victim_id = 1, .victim = "Ann", .killer = "Ann"}, "Ann died"},
        {Died{.at = 1, .victim_id = 1, .victim = "Ann", .killer = "ann"}, "Ann was killed by ann"},
        {Died{.at = 1, .victim_id = 1, .victim = "Ann"}, "Ann died"},
        {Harvested{.at = 1, .harvester = 1, .item = 1, .quantity = 2}, "Harvested Bag"},
        {CraftFinished{.at = 1, .crafter = 1, .items = 3}, "Crafted 3 item(s)"},
        {ItemStack{.at = 1, .object_id = 1, .item = 2, .quantity = 5},
         "T5_PLAIN " + times + "5 in inventory"},
        {EquipmentItem{.at = 1, .object_id = 1, .item = 3, .quantity = 1}, "T6_FR seen"},
        {FameGained{.at = 1, .player = 1, .gained = 2.26}, "Fame +2.3"},
        {FameCreditsGained{.at = 1, .gained = 1.06}, "Fame credits +1.1"},
        {SilverTaken{.at = 1, .player = 1, .amount = 125.6}, "Silver +126"},
        {MightAndFavor{.at = 1, .might = 2, .favor = 0.34}, "Might +2.0, Favor +0.3"},
        {StandingGained{.at = 1, .faction = 3, .gained = 0.154}, "+0.15 standing (faction 3)"},
        {DuelStarted{.at = 1, .a = 1, .b = 2}, "Duel #1 vs #2"},
        {DuelEnded{.at = 1, .id = 1}, "Duel of #1 ended"},
        {HarvestRequested{.at = 1, .id = 9}, "Harvest of #9 asked"},
        {HarvestAnswered{.at = 1, .success = true}, "Harvest done"},
        {HarvestAnswered{.at = 1, .success = false}, "Harvest refused"},
        {IslandEntered{.at = 1, .zone = "0001", .level = 3}, "Island 0001 of level 3 entered"},
        {InfamyGained{.at = 1, .player = 1, .gained = 1500}, "Infamy +1500"},
        {LootBag{.at = 1, .id = 1, .owner = "Ann"}, "Loot bag of Ann"},
        {LootBag{.at = 1, .id = 1, .owner = ""}, "Loot bag dropped"},
        {LootChest{.at = 1, .id = 1, .name = "CHEST"}, "Loot chest CHEST"},
        {ContainerOpened{.at = 1, .object_id = 4, .guid = "ab"}, "Container #4 opened"},
        {ContainerClosed{.at = 1, .guid = "ab"}, "Container closed"},
        {ItemPut{.at = 1, .item = 1, .guid = "ab"}, "Item #1 moved"},
        {ContainerContent{.at = 1, .guid = "ab", .items = {1, 0, 2}}, "Container of 3 slot(s)"},
        {TakeAllRequested{.at = 1, .from = "a", .to = "b", .items = {1, 2}}, "Take all: 2 item(s)"},
        {LootGrabbed{.at = 1, .looter = "Ann", .quantity = 25.4, .silver = true}, "Ann looted 25 silver"},
        {LootGrabbed{.at = 1, .looter = "Ann", .item = 1, .quantity = 3}, "Ann looted Bag " + times + "3"},
        {LootGrabbed{.at = 1, .looter = "Ann", .quantity = 2}, "Ann looted an item " + times + "2"},
        {PartyJoined{.at = 1, .members = {{"a", "A"}}}, "Joined a party of 1"},
        {PartyPlayerJoined{.at = 1, .member = {"a", "Bob"}}, "Bob joined the party"},
        {PartyPlayerLeft{.at = 1, .guid = "a"}, "A player left the party"},
        {PartyDisbanded{.at = 1}, "Party disbanded"},
        {Chat{.at = 1, .sender = "Ann", .text = "hi"}, "Ann: hi"},
        {MarketOrders{.at = 1, .orders = {{1, "T4_BAG", 1, 0, 1, 1, "offer"}, {}}},
         "Market page: 2 order(s), T4_BAG" + ellipsis},
        {MarketOrders{.at = 1}, "Market page: 0 order(s), ?" + ellipsis},
        {MailInfos{.at = 1, .mails = {{}, {}}}, "2 mail(s) listed"},
        {MailRead{.at = 1, .mail_id = 6}, "Mail #6 opened"},
        {FinishedAuctions{.at = 1, .auctions = {{}}}, "1 finished order(s) listed"},
        {BuyOfferRequested{.at = 1, .offer_id = 8, .quantity = 2}, "Buy 2 from offer #8"},
        {BuyOfferAnswered{.at = 1, .success = true}, "Buy done"},
        {BuyOfferAnswered{.at = 1, .success = false}, "Buy refused"},
        {BuyOrderRequested{.at = 1, .item = 1, .quantity = 4, .quality = 1, .unit_price = 2.4},
         "Buy order: Bag " + times + "4 at 2"},
        {BuyOrderAnswered{.at = 1, .success = true}, "Buy order placed"},
        {BuyOrderAnswered{.at = 1, .success = false}, "Buy order refused"},
        {SellOrderRequested{.at = 1, .quantity = 2, .unit_price = 150}, "Sell order: " + times + "2 at 150"},
        {SellOrderAnswered{.at = 1, .success = true}, "Sell order placed"},
        {SellOrderAnswered{.at = 1, .success = false}, "Sell order refused"},
        {SellToOrderRequested{.at = 1, .order_id = 4, .quantity = 2}, "Sell 2 to order #4"},
        {SellToOrderAnswered{.at = 1, .success = true}, "Sell done"},
        {SellToOrderAnswered{.at = 1, .success = false}, "Sell refused"},
        {OwnOrders{.at = 1, .orders = {}}, "0 open order(s) listed"},
        {OrderModifyRequested{.at = 1, .order_id = 8, .unit_price = 5.6, .quantity = 3},
         "Order #8 changed to 6"},
        {OrderModifyAnswered{.at = 1, .success = true}, "Order changed"},
        {OrderModifyAnswered{.at = 1, .success = false}, "Order change refused"},
        {OrderAbortRequested{.at = 1, .order_id = 77}, "Cancel order #77"},
        {OrderAbortAnswered{.at = 1, .success = true}, "Order cancelled"},
        {OrderAbortAnswered{.at = 1, .success = false}, "Order cancel refused"},
        {BuildingSeen{.at = 1, .id = 3, .guid = "ab", .item = "T4_BAG"}, "Building #3 (T4_BAG) in sight"},
        {IslandsListed{.at = 1, .islands = {{}, {}, {}}}, "3 islands listed"},
        {SpecBoard{.at = 1, .levels = {1, 2}, .completed = {3}}, "Destiny Board: 2 nodes, 1 completed"},
        {JournalState{.at = 1, .player = "P", .completed = {"a", "b"}, .progress = {{"c", 1}}},
         "Tolvane Journal: 2 completed, 1 under way"},
        {JournalCompleted{.at = 1, .entry = "E.1"}, "Journal entry completed: E.1"},
        {JournalTracked{.at = 1, .progress = {{"c", 1}, {"d", 2}}}, "Journal: 2 tracked entries"},
        {JournalClaimable{.at = 1, .count = 4}, "Journal: 4 rewards to claim"},
        {JournalFull{.at = 1, .player = 9, .item = 1}, "Journal full (item 1) for #9"},
        {Festivities{.at = 1, .events = {{1, "C", "SPRING", 0, 1}, {2, "", "HARVEST", 0, 1}}},
         "Festivities: SPRING, HARVEST"},
        {Festivities{.at = 1}, "Festivities: "},
        {FarmableSeen{.at = 1, .id = 5, .planted_at = 1704067200000}, "Farmable #5 planted at 1704067200000"},
    };
    // One flag per event kind, indexed like the alternatives of GameEvent. A kind added without a
    // row leaves its flag false and fails the last loop, even when all texts match.
    std::vector<bool> seen(game_event_kind_count, false);
    for (const auto& c : cases) {
        EXPECT_EQ(line(c.event), c.expected);
        seen[c.event.index()] = true;
    }
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i]) << "no line tested for kind " << i;
}

TEST(ActivityLine, LookUpFallbacks) {
    // Items: the locale's name, else "EN-US", else the id; no entry gives the index.
    EXPECT_EQ(line(Harvested{.at = 1, .item = 1}, "FR-FR"), "Harvested Sac");
    // Item 1 has no DE-DE name, so the English one is taken before the id is tried.
    EXPECT_EQ(line(Harvested{.at = 1, .item = 1}, "DE-DE"), "Harvested Bag");
    // There is no English name either: the French one is not borrowed, and the id T6_FR appears.
    EXPECT_EQ(line(Harvested{.at = 1, .item = 3}, "EN-US"), "Harvested T6_FR");
    EXPECT_EQ(line(Harvested{.at = 1, .item = 3}, "FR-FR"), "Harvested Seulement");
    EXPECT_EQ(line(Harvested{.at = 1, .item = 3}, "fr-fr"), "Harvested T6_FR");  // keys match exactly
    // Four ways to miss an entry: 0 and 4 are empty slots, 5 is one past the end of the five
    // entries, and -1 must not be turned into a large unsigned index.
    EXPECT_EQ(line(Harvested{.at = 1, .item = 0}), "Harvested item #0");
    EXPECT_EQ(line(Harvested{.at = 1, .item = 4}), "Harvested item #4");
    EXPECT_EQ(line(Harvested{.at = 1, .item = 5}), "Harvested item #5");
    EXPECT_EQ(line(Harvested{.at = 1, .item = -1}), "Harvested item #-1");
    // Mobs: the sum with the offset must not overflow and must land on an entry; the fallback shows the id.
    EXPECT_EQ(line(MobSeen{.at = 1, .type_id = INT64_MAX}), "mob #9223372036854775807 spawned");
    // -2 plus the offset 1 is -1, before the first mob.
    EXPECT_EQ(line(MobSeen{.at = 1, .type_id = -2}), "mob #-2 spawned");
    // 1 plus the offset 1 is 2, one past the last of the two mobs.
    EXPECT_EQ(line(MobSeen{.at = 1, .type_id = 1}), "mob #1 spawned");
    // Spells.
    EXPECT_EQ(line(Cast{.at = 1, .caster = 4, .spell = -1}), "#4 casts spell #-1");
    EXPECT_EQ(line(Cast{.at = 1, .caster = 4, .spell = 1}), "#4 casts spell #1");
    EXPECT_EQ(line(Cast{.at = 1, .caster = 4, .spell = 2}), "#4 casts spell #2");
    // Zones: an unknown zone shows its id text; islands never look up.
    EXPECT_EQ(line(Joined{.at = 1, .name = "Ann", .zone = ""}), "Ann entered ");
    // The map look-up does apply here, in contrast to the island on the next line, which keeps
    // "0001" although the catalog knows that zone.
    EXPECT_EQ(line(ClusterMapAsked{.at = 1, .zone = "0001"}), "Map of Forest asked");
    EXPECT_EQ(line(IslandEntered{.at = 1, .zone = "0001", .level = 1}), "Island 0001 of level 1 entered");
}

// A zero sent as -0.0 is still zero: "+" in the signed form, no minus in the others.
TEST(ActivityLine, NegativeZeroIsWrittenAsZero) {
    // -0.0 compares equal to 0, so a sign chosen by comparison is "+", but a number formatter such
    // as printf still writes the minus of -0.0; the text must not show it.
    EXPECT_EQ(line(HealthChanged{.at = 1, .target = 2, .delta = -0.0}), "? " + arrow + " #2: +0 HP");
    EXPECT_EQ(line(SilverTaken{.at = 1, .player = 1, .amount = -0.0}), "Silver +0");
    EXPECT_EQ(line(StandingGained{.at = 1, .faction = 3, .gained = -0.0}), "+0.00 standing (faction 3)");
    EXPECT_EQ(line(LootGrabbed{.at = 1, .looter = "Ann", .quantity = -0.0}),
              "Ann looted an item " + times + "0");
}

TEST(ActivityLine, NonFiniteNumbersDoNotFail) {
    // No exact wording is demanded, just that a text comes back. Turning NaN or an infinity into
    // an integer is undefined in C++, so a rounding step changed to a plain cast would have no
    // defined result here.
    EXPECT_FALSE(line(SilverTaken{.at = 1, .amount = NAN}).empty());
    EXPECT_FALSE(line(HealthChanged{.at = 1, .delta = -INFINITY}).empty());
}

}  // namespace
}  // namespace tq::game
