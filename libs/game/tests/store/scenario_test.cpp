// Stores driven through the message path: named messages are classified into events as the engine
// does, and the events go to the stores the way the dispatcher hands them on.

#include <gtest/gtest.h>

#include "../message_fixture.hpp"
#include "store_fixture.hpp"
#include "tq/game/classifier.hpp"
#include "tq/game/store/harvest_log.hpp"
#include "tq/game/store/item_stacks.hpp"
#include "tq/game/store/loot_log.hpp"
#include "tq/game/store/loot_store.hpp"
#include "tq/game/store/market_mails.hpp"
#include "tq/game/store/market_quotes.hpp"
#include "tq/game/store/market_requests.hpp"
#include "tq/game/store/trades.hpp"

namespace tq::game {
namespace {

using namespace testing_fixture;
using photon::MessageKind;

// Builds one order as the JSON text carried in a market page. The price is written multiplied by
// 10000, so 100 silver becomes 1000000; item, quality and enchantment are fixed, so orders from
// here differ just in id, price, amount and kind.
std::string order_text(int id, double silver, int amount, const char* kind = "offer") {
    return R"({"Id":)" + std::to_string(id) + R"(,"ReferenceId":"r-)" + std::to_string(id) +
           R"(","ItemTypeId":"T4_BAG","QualityLevel":1,"EnchantmentLevel":0,"UnitPriceSilver":)" +
           std::to_string(static_cast<long long>(silver * 10000)) + R"(,"Amount":)" + std::to_string(amount) +
           R"(,"AuctionType":")" + kind + R"("})";
}

// The market part of the state: what the dispatcher and `apply_message` feed for market messages.
struct Market {
    MarketRequestTracker tracker;
    MarketQuotes quotes;
    TradeStore trades;
    MarketMails mails;
    std::optional<std::string> zone = "0001";

    // The tracker gets the raw message first, because classify_message may yield no event and the
    // early return would then keep the message from it. An event goes down one branch by its type,
    // and whatever is neither a page nor a mail reaches the trade store.
    std::optional<GameEvent> apply(const NamedMessage& m) {
        tracker.track_market_request(m);
        auto event = classify_message(m);
        if (!event) return event;
        if (auto* page = std::get_if<MarketOrders>(&*event)) {
            // The orders are kept because a later buy request names just an order id and an
            // amount; the price has to come from here.
            trades.remember_market_orders(page->orders);
            quotes.update_market_quotes(*page, zone);
        } else if (auto* infos = std::get_if<MailInfos>(&*event)) {
            mails.observe_mail_infos(*infos);
        } else if (auto* read = std::get_if<MailRead>(&*event)) {
            mails.observe_mail_read(*read);
        } else {
            trades.observe_trade_event(*event, zone);
        }
        return event;
    }
};

TEST(MarketScenario, PageBecomesQuotesAndAnInstantBuy) {
    Market market;
    market.apply(message(MessageKind::Request, "AuctionGetOffers", {}, {}, 1000));
    auto page = market.apply(message(
        MessageKind::Response, "AuctionGetOffers",
        {{0, arr({str(order_text(11, 120, 5)), str(order_text(12, 100, 7)), str(order_text(13, 100, 9))})}},
        {}, 1200));
    ASSERT_TRUE(page && std::holds_alternative<MarketOrders>(*page));
    EXPECT_EQ(market.tracker.views()[0].state, MarketEncryption::clear);
    const auto& quote = market.quotes.quotes().at(QuoteKey{"T4_BAG", 1, 0, "offer", "0001"});
    EXPECT_EQ(quote.best_price, 100);
    // Orders 12 and 13 share the best price of 100; the quote holds the 7 of the first, not the 9
    // or the sum of 16.
    EXPECT_EQ(quote.amount, 7);

    // Parameter 2 is the order id and parameter 1 the amount. The trade's id is built from this
    // request's time, 2000, and not from the answer's 2300.
    market.apply(message(MessageKind::Request, "AuctionBuyOffer", {{2, i64(12)}, {1, i32(2)}}, {}, 2000));
    market.apply(message(MessageKind::Response, "AuctionBuyOffer", {{0, flag(true)}}, 0, 2300));
    ASSERT_EQ(market.trades.trades().size(), 1u);
    const TradeRecord& trade = market.trades.trades().front();
    EXPECT_EQ(trade.id, "buy:12:2000");
    EXPECT_EQ(trade.unit_price, 100);
    EXPECT_EQ(trade.quantity, 2);
    EXPECT_EQ(trade.location, "0001");
}

TEST(MarketScenario, EncryptedAnswerIsChargedToItsRequest) {
    Market market;
    market.apply(message(MessageKind::Request, "AuctionGetItemAverageStats", {}, {}, 1000));
    market.apply(message(MessageKind::Request, "GoldMarketGetAverageInfo", {}, {}, 4500));
    // The decoder reports one encrypted answer in a datagram at 5000: the first request is too old.
    market.tracker.mark_encrypted_answer(5000);
    // At 5000 the first request is 4000 ms old and is passed over, so its view stays at none; the
    // second is 500 ms old and takes the charge.
    EXPECT_EQ(market.tracker.views()[2].state, MarketEncryption::none);
    EXPECT_EQ(market.tracker.views()[5].state, MarketEncryption::encrypted);
    EXPECT_EQ(market.tracker.views()[5].at, 5000u);
    EXPECT_TRUE(market.tracker.pending().empty());
}

TEST(MarketScenario, SaleMailIsParsed) {
    Market market;
    market.apply(
        message(MessageKind::Response, "ReadMail", {{0, i32(5)}, {1, str("5|T4_BAG||1500000")}}, {}, 3000));
    EXPECT_TRUE(market.mails.mails().empty());  // the body waits for the list
    // The arrays run in parallel, one element per mail: id, location, type and time. Id 5 ties
    // this entry to the body that arrived before.
    market.apply(message(MessageKind::Response, "GetMailInfos",
                         {{3, arr({i64(5)})},
                          {7, arr({str("0001")})},
                          {11, arr({str("MARKETPLACE_SELLORDER_FINISHED_SUMMARY")})},
                          {12, arr({i64(638396640000000000)})}},
                         {}, 4000));
    ASSERT_EQ(market.mails.mails().size(), 1u);
    const MailRecord& mail = market.mails.mails().front();
    EXPECT_EQ(mail.kind, MarketMailKind::sold);
    // The body gives 5 pieces and 1500000, which is 150 silver after dividing by 10000; 5 * 150 =
    // 750.
    EXPECT_EQ(mail.total, 750);
    // The time is that of the body at 3000, not of the list at 4000.
    EXPECT_EQ(mail.received_at, 3000u);
    EXPECT_EQ(mail.location, "0001");
    // The list counts ticks of 100 ns from year 1: 638396640000000000 / 10000 = 63839664000000 ms,
    // and taking off the 62135596800000 ms up to the Unix epoch leaves 1704067200000.
    EXPECT_EQ(mail.expires_at, 1704067200000u);
}

// Loot taken by the own character from a bag and from a chest, each also reported by the game as a
// grab: the own takes are logged once each, the reports of the same pick-ups are dropped.
TEST(LootScenario, BagAndChestAreCreditedOnce) {
    LootStore containers;
    LootLog log;
    const std::string me = "Aria";
    auto own_take = [&](const PutRecord& put, std::uint64_t at) {
        LootRecord r;
        r.at = at;
        r.looter = me;
        r.from = put.from;
        r.item = put.item;
        r.quantity = static_cast<double>(put.quantity);
        r.from_own_container = true;
        r.zone = "0001";
        return log.push_loot(r);
    };
    // Stands for the game's own report. It leaves from_own_container at its default, which is how
    // the last checks tell the two kinds of record apart.
    auto grab = [&](std::string from, std::int64_t item, double quantity, std::uint64_t at) {
        LootGrabbed e{.at = at, .looter = me, .from = std::move(from), .item = item, .quantity = quantity};
        LootRecord r;
        r.at = e.at;
        r.looter = e.looter;
        r.from = e.from;
        r.item = e.item;
        r.quantity = e.quantity;
        r.silver = e.silver;
        return log.push_loot(r);
    };

    containers.see_loot_bag(LootBag{.at = 0, .id = 1, .owner = "Bren", .position = Position{3, 4}});
    containers.see_loot_chest(LootChest{.at = 0, .id = 2, .name = "Chest"});
    containers.note_loot_object(101, 12, 5);
    containers.note_loot_object(201, 13, 1);
    containers.open_container(ContainerOpened{.at = 100, .object_id = 1, .guid = "bag", .items = {101}});
    auto put = containers.put_item(ItemPut{.at = 200, .item = 101, .guid = "inventory"});
    ASSERT_TRUE(put);
    EXPECT_TRUE(own_take(*put, 200));
    EXPECT_FALSE(grab("Bren", 12, 5, 2200));  // the game's report of the same pick-up

    containers.open_container(ContainerOpened{.at = 3000, .object_id = 2, .guid = "chest", .items = {201}});
    // This is just a request; the take is reported once the next content of the chest no longer
    // lists object 201.
    containers.take_all(
        TakeAllRequested{.at = 3100, .from = "chest", .to = "inventory", .items = {201}, .quantities = {1}});
    auto taken = containers.fill_container(ContainerContent{.at = 3200, .guid = "chest", .items = {}});
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(grab("Chest", 13, 1, 3150));  // the report came first this time
    EXPECT_FALSE(own_take(taken[0], 3200));

    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[0].from, "Bren");
    EXPECT_TRUE(log.entries()[0].from_own_container);
    EXPECT_EQ(log.entries()[1].from, "Chest");
    // The log keeps whichever record came first, so this entry has the report's unset flag; the
    // later own take does not upgrade it.
    EXPECT_FALSE(log.entries()[1].from_own_container);
}

// Own harvests claim their stack growth; another player's harvest is logged and totalled only.
TEST(HarvestScenario, OwnAndOthersWithTotals) {
    ItemStackStore stacks;
    HarvestLog log;
    // The stack store hears of own harvests alone, before any growth is shown to it, while the log
    // records both kinds.
    auto harvested = [&](const Harvested& e, bool own, std::string who) {
        if (own) stacks.note_own_harvest(e.at, e.item);
        HarvestRecord r;
        r.at = e.at;
        r.harvester = std::move(who);
        r.own = own;
        r.item = e.item;
        r.quantity = e.quantity;
        log.record_harvest(r);
    };
    // The first sighting sets a baseline of 10, so the 12 seen at 1100 reads as a growth of 2.
    stacks.see_item_stack(ItemStack{.at = 0, .object_id = 1, .item = 3, .quantity = 10});
    harvested(Harvested{.at = 1000, .harvester = 42, .item = 3, .node = 7, .quantity = 2}, true, "Aria");
    stacks.see_item_stack(ItemStack{.at = 1100, .object_id = 1, .item = 3, .quantity = 12});
    harvested(Harvested{.at = 1500, .harvester = 77, .item = 3, .node = 8, .quantity = 4}, false, "#77");
    harvested(Harvested{.at = 5000, .harvester = 42, .item = 3, .node = 7, .quantity = 3}, true, "Aria");

    // Both own harvests count as actions, but the quantity follows the stack, and no growth was
    // seen after the one at 5000.
    EXPECT_EQ(stacks.harvest_by_item().at(3).actions, 2u);
    EXPECT_EQ(stacks.harvest_by_item().at(3).quantity, 2);  // the growth of 2 right after the harvest
    // The log adds up the quantities of the events, 2 + 3 = 5, whatever the stacks did.
    EXPECT_EQ(log.totals().at({"Aria", 3}).quantity, 5);
    EXPECT_EQ(log.totals().at({"Aria", 3}).actions, 2u);
    EXPECT_TRUE(log.totals().at({"Aria", 3}).own);
    EXPECT_EQ(log.totals().at({"#77", 3}).quantity, 4);
    EXPECT_FALSE(log.totals().at({"#77", 3}).own);
    EXPECT_EQ(log.entries().back().seq, 3u);
}

}  // namespace
}  // namespace tq::game
