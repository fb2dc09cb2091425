// The store lists of a snapshot with every store at its bound: loot log, harvest log and totals, market
// quotes, mails, trades, crafts, chat, farm sites, loot rows. Reports the time per snapshot of these lists
// and their size in bytes; the output is checked once against the cuts (parsed as JSON) and its size
// every run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/game/rows/loot_rows.hpp"
#include "tq/game/store/chat_log.hpp"
#include "tq/game/store/crafts.hpp"
#include "tq/game/store/farm.hpp"
#include "tq/game/store/harvest_log.hpp"
#include "tq/game/store/item_stacks.hpp"
#include "tq/game/store/loot_log.hpp"
#include "tq/game/store/market_mails.hpp"
#include "tq/game/store/market_quotes.hpp"
#include "tq/game/store/trades.hpp"

namespace {

using namespace tq::game;

// The lambda fills the catalog on the first call, and the static then keeps it for the life of the
// process. That first call comes from the reference write in BM_StoreListsAtBounds, so building
// the catalog stays outside the timed loop.
const tq::data::Catalog& catalog() {
    static const tq::data::Catalog instance([] {
        tq::data::CatalogData d;
        // The blank entry takes position 0, so the item made for i lands at position i: T4_ITEM_7
        // is items[7]. The stores below name items both by number and by id, and without this
        // entry the two would be off by one.
        d.items.emplace_back();
        for (int i = 1; i < 2000; ++i) {
            tq::data::ItemInfo item;
            item.id = "T4_ITEM_" + std::to_string(i);
            item.names.entries.emplace_back("EN-US", "Item number " + std::to_string(i));
            item.tier = 4;
            d.items.push_back(std::move(item));
        }
        // Gives zone-0 to zone-99 a name; the records below use only zone-0 to zone-9, so each
        // zone they mention has an entry.
        for (int z = 0; z < 100; ++z)
            d.maps.emplace("zone-" + std::to_string(z), tq::data::MapInfo{"Zone " + std::to_string(z), {}});
        return d;
    }());
    return instance;
}

struct Stores {
    LootLog loot;
    HarvestLog harvest;
    MarketQuotes quotes;
    MarketMails mails;
    TradeStore trades;
    CraftStore crafts;
    ChatLog chat;
    FarmStore farm;
    ItemStackStore stacks;
    std::vector<LootBagRow> bags;

    // Puts more records into most stores than check_cuts expects in the output, so that the lists
    // are written at their full length. All times count up from the same fixed t, which makes the
    // content equal on every run.
    Stores() {
        std::uint64_t t = 1'700'000'000'000;
        for (int i = 0; i < 2000; ++i) {
            LootRecord r;
            r.at = t + static_cast<std::uint64_t>(i) * 6000;
            r.looter = "Looter" + std::to_string(i % 50);
            r.from = "Mob_" + std::to_string(i % 7);
            // Stays within 1 to 1999, the numbers the catalog fills: i = 1998 gives 1999 and i =
            // 1999 wraps to 1, so the blank item 0 never appears.
            r.item = 1 + i % 1999;
            r.quantity = 1 + i % 5;
            r.zone = "zone-1";
            loot.push_loot(r);
        }
        for (int i = 0; i < 5200; ++i) {
            HarvestRecord r;
            r.at = t + static_cast<std::uint64_t>(i);
            r.harvester = "Gatherer" + std::to_string(i % 2600);
            r.harvester_guild = "Guild";
            // The first 2600 records give item 1 and the rest item 2, so Gatherer0 harvests item 1
            // at i = 0 and item 2 at i = 2600. That makes 5200 different pairs of harvester and
            // item, more than the 5000 rows expected in harvestTotals.
            r.item = 1 + (i / 2600) % 2;
            r.quantity = 1 + i % 9;
            harvest.record_harvest(r);
        }
        for (int page = 0; page < 100; ++page) {
            MarketOrders orders{.at = t + static_cast<std::uint64_t>(page), .orders = {}};
            for (int i = 0; i < 50; ++i) {
                // Order ids run on across the pages, from 0 to 4999, while the items repeat after
                // 1999. Ids 0, 1999 and 3998 are all T4_ITEM_1, at prices 100, 149 and 148, so an
                // item can have several orders.
                orders.orders.push_back(
                    MarketOrderRow{.id = page * 50 + i,
                                   .item = "T4_ITEM_" + std::to_string(1 + (page * 50 + i) % 1999),
                                   .quality = 1,
                                   .enchant = 0,
                                   .unit_price = 100.0 + i,
                                   .amount = 5,
                                   .kind = "offer"});
            }
            quotes.update_market_quotes(orders, std::string("zone-1"));
        }
        MailInfos infos{.at = t, .mails = {}};
        for (int i = 0; i < 500; ++i) {
            infos.mails.push_back(MailRow{.id = i,
                                          .location = "zone-2",
                                          .kind = "MARKETPLACE_SELLORDER_FINISHED_SUMMARY",
                                          .expires_at = t});
        }
        // The list of mails goes in before the bodies, so each mail read below carries the id of a
        // mail the store has already been told about.
        mails.observe_mail_infos(infos);
        for (int i = 0; i < 500; ++i) {
            mails.observe_mail_read(MailRead{.at = t + static_cast<std::uint64_t>(i),
                                             .mail_id = i,
                                             .body = "5|T4_ITEM_" + std::to_string(1 + i) + "||1500000"});
            // Each trade has its own id, from fill:0 to fill:499, and names the same item as the
            // mail body of the same i. All 500 are expected back in marketTrades.
            trades.record_trade(TradeRecord{.id = "fill:" + std::to_string(i),
                                            .side = TradeSide::sold,
                                            .kind = TradeKind::sell_order,
                                            .order_id = std::to_string(i),
                                            .item_id = "T4_ITEM_" + std::to_string(1 + i),
                                            .quality = 1,
                                            .unit_price = 12.5,
                                            .previous_price = {},
                                            .quantity = 3,
                                            .location = "zone-2",
                                            .seen_at = t,
                                            .item = {}});
        }
        for (int i = 0; i < 100; ++i) {
            // A craft names what it made by object id, not by item. The equipment item with the
            // same object id is therefore shown to the store first, so that the craft recorded
            // next refers to a known object.
            crafts.see_equipment_item(
                EquipmentItem{.at = t, .object_id = i, .item = 1 + i, .quantity = 1, .quality = 2});
            CraftFinished c;
            c.at = t;
            c.made = {i};
            c.returned = {ItemCount{3, 1}};
            crafts.record_craft(c);
        }
        for (int i = 0; i < 100; ++i)
            chat.add_chat_line(Chat{.at = t + static_cast<std::uint64_t>(i),
                                    .channel = 1,
                                    .sender = "Sender",
                                    .text = "a chat line of ordinary length"});
        // Ten farm sites of 100 buildings and 100 plots each.
        for (int z = 0; z < 10; ++z) {
            const std::string zone = "zone-" + std::to_string(z);
            for (int b = 0; b < 100; ++b) {
                // Keeps ids unique across the sites, as b stays below 1000: building 7 of site 3
                // is 3007. The building and the plot of one pass share the id and the zone.
                const std::int64_t id = z * 1000 + b;
                farm.record_building(BuildingSeen{.at = t,
                                                  .id = id,
                                                  .guid = "g" + std::to_string(id),
                                                  .item = "T4_HERBGARDEN",
                                                  .position = Position{static_cast<double>(b), 1.5},
                                                  .land = {},
                                                  .names = {"Aria"}},
                                     zone, "Aria");
                farm.record_farmable(
                    FarmableSeen{
                        .at = t, .id = id, .planted_at = t, .food = FoodRow{1, t, 0.5}, .boosted_at = {}},
                    zone, "Aria");
            }
        }
        for (int i = 0; i < 500; ++i) {
            // The same object is seen 500 times with a quantity rising from 0 to 499, so each
            // sighting after the first is one unit above the one before.
            stacks.see_item_stack(ItemStack{.at = t, .object_id = 1, .item = 1, .quantity = i});
            bags.push_back(LootBagRow{Position{1, 2}, "Owner", t + static_cast<std::uint64_t>(i)});
        }
    }

    // Writes one JSON object into a new string, so each timed call also pays for growing the text.
    // Every key must be followed by exactly one value, and the key names must match those in
    // check_cuts.
    std::string write() const {
        const auto& c = catalog();
        std::string out;
        tq::core::JsonWriter w(out);
        w.begin_object().key("loot");
        // The loot rows draw on two sources, the 500 bags and the gains of the item stacks, and
        // check_cuts expects 50 rows from both together.
        write_loot_rows(w, bags, stacks.item_gains(), c, "EN-US");
        w.key("market");
        quotes.write_quotes(w, c, "EN-US");
        w.key("chat");
        chat.write_lines(w);
        w.key("lootLog");
        loot.write_log(w, c, "EN-US", {});
        w.key("harvestLog");
        harvest.write_log(w, c, "EN-US");
        w.key("harvestTotals");
        harvest.write_totals(w, c, "EN-US");
        w.key("marketMails");
        mails.write_mails(w, c, "EN-US");
        w.key("marketTrades");
        trades.write_trades(w, c, "EN-US");
        w.key("farmSites");
        write_farm_sites(w, farm, c);
        w.key("crafts");
        crafts.write_crafts(w, c);
        w.end_object();
        return out;
    }
};

// Malformed JSON or a missing key makes the parser or at() throw; a wrong row count prints the key
// and aborts. The sizes are those of the written lists, not of the stores: 2000 loot records give
// 500 rows in lootLog, and farmSites counts the 10 sites rather than their buildings.
void check_cuts(const std::string& json) {
    const auto doc = nlohmann::json::parse(json);
    const std::pair<const char*, std::size_t> cuts[] = {
        {"loot", 50},        {"market", 100},         {"chat", 30},         {"lootLog", 500},
        {"harvestLog", 200}, {"harvestTotals", 5000}, {"marketMails", 200}, {"marketTrades", 500},
        {"farmSites", 10},   {"crafts", 100}};
    for (const auto& [key, size] : cuts) {
        if (doc.at(key).size() != size) {
            std::fprintf(stderr, "%s has %zu rows, expected %zu\n", key, doc.at(key).size(), size);
            std::abort();
        }
    }
}

void BM_StoreListsAtBounds(benchmark::State& state) {
    // Filled once and const, so every iteration writes the same content and the filling is not
    // timed.
    const Stores stores;
    const std::string reference = stores.write();
    check_cuts(reference);
    for (auto _ : state) {
        const std::string json = stores.write();
        // Comparing only the length keeps the check cheap inside the timed loop; the full parse
        // was done once on the reference.
        if (json.size() != reference.size()) std::abort();
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["bytes"] = static_cast<double>(reference.size());
    // The total over all iterations, from which the library derives bytes per second; the counter
    // above is the size of one snapshot.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reference.size()));
}
BENCHMARK(BM_StoreListsAtBounds)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
