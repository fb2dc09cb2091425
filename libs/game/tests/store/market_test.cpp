/*
 * Tests the market stores: best prices taken from order pages, the player's own trades, and sale
 * reports read from mails. TradeStore puts a trade together from several events: a request is held
 * until its answer arrives, and what the answer lacks comes from order lists seen before.
 * MarketMails likewise joins two messages, the mail list with the kind and location and the mail
 * body with the numbers, in either order. The stores are bounded, so the tests also fix which
 * entry goes when one is full. Output is compared as exact JSON.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "store_fixture.hpp"
#include "tq/game/store/market_mails.hpp"
#include "tq/game/store/market_quotes.hpp"
#include "tq/game/store/trades.hpp"

namespace tq::game {
namespace {

using testing::json_of;
using testing::store_catalog;

// Quality is not set and stays at its default, which is why the quote keys and JSON rows below
// show 0 for it.
MarketOrderRow row(std::int64_t id, std::string item, double price, std::int64_t amount, std::string kind,
                   std::uint8_t enchant = 0) {
    MarketOrderRow r;
    r.id = id;
    r.item = std::move(item);
    r.unit_price = price;
    r.amount = amount;
    r.kind = std::move(kind);
    r.enchant = enchant;
    return r;
}

// An auction has two identifiers. The numeric id links requests to rows and goes into ids such as
// "fill:9", while the text order_id is what a trade record carries as its order.
AuctionRow auction(std::int64_t id, std::string order_id, double price, std::int64_t amount,
                   std::string kind) {
    AuctionRow r;
    r.id = id;
    r.order_id = std::move(order_id);
    r.item = "T4_BAG";
    r.quality = 1;
    r.unit_price = price;
    r.amount = amount;
    r.kind = std::move(kind);
    return r;
}

// It is an optional so that it can be used directly as the location of a QuoteKey, where
// std::nullopt is a key of its own.
const std::optional<std::string> here = "0001";

TEST(MarketQuotes, BestPricePerKey) {
    MarketQuotes quotes;
    MarketOrders page{.at = 100,
                      .orders = {row(1, "T4_BAG", 120, 5, "offer"), row(2, "T4_BAG", 100, 7, "offer"),
                                 row(3, "T4_BAG", 100, 9, "offer"), row(4, "T4_BAG", 80, 1, "request"),
                                 row(5, "T4_BAG", 95, 2, "request"), row(6, "T4_BAG", 95, 3, "request"),
                                 row(7, "T5_WOOD", 1, 1, "offer"), row(8, "T5_WOOD", 2, 1, "request")}};
    // The eight rows fall into four keys, an offer and a request for both items, and the return
    // value counts the keys updated.
    EXPECT_EQ(quotes.update_market_quotes(page, here), 4u);
    const auto& offer = quotes.quotes().at(QuoteKey{"T4_BAG", 0, 0, "offer", here});
    // The best offer is the lowest price. Two rows share 100, and the first of them keeps its
    // place, so the amount is 7 and not 9.
    EXPECT_EQ(offer.best_price, 100);
    EXPECT_EQ(offer.amount, 7);
    const auto& request = quotes.quotes().at(QuoteKey{"T4_BAG", 0, 0, "request", here});
    // The best request is the highest price. On a tie at 95 the later row wins, the reverse of
    // offers, so the amount is 3 and not 2.
    EXPECT_EQ(request.best_price, 95);
    EXPECT_EQ(request.amount, 3);

    // Another location is another quote; an empty page changes nothing.
    EXPECT_EQ(quotes.update_market_quotes(
                  MarketOrders{.at = 200, .orders = {row(1, "T4_BAG", 90, 1, "offer")}}, std::nullopt),
              1u);
    EXPECT_EQ(quotes.update_market_quotes(MarketOrders{.at = 300, .orders = {}}, here), 0u);
    // Four quotes from the first page and one without a location. The first offer keeps its time
    // of 100, as neither of the later pages touched its key.
    EXPECT_EQ(quotes.quotes().size(), 5u);
    EXPECT_EQ(quotes.quotes().at(QuoteKey{"T4_BAG", 0, 0, "offer", here}).observed_at, 100u);
}

TEST(MarketQuotes, FullMapEvictsTheOldest) {
    MarketQuotes quotes;
    // Fills the map to its limit with observation times from 1000 to 5999, which makes "I0" the
    // oldest.
    for (int i = 0; i < 5000; ++i) {
        quotes.update_market_quotes(MarketOrders{.at = 1000u + static_cast<std::uint64_t>(i),
                                                 .orders = {row(1, "I" + std::to_string(i), 1, 1, "offer")}},
                                    here);
    }
    // "I7" is already in the full map, so it is refreshed in place and nothing is evicted.
    quotes.update_market_quotes(MarketOrders{.at = 9000, .orders = {row(1, "I7", 1, 1, "offer")}}, here);
    EXPECT_EQ(quotes.quotes().size(), 5000u);
    EXPECT_TRUE(quotes.quotes().contains(QuoteKey{"I0", 0, 0, "offer", here}));
    // A new key needs room, and the quote with the oldest time, "I0", goes.
    quotes.update_market_quotes(MarketOrders{.at = 9001, .orders = {row(1, "new", 1, 1, "offer")}}, here);
    EXPECT_EQ(quotes.quotes().size(), 5000u);
    EXPECT_FALSE(quotes.quotes().contains(QuoteKey{"I0", 0, 0, "offer", here}));

    // The snapshot shows 100 rows, newest first.
    const std::string json = json_of([&](auto& w) { quotes.write_quotes(w, store_catalog(), "EN-US"); });
    // An item the catalog does not know is written with its own id as the name.
    EXPECT_TRUE(json.starts_with(R"([{"item":"new","name":"new",)")) << json.substr(0, 60);
    EXPECT_EQ(std::count(json.begin(), json.end(), '{'), 100);
}

TEST(MarketQuotes, RowsAreNamedAndOrdered) {
    MarketQuotes quotes;
    // The enchantment shows in the name as "Bag .2", while the item field stays "T4_BAG" and the
    // level has a field of its own.
    quotes.update_market_quotes(
        MarketOrders{.at = 5,
                     .orders = {row(1, "T4_BAG", 3.5, 2, "offer", 2), row(2, "T5_WOOD", 1, 1, "offer")}},
        std::nullopt);
    quotes.update_market_quotes(MarketOrders{.at = 5, .orders = {row(3, "T4_BAG", 1, 1, "request")}}, here);
    // Equal times sort by name: "Bag" < "Bag .2" < "T5_WOOD".
    EXPECT_EQ(json_of([&](auto& w) { quotes.write_quotes(w, store_catalog(), "EN-US"); }),
              R"([{"item":"T4_BAG","name":"Bag","quality":0,"enchant":0,"kind":"request","zone":"0001",)"
              R"("bestPrice":1.0,"amount":1,"observedAt":5},)"
              R"({"item":"T4_BAG","name":"Bag .2","quality":0,"enchant":2,"kind":"offer","zone":null,)"
              R"("bestPrice":3.5,"amount":2,"observedAt":5},)"
              R"({"item":"T5_WOOD","name":"T5_WOOD","quality":0,"enchant":0,"kind":"offer","zone":null,)"
              R"("bestPrice":1.0,"amount":1,"observedAt":5}])");
}

TEST(TradeStore, InstantBuyPairsWithinTheWindow) {
    // The answer has to come within 10000 ms of the request, the end included.
    for (const auto& [gap, recorded] : {std::pair{10000u, true}, std::pair{10001u, false}}) {
        TradeStore store;
        // The request names an offer id and a quantity. Item, enchantment and price come from the
        // orders remembered here, so without this call there would be nothing to build the trade
        // from.
        store.remember_market_orders({row(42, "T4_BAG", 12.5, 9, "offer", 2)});
        store.observe_trade_event(BuyOfferRequested{.at = 1, .offer_id = 41, .quantity = 1}, here);
        // There is one slot for a pending buy request, so this one replaces the request for offer
        // 41.
        store.observe_trade_event(BuyOfferRequested{.at = 100, .offer_id = 42, .quantity = 3}, here);
        store.observe_trade_event(BuyOfferAnswered{.at = 100 + gap, .success = true}, here);
        ASSERT_EQ(store.trades().size(), recorded ? 1u : 0u) << gap;
        // The slot is empty afterwards either way.
        store.observe_trade_event(BuyOfferAnswered{.at = 100 + gap, .success = true}, here);
        EXPECT_EQ(store.trades().size(), recorded ? 1u : 0u);
        if (!recorded) continue;
        const TradeRecord& t = store.trades().front();
        // The id is made of the offer id and the time of the request, which gives "buy:42:100".
        // The seenAt field is the time of the answer, 10100.
        EXPECT_EQ(t.id, "buy:42:100");
        EXPECT_EQ(t.item_id, "T4_BAG@2");
        EXPECT_EQ(t.quantity, 3);
        EXPECT_EQ(
            json_of([&](auto& w) { store.write_trades(w, store_catalog(), "EN-US"); }),
            R"([{"id":"buy:42:100","side":"bought","kind":"instantBuy","orderId":null,"itemId":"T4_BAG@2",)"
            R"("quality":0,"unitPrice":12.5,"previousPrice":null,"quantity":3,"location":"0001",)"
            R"("seenAt":10100,"name":"Bag .2"}])");
    }
}

TEST(TradeStore, PlacedSellOrderIsPairedWithItsOrder) {
    TradeStore store;
    // The two placements are alike except for their times, so price and quantity can't tell them
    // apart when the list of own orders arrives.
    store.observe_trade_event(SellOrderRequested{.at = 10, .quantity = 10, .unit_price = 99.995}, here);
    store.observe_trade_event(SellOrderAnswered{.at = 20, .success = true}, here);
    store.observe_trade_event(SellOrderRequested{.at = 30, .quantity = 10, .unit_price = 99.995}, here);
    store.observe_trade_event(SellOrderAnswered{.at = 40, .success = true}, here);
    ASSERT_EQ(store.placed_sell_orders().size(), 2u);
    // A listed price may differ slightly from the one asked for: 100.0 is 0.005 away from 99.995
    // and matches, while 100.01 is 0.015 away and does not. No location is passed here, so the one
    // in the records must come from the placement.
    store.observe_trade_event(
        OwnOrders{.at = 50,
                  .orders = {auction(5, "o5", 100.0, 10, "offer"), auction(7, "o7", 100.0, 10, "offer"),
                             auction(8, "o8", 100.01, 10, "offer")}},
        std::nullopt);
    ASSERT_EQ(store.trades().size(), 2u);
    // The newer placement takes the higher id; records are made oldest placement first.
    EXPECT_EQ(store.trades()[0].id, "offer:10");
    EXPECT_EQ(store.trades()[0].order_id, "o5");
    EXPECT_EQ(store.trades()[1].id, "offer:30");
    EXPECT_EQ(store.trades()[1].order_id, "o7");
    EXPECT_EQ(store.trades()[1].seen_at, 40u);
    EXPECT_EQ(store.trades()[1].location, here);
    EXPECT_TRUE(store.placed_sell_orders().empty());

    // A row already seen in an own-order list never matches a new placement; an old placement is dropped.
    store.observe_trade_event(SellOrderRequested{.at = 60, .quantity = 10, .unit_price = 100}, here);
    store.observe_trade_event(SellOrderAnswered{.at = 70, .success = true}, here);
    // Row 8 now has a fitting price and quantity, but it was in the list at 50, before this order
    // was placed. The placement therefore goes on waiting.
    store.observe_trade_event(OwnOrders{.at = 80, .orders = {auction(8, "o8", 100.0, 10, "offer")}}, here);
    EXPECT_EQ(store.placed_sell_orders().size(), 1u);
    // The time is 600001 ms after the answer at 70. Even an empty list is enough to drop a
    // placement that old.
    store.observe_trade_event(OwnOrders{.at = 600071, .orders = {}}, here);
    EXPECT_TRUE(store.placed_sell_orders().empty());
}

TEST(TradeStore, ModifyCancelAndFinished) {
    TradeStore store;
    store.observe_trade_event(OrderModifyRequested{.at = 1, .order_id = 5, .unit_price = 8, .quantity = 2},
                              here);
    store.observe_trade_event(OrderModifyAnswered{.at = 2, .success = true}, here);
    EXPECT_TRUE(store.trades().empty());  // never seen in an own-order list

    // The list makes order 5 known with a price of 10, an amount of 4 and the kind "request". The
    // records below take their previous price and their buying side from this row.
    store.observe_trade_event(OwnOrders{.at = 3, .orders = {auction(5, "o5", 10, 4, "request")}}, here);
    store.observe_trade_event(OrderModifyRequested{.at = 4, .order_id = 5, .unit_price = 8, .quantity = 2},
                              here);
    store.observe_trade_event(OrderModifyAnswered{.at = 5, .success = true}, here);
    store.observe_trade_event(OrderAbortRequested{.at = 6, .order_id = 5}, here);
    store.observe_trade_event(OrderAbortAnswered{.at = 7, .success = true}, here);
    // Auction 9 appears twice and gives one record, because "fill:9" is already taken the second
    // time. The kind "other" is neither an offer nor a request and gives none.
    FinishedAuctions finished{.at = 8,
                              .auctions = {auction(9, "o9", 3, 1, "offer"), auction(9, "o9", 3, 1, "offer"),
                                           auction(10, "o10", 3, 1, "other")}};
    store.observe_trade_event(finished, here);
    ASSERT_EQ(store.trades().size(), 3u);
    EXPECT_EQ(store.trades()[0].kind, TradeKind::buy_order_modified);
    EXPECT_EQ(store.trades()[0].previous_price, 10);
    EXPECT_EQ(store.trades()[0].unit_price, 8);
    EXPECT_EQ(store.trades()[1].id, "cancel:5:6");
    // The quantity is that of the listed row, 4, and not the 2 from the modify request.
    EXPECT_EQ(store.trades()[1].quantity, 4);
    EXPECT_EQ(store.trades()[2].id, "fill:9");
    // A finished offer is a sale, so its side is sold.
    EXPECT_EQ(store.trades()[2].side, TradeSide::sold);
}

TEST(TradeStore, BoundAndRowsWithoutItem) {
    TradeStore store;
    for (int i = 0; i < 501; ++i) {
        store.record_trade(TradeRecord{.id = "t" + std::to_string(i), .item_id = "T4_BAG"});
    }
    // The 501st trade pushes out "t0", the oldest.
    EXPECT_EQ(store.trades().size(), 500u);
    store.record_trade(TradeRecord{.id = "t0", .item_id = "T4_BAG"});  // pushed out, so new again
    EXPECT_EQ(store.trades().back().id, "t0");

    TradeStore rows;
    // Without an item id the numeric item is looked up when the rows are written: 1 resolves to
    // "T4_BAG", named "Sac" in French. Row "b" has neither and the catalog gives nothing for 4, so
    // "b" and "c" are left out. Row "d" has an id, though an unknown one, and is written with that
    // id as its name.
    rows.record_trade(TradeRecord{.id = "a", .item_id = "", .item = 1});
    rows.record_trade(TradeRecord{.id = "b", .item_id = ""});
    rows.record_trade(TradeRecord{.id = "c", .item_id = "", .item = 4});
    rows.record_trade(TradeRecord{.id = "d", .item_id = "UNKNOWN"});
    const std::string json = json_of([&](auto& w) { rows.write_trades(w, store_catalog(), "FR-FR"); });
    EXPECT_NE(json.find(R"("id":"d",)"), std::string::npos);
    EXPECT_NE(json.find(R"("itemId":"T4_BAG","quality":0,"unitPrice":0.0,"previousPrice":null,"quantity":0,)"
                        R"("location":null,"seenAt":0,"name":"Sac"})"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.find(R"("id":"b")"), std::string::npos);
    EXPECT_EQ(json.find(R"("id":"c")"), std::string::npos);
    EXPECT_NE(json.find(R"("name":"UNKNOWN")"), std::string::npos);
}

TEST(MarketMails, FieldParsing) {
    // A plus sign is accepted. A lone minus, an empty field, a leading space and trailing letters
    // are not. The smallest 64-bit value fits, while 9223372036854775808 is one above the largest
    // and is refused.
    const std::vector<std::string_view> fields{"+5", "-",  "", "-9223372036854775808", "9223372036854775808",
                                               " 1", "12a"};
    EXPECT_EQ(parse_field_i64(fields, 0), 5);
    EXPECT_FALSE(parse_field_i64(fields, 1));
    EXPECT_FALSE(parse_field_i64(fields, 2));
    EXPECT_EQ(parse_field_i64(fields, 3), INT64_MIN);
    EXPECT_FALSE(parse_field_i64(fields, 4));
    EXPECT_FALSE(parse_field_i64(fields, 5));
    EXPECT_FALSE(parse_field_i64(fields, 6));
    // Index 7 lies past the seven fields, which gives no value instead of reading beyond the end.
    EXPECT_FALSE(parse_field_i64(fields, 7));
    // Empty fields count, also after the last separator: "a", "", "b", "". An empty body is one
    // empty field.
    EXPECT_EQ(split_mail_body("a||b|").size(), 4u);
    EXPECT_EQ(split_mail_body("").size(), 1u);
}

TEST(MarketMails, SummaryBodies) {
    const MailRow sold{
        .id = 1, .location = "0001", .kind = "MARKETPLACE_SELLORDER_FINISHED_SUMMARY", .expires_at = 9};
    const MailRow expired{
        .id = 2, .location = "", .kind = "MARKETPLACE_BUYORDER_EXPIRED_SUMMARY", .expires_at = {}};
    // The layout is quantity, item, an unused field and the unit price in ten-thousandths: 1500000
    // is 150, and 5 times 150 makes 750.
    auto finished = parse_market_mail(sold, 50, "5|T4_BAG||1500000");
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->quantity, 5);
    EXPECT_EQ(finished->unit_price, 150);
    EXPECT_EQ(finished->total, 750);
    // The layout for an expired order is sold, ordered, unit price and item. The total covers what
    // was sold: 3 times 20000 / 10000 is 6, not 20 for all ten. The empty location becomes no
    // value.
    auto lapsed = parse_market_mail(expired, 50, "3|10|20000|T4_BAG");
    ASSERT_TRUE(lapsed);
    EXPECT_EQ(lapsed->sold, 3);
    EXPECT_EQ(lapsed->total, 6);
    EXPECT_FALSE(lapsed->location);

    // None of these may give a record. Among them are a body with a field missing, a quantity of
    // 0, a negative price, an empty item and text where the sold count belongs. The last body is
    // valid, but its mail is not a market summary.
    for (const auto& [info, body] : std::vector<std::pair<MailRow, std::string>>{
             {sold, "5|T4_BAG|x"},
             {sold, "0|T4_BAG||1"},
             {sold, "5|T4_BAG||-1"},
             {sold, "5|||1"},
             {expired, "T4_BAG|10|20000"},
             {expired, "3|10|20000|1e5|-inf|NaN"},
             {expired, "3|10"},
             {MailRow{.id = 3, .location = "", .kind = "GUILD_NOTE", .expires_at = {}}, "5|T4_BAG||1"}}) {
        EXPECT_FALSE(parse_market_mail(info, 0, body)) << body;
    }
}

TEST(MarketMails, WhiteSpaceAroundFieldsIsTrimmed) {
    // The third field holds nothing but a no-break space and an ideographic space, so it becomes
    // empty yet still counts as a field. The space inside "c d" stays. The fields are string
    // views, which own no characters, so the text they point into has to outlive them.
    EXPECT_EQ(split_mail_body(" a |\tb\r\n|\xC2\xA0\xE3\x80\x80|c d"),
              (std::vector<std::string_view>{"a", "b", "", "c d"}));
    // A byte that merely starts a wide space is kept: only whole characters are trimmed.
    EXPECT_EQ(split_mail_body("x\xE3\x80|\xC2"), (std::vector<std::string_view>{"x\xE3\x80", "\xC2"}));

    const MailRow sold{
        .id = 1, .location = "", .kind = "MARKETPLACE_SELLORDER_FINISHED_SUMMARY", .expires_at = {}};
    const MailRow expired{
        .id = 2, .location = "", .kind = "MARKETPLACE_SELLORDER_EXPIRED_SUMMARY", .expires_at = {}};
    // Padding has to be gone before the numbers are read, because parse_field_i64 refuses a
    // leading space. Besides plain spaces and tabs the bodies use an em space, a no-break space
    // and an ideographic space. The item id must come out bare, or the catalog lookup would fail.
    for (const auto& [info, body, item, quantity, total] :
         std::vector<std::tuple<MailRow, std::string, std::string, std::int64_t, double>>{
             {sold, " 5 | T2_POTION_HEAL || 1500000 ", "T2_POTION_HEAL", 5, 750},
             {sold, "\t5\t|\xE2\x80\x83T2_POTION_HEAL\xC2\xA0||1500000\n", "T2_POTION_HEAL", 5, 750},
             {expired, " 3 | 10 | 20000 | T4_BAG ", "T4_BAG", 10, 6},
             {expired, "3|10|20000|\xE3\x80\x80T4_BAG", "T4_BAG", 10, 6}}) {
        auto record = parse_market_mail(info, 0, body);
        ASSERT_TRUE(record) << body;
        EXPECT_EQ(record->item_id, item) << body;
        EXPECT_EQ(record->quantity, quantity) << body;
        EXPECT_EQ(record->total, total) << body;
    }
}

TEST(MarketMails, BodyBeforeListAndRepeats) {
    MarketMails mails;
    const std::string body = "5|T4_BAG||1500000";
    // The body alone does not say what kind of mail it is, so it is kept as pending and gives no
    // record yet.
    mails.observe_mail_read(MailRead{.at = 70, .mail_id = 1, .body = body});
    EXPECT_TRUE(mails.mails().empty());
    mails.observe_mail_infos(MailInfos{.at = 80,
                                       .mails = {MailRow{.id = 1,
                                                         .location = "0001",
                                                         .kind = "MARKETPLACE_SELLORDER_FINISHED_SUMMARY",
                                                         .expires_at = 999}}});
    ASSERT_EQ(mails.mails().size(), 1u);
    // The time is that of reading the body, 70, and not of the list that completed it at 80.
    EXPECT_EQ(mails.mails()[0].received_at, 70u);
    // Reading the same mail again adds no second record and does not count again.
    mails.observe_mail_read(MailRead{.at = 90, .mail_id = 1, .body = body});
    EXPECT_EQ(mails.mail_count(), 1u);
    EXPECT_EQ(
        json_of([&](auto& w) { mails.write_mails(w, store_catalog(), "EN-US"); }),
        R"([{"mailId":1,"kind":"sold","mailType":"MARKETPLACE_SELLORDER_FINISHED_SUMMARY","itemId":"T4_BAG",)"
        R"("name":"Bag","quantity":5,"sold":null,"unitPrice":150.0,"total":750.0,"location":"0001",)"
        R"("locationName":"Forest","receivedAt":70,"expiresAt":999}])");

    // Oversized bodies are ignored; 4096 bytes still parse.
    mails.observe_mail_infos(MailInfos{
        .at = 0,
        .mails = {
            MailRow{
                .id = 2, .location = "x", .kind = "MARKETPLACE_SELLORDER_FINISHED_SUMMARY", .expires_at = {}},
            MailRow{.id = 3,
                    .location = "x",
                    .kind = "MARKETPLACE_SELLORDER_FINISHED_SUMMARY",
                    .expires_at = {}}}});
    // The prefix already holds the four fields needed, and the padding lands in a fifth that is
    // ignored. The two bodies differ just in length, 4096 against 4097 bytes, so size alone
    // decides.
    std::string big = "5|T4_BAG||1|";
    mails.observe_mail_read(
        MailRead{.at = 0, .mail_id = 2, .body = big + std::string(4096 - big.size(), 'x')});
    mails.observe_mail_read(
        MailRead{.at = 0, .mail_id = 3, .body = big + std::string(4097 - big.size(), 'x')});
    // Mail 1 from above and mail 2 are there, while mail 3 was one byte too long.
    EXPECT_EQ(mails.mails().size(), 2u);
    EXPECT_EQ(mails.mails().back().mail_id, 2);
}

TEST(MarketMails, Bounds) {
    MarketMails mails;
    // No list names these ids, so all 200 bodies stay pending and fill that store.
    for (int i = 0; i < 200; ++i)
        mails.observe_mail_read(MailRead{.at = 0, .mail_id = 1000 + i, .body = "b"});
    EXPECT_EQ(mails.pending_count(), 200u);
    mails.observe_mail_read(MailRead{.at = 0, .mail_id = 5000, .body = "b"});
    // When the pending store is full it is emptied as a whole and not by its oldest entry, so the
    // new body is the single one left.
    EXPECT_EQ(mails.pending_count(), 1u);

    MailInfos list{.at = 0, .mails = {}};
    for (int i = 0; i < 600; ++i) {
        list.mails.push_back(MailRow{
            .id = i, .location = "", .kind = "MARKETPLACE_BUYORDER_FINISHED_SUMMARY", .expires_at = {}});
    }
    // The list comes first this time, so the bodies below are parsed as soon as they are read and
    // don't pass through the pending store with its smaller limit.
    mails.observe_mail_infos(list);
    for (int i = 0; i < 600; ++i)
        mails.observe_mail_read(
            MailRead{.at = static_cast<std::uint64_t>(i), .mail_id = i, .body = "1|T4_BAG||1"});
    // Three limits apply: 500 records are kept, the counter goes on to 600, and the JSON shows the
    // newest 200, starting with mail 599.
    EXPECT_EQ(mails.mails().size(), 500u);
    EXPECT_EQ(mails.mail_count(), 600u);
    const std::string json = json_of([&](auto& w) { mails.write_mails(w, store_catalog(), "EN-US"); });
    EXPECT_EQ(std::count(json.begin(), json.end(), '{'), 200);
    EXPECT_TRUE(json.starts_with(R"([{"mailId":599,)"));
    // A mail pushed out is recorded again when it is read again.
    mails.observe_mail_read(MailRead{.at = 0, .mail_id = 0, .body = "1|T4_BAG||1"});
    EXPECT_EQ(mails.mails().back().mail_id, 0);
}

}  // namespace
}  // namespace tq::game
