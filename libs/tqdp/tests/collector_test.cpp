/*
 * Drives a Collector with hand-built game messages and checks which of them become uploads and
 * with what text. A Join response sets a location that order lists and history answers depend on,
 * while gold prices and festivals go out without one. The collector carries state from call to
 * call: the location, the history requests waiting for an answer and the time of the last festival
 * upload, so the order of calls within a test matters. Bodies are mostly compared as exact text,
 * which pins key order and number format too. Two table tests cover the location helpers on their
 * own.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "tq/tqdp/collector.hpp"

namespace tq::tqdp {
namespace {

using namespace fixtures;
constexpr auto req = MessageKind::Request;
constexpr auto resp = MessageKind::Response;
constexpr auto evt = MessageKind::Event;

// 36 characters in mixed case, so the expected values show that the id's own case survives while
// the marker before it becomes upper case.
const std::string island_id = "0a1B2c3D-4e5F-6789-abcd-ef0123456789";

class CollectorTest : public ::testing::Test {
  protected:
    // gtest builds a new fixture for every test, so no location, pending request or festival
    // window leaks from one test into the next.
    Collector collector{std::make_shared<const RegionTable>(regions())};

    // The location is the string at parameter 8 of a Join response. A Join changes state but
    // yields no upload, hence the expectation of a false result.
    void join(const std::string& location) {
        EXPECT_FALSE(collector.observe(message(resp, "Join", {{8, str(location)}}), from_server(0)));
    }
};

TEST(NormalizeLocation, Table) {
    struct Case {
        std::string text;
        // Empty when the text names no location at all, which is different from an empty string.
        std::optional<std::string> location;
    };
    // Four digits pass, two or seven do not. An island id is cut out of the text around it:
    // "prefix@IsLaNd@" plus the id and "@island@" plus the id plus "-tail" both end up as
    // "@ISLAND@" plus the id. With substr(0, 35) the id is one character short and is refused,
    // also when a non-ASCII letter fills the gap; so is an id containing g, which is no hex digit.
    const Case cases[] = {
        {" 3005 .", "3005"},
        {".,3005,.", "3005"},
        {". 3005 ,", "3005"},          // the stops go first, then the blanks
        {" .3005", std::nullopt},      // a blank before the stop keeps the stop in
        {"\u00a03005\u3000", "3005"},  // Unicode white space
        {"12", std::nullopt},
        {"4002", "4002"},
        {"1234567", std::nullopt},
        {"BLACKBANK-2311", "BLACKBANK-2311"},
        {"blackbank-2311", std::nullopt},
        {"0000-HellDen", "0000-HellDen"},
        {"3003-Auction2", "3003-Auction2"},
        {"Island-Player-Ann", "Island-Player-Ann"},
        {"@PLAYER-ISLAND-x", "@PLAYER-ISLAND-x"},
        {"@Island-x", "@Island-x"},
        {"prefix@IsLaNd@" + island_id, "@ISLAND@" + island_id},
        {"@island@" + island_id + "-tail", "@ISLAND@" + island_id},
        {"@island@" + island_id.substr(0, 35), std::nullopt},
        {"@island@0g1B2c3D-4e5F-6789-abcd-ef0123456789", std::nullopt},
        {"@island@" + island_id.substr(0, 35) + "\u00e9", std::nullopt},
        // Non-ASCII text: only ASCII letters are folded, and offsets stay those of the original.
        {"\u00c4\u00d6\u0130-@island@" + island_id, "@ISLAND@" + island_id},
        {"@\u0130sland@" + island_id, std::nullopt},  // dotted capital I is not the letter i
        {"island-player-\u00dcn\u00efcode", "island-player-\u00dcn\u00efcode"},
        {"\u00cfsland-player-x", std::nullopt},
        {"Zone-Forest", std::nullopt},
        {" , . ", std::nullopt},
        {"", std::nullopt},
    };
    // EXPECT rather than ASSERT, so one bad row does not hide the rows after it.
    for (const auto& c : cases)
        EXPECT_EQ(normalize_location(c.text), c.location) << c.text;
}

// This test asks about the kind of a location, not its form: "12" and "0" count as markets here
// although normalize_location refuses "12". Letters among the digits, an island or a differently
// cased HellDen do not count.
TEST(IsMarketLocation, Table) {
    for (const char* yes : {"3005", "12", "0", "BLACKBANK-2311", "0000-HellDen", "3003-Auction2"})
        EXPECT_TRUE(is_market_location(yes)) << yes;
    for (const char* no : {"", "30a5", "@ISLAND@x", "island-player-x", "x-helldeN"})
        EXPECT_FALSE(is_market_location(no)) << no;
}

TEST_F(CollectorTest, JoinSetsTheLocationAndKeepsItForTextsOfNoLocation) {
    join(" 3005 .");
    EXPECT_EQ(collector.location(), "3005");
    // From here on four messages must leave 3005 in place: a text that names no location, a number
    // in the location's slot, a missing parameter and a request in place of a response.
    join("Zone-Forest");
    EXPECT_FALSE(collector.observe(message(resp, "Join", {{8, i32(4002)}}), from_server(0)));
    EXPECT_FALSE(collector.observe(message(resp, "Join", {}), from_server(0)));
    // The text 4002 would be a valid location, so it is the message kind alone that keeps this one
    // from counting.
    EXPECT_FALSE(collector.observe(message(req, "Join", {{8, str("4002")}}), from_server(0)));
    EXPECT_EQ(collector.location(), "3005");
}

TEST_F(CollectorTest, OffersKeepTheirOwnLocationRequestsTakeTheCurrentOne) {
    join("3005");
    // Six entries of which three are orders. A LocationId of null or "" falls back to the joined
    // 3005, while the plain text, the integer and the order with a trailing x are dropped without
    // spoiling the others.
    const Params page = {
        {0, arr({str(order_text(1, "T4_BAG", 1234567, "offer", R"("LocationId":"4002",)")),
                 str(order_text(2, "T4_BAG", 1200000, "offer", R"("LocationId":null,)")),
                 str(order_text(3, "T4_BAG", 1300000, "offer", R"("LocationId":"",)")), str("not an order"),
                 i32(5), str(order_text(4, "T4_BAG", 1, "offer") + "x")})}};
    // Region index 2 is reported as server 3: the number in an upload is the index plus one.
    auto offers = collector.observe(message(resp, "AuctionGetOffers", page, 77), from_server(2));
    ASSERT_TRUE(offers);
    EXPECT_EQ(offers->url, "https://pow.example/pow/marketorders.ingest");
    EXPECT_EQ(offers->kind, UploadKind::orders);
    EXPECT_EQ(offers->server, 3);
    // The capture time is the message's own time, 77, not the time at which the test runs.
    EXPECT_EQ(offers->captured, 77u);
    EXPECT_EQ(offers->count, 3u);
    // The upload is written anew and not copied from the game's text: order_text puts the price
    // second, the body puts it after the enchantment level, and the Extra member is gone.
    const std::string rest = R"(,"QualityLevel":1,"EnchantmentLevel":0,"UnitPriceSilver":)";
    EXPECT_EQ(offers->body,
              R"({"Orders":[{"Id":1,"ItemTypeId":"T4_BAG","ItemGroupTypeId":"T4_BAG","LocationId":"4002")" +
                  rest +
                  R"(1234567,"Amount":3,"AuctionType":"offer","Expires":"2026-12-30T10:00:00"},)"
                  R"({"Id":2,"ItemTypeId":"T4_BAG","ItemGroupTypeId":"T4_BAG","LocationId":"3005")" +
                  rest +
                  R"(1200000,"Amount":3,"AuctionType":"offer","Expires":"2026-12-30T10:00:00"},)"
                  R"({"Id":3,"ItemTypeId":"T4_BAG","ItemGroupTypeId":"T4_BAG","LocationId":"3005")" +
                  rest + R"(1300000,"Amount":3,"AuctionType":"offer","Expires":"2026-12-30T10:00:00"}]})");

    // For requests the order's own LocationId of 4002 is overridden by the joined 3005, the
    // opposite of what happens to offers.
    auto requests = collector.observe(
        message(resp, "AuctionGetRequests",
                {{0, arr({str(order_text(9, "T5_ORE", 10, "request", R"("LocationId":"4002",)"))})}}),
        from_server(1));
    ASSERT_TRUE(requests);
    EXPECT_EQ(requests->server, 2);
    EXPECT_NE(requests->body.find(R"("LocationId":"3005")"), std::string::npos) << requests->body;
}

// Each refused call has one thing wrong. The last call sends the same page with everything in
// place, which shows that the page itself was good and that the refusals left no lasting effect.
TEST_F(CollectorTest, OrderListsYieldNothingWithoutAMarketOrARegionOrAnOrder) {
    const Params page = {{0, texts({order_text(1, "T4_BAG", 10)})}};
    EXPECT_FALSE(collector.observe(message(resp, "AuctionGetOffers", page), from_server(0)));  // no location
    join("prefix@island@" + island_id);
    EXPECT_EQ(collector.location(), "@ISLAND@" + island_id);
    EXPECT_FALSE(collector.observe(message(resp, "AuctionGetOffers", page), from_server(0)));  // not a market
    join("3005");
    EXPECT_FALSE(collector.observe(message(resp, "AuctionGetOffers", page), "10.9.9.9:5056>1.2.3.4:5"));
    // Two texts of valid JSON without an order in them and one broken text: a list with no usable
    // order gives no upload, not an empty one.
    EXPECT_FALSE(collector.observe(message(resp, "AuctionGetOffers", {{0, texts({"{}", "[1]", "{"})}}),
                                   from_server(0)));
    // The order must sit inside an array; the same text as a bare string at parameter 0 is not
    // read.
    EXPECT_FALSE(collector.observe(message(resp, "AuctionGetOffers", {{0, str(order_text(1, "T4_BAG", 10))}}),
                                   from_server(0)));
    // An event with the right name and content is still refused, since order lists arrive as
    // responses.
    EXPECT_FALSE(collector.observe(message(evt, "AuctionGetOffers", page), from_server(0)));
    EXPECT_TRUE(collector.observe(message(resp, "AuctionGetOffers", page), from_server(0)));
}

TEST_F(CollectorTest, AnOrderNeedsEveryKeyButItsLocationWithItsType) {
    join("3005");
    // Has no LocationId, and neither do the bad texts below, so a refusal can't be blamed on that
    // one optional key.
    const std::string good = order_text(1, "T4_BAG", 10);
    const std::string missing_expires =
        R"({"Id":1,"ItemTypeId":"A","ItemGroupTypeId":"A","QualityLevel":1,)"
        R"("EnchantmentLevel":0,"UnitPriceSilver":1,"Amount":1,"AuctionType":"offer"})";
    const std::string fractional =
        R"({"Id":1.5,"ItemTypeId":"A","ItemGroupTypeId":"A","QualityLevel":1,)"
        R"("EnchantmentLevel":0,"UnitPriceSilver":1,"Amount":1,"AuctionType":"offer","Expires":""})";
    // 1.0 is a whole number in value, but it is written with a fraction, and that alone leaves the
    // order out.
    const std::string fractional_price =
        R"({"Id":1,"ItemTypeId":"A","ItemGroupTypeId":"A","QualityLevel":1,)"
        R"("EnchantmentLevel":0,"UnitPriceSilver":1.0,"Amount":1,"AuctionType":"offer","Expires":""})";
    // The last two hold a complete order with extra text after it or an array around it. The whole
    // string must be one object.
    for (const std::string& bad :
         {missing_expires, fractional, fractional_price, good + " x", "[" + good + "]"})
        EXPECT_FALSE(
            collector.observe(message(resp, "AuctionGetOffers", {{0, texts({bad})}}), from_server(0)))
            << bad;
    // White space around the object is allowed, so only real content before or after it counts as
    // an error.
    EXPECT_TRUE(collector.observe(message(resp, "AuctionGetOffers", {{0, texts({" " + good + "\n"})}}),
                                  from_server(0)));
}

// Other keys are ignored whatever they hold: a number past a double's range, half a surrogate pair or a
// nesting deeper than a general JSON reader allows must not leave the order out of the upload.
TEST_F(CollectorTest, AnOrderIsKeptWhateverItsOtherMembersHold) {
    join("3005");
    // Three hundred nested arrays. The string ends in a comma because order_text puts it in front
    // of another member.
    const std::string deep = R"("Deep":)" + std::string(300, '[') + std::string(300, ']') + ",";
    // The location_member slot of order_text is used here to slip in a foreign member. The last
    // one has a plausible name with a text as its value, which must not matter either.
    const Params page = {{0, texts({order_text(1, "T4_BAG", 10, "offer", R"("Big":1e400,)"),
                                    order_text(2, "T4_BAG", 20, "offer", R"("Half":"\ud800",)"),
                                    order_text(3, "T4_BAG", 30, "offer", deep),
                                    order_text(4, "T4_BAG", 40, "offer", R"("HasBuyerFetched":"no",)")})}};
    auto upload = collector.observe(message(resp, "AuctionGetOffers", page), from_server(0));
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->count, 4u);
    for (const char* id : {R"({"Id":1,)", R"({"Id":2,)", R"({"Id":3,)", R"({"Id":4,)"})
        EXPECT_NE(upload->body.find(id), std::string::npos) << id << " in " << upload->body;
    // The foreign keys must not reach the body: they are skipped, not passed on.
    for (const char* other : {"Big", "Half", "Deep", "HasBuyerFetched"})
        EXPECT_EQ(upload->body.find(other), std::string::npos) << other << " in " << upload->body;

    // In a member the upload keeps, the same values leave the order out.
    const std::string big_price =
        R"({"Id":5,"ItemTypeId":"A","ItemGroupTypeId":"A","QualityLevel":1,"EnchantmentLevel":0,)"
        R"("UnitPriceSilver":1e400,"Amount":1,"AuctionType":"offer","Expires":""})";
    const std::string half_item =
        R"({"Id":6,"ItemTypeId":"\ud800","ItemGroupTypeId":"A","QualityLevel":1,"EnchantmentLevel":0,)"
        R"("UnitPriceSilver":1,"Amount":1,"AuctionType":"offer","Expires":""})";
    // Both bad orders go in one message, so if either of them were accepted there would be an
    // upload and the check would fail.
    EXPECT_FALSE(collector.observe(message(resp, "AuctionGetOffers", {{0, texts({big_price, half_item})}}),
                                   from_server(0)));
}

// Prices are sent exactly as the game wrote them, also past the integers that a double holds.
TEST_F(CollectorTest, APriceIsSentExactly) {
    join("3005");
    // 9007199254740993 is 2^53 + 1. Read into a double it would become 9007199254740992, so this
    // value fails as soon as the price takes a detour through floating point.
    auto upload = collector.observe(
        message(resp, "AuctionGetOffers", {{0, texts({order_text(1, "T4_BAG", 9007199254740993)})}}),
        from_server(0));
    ASSERT_TRUE(upload);
    EXPECT_NE(upload->body.find(R"("UnitPriceSilver":9007199254740993,)"), std::string::npos) << upload->body;
}

TEST_F(CollectorTest, GoldPricesNeedNoLocation) {
    // Prices come from parameter 0 and timestamps from parameter 1. Integers of different widths
    // are read alike, the text "x" is skipped, and a byte array serves as a list of numbers. The
    // lists need not be equally long: the count of 3 is that of the prices.
    auto gold =
        collector.observe(message(resp, "GoldMarketGetAverageInfo",
                                  {{0, arr({i64(-5), i32(3000), str("x"), byte(7)})}, {1, bytes({1, 2})}}),
                          from_server(0));
    ASSERT_TRUE(gold);
    EXPECT_EQ(gold->body, R"({"Prices":[-5,3000,7],"Timestamps":[1,2]})");
    EXPECT_EQ(gold->count, 3u);
    EXPECT_EQ(gold->kind, UploadKind::gold);
    EXPECT_EQ(gold->url, "https://pow.example/pow/goldprices.ingest");
    // Timestamps without prices give nothing. The next check has prices but a sender outside the
    // table, so the region is still needed even though the location is not.
    EXPECT_FALSE(
        collector.observe(message(resp, "GoldMarketGetAverageInfo", {{1, longs({1})}}), from_server(0)));
    EXPECT_FALSE(collector.observe(message(resp, "GoldMarketGetAverageInfo", {{0, longs({1})}}),
                                   "1.2.3.4:5056>5.6.7.8:1"));
}

TEST_F(CollectorTest, AHistoryRequestIsPairedWithItsAnswer) {
    join("4002");
    // The request gives no upload itself; it is remembered until its answer comes. The key is the
    // id at parameter 255 modulo 8192, so 8197 is kept under 5.
    EXPECT_FALSE(collector.observe(message(req, "AuctionGetItemAverageStats",
                                           {{1, i16(-3)}, {2, byte(2)}, {3, i32(300)}, {255, i32(8197)}}),
                                   from_server(0)));
    // The item -3 is a negative byte value and becomes 256 - 3 = 253. The timescale 300 doesn't
    // fit a byte and becomes 0, while the quality 2 is kept.
    EXPECT_EQ(collector.pending().at(5), (PendingHistory{253, 2, 0}));
    // Three parallel lists: amounts, silver and timestamps. The amount -1 becomes 255, but -130 is
    // below the range of a signed byte, so its row is dropped. The fourth silver value has no
    // partner and is ignored. The remaining rows come out newest first: 200, then 100.
    const Params answer = {
        {0, longs({2, -130, -1})}, {1, longs({10, 20, 30, 40})}, {2, longs({100, 300, 200})}, {255, i64(5)}};
    auto history = collector.observe(message(resp, "AuctionGetItemAverageStats", answer), from_server(0));
    ASSERT_TRUE(history);
    EXPECT_EQ(
        history->body,
        R"({"TolvaneId":253,"LocationId":"4002","QualityLevel":2,"Timescale":0,"MarketHistories":[)"
        R"({"ItemAmount":255,"SilverAmount":30,"Timestamp":200},{"ItemAmount":2,"SilverAmount":10,"Timestamp":100}]})");
    EXPECT_EQ(history->count, 2u);
    EXPECT_EQ(history->url, "https://pow.example/pow/markethistories.ingest");
    // An answer uses up its request, so the pending map does not grow with requests that were
    // answered.
    EXPECT_TRUE(collector.pending().empty());
    // The entry is gone: the same answer again yields nothing.
    EXPECT_FALSE(collector.observe(message(resp, "AuctionGetItemAverageStats", answer), from_server(0)));
}

TEST_F(CollectorTest, HistoryEdgeCases) {
    join("4002");
    // Sends neither quality nor timescale, which is why both appear as 0 in the body further down.
    auto request = [&](PhotonValue item, std::int64_t id) {
        collector.observe(message(req, "AuctionGetItemAverageStats", {{1, std::move(item)}, {255, i64(id)}}),
                          from_server(0));
    };
    // Negative silver and timestamps are raised to 0, unlike negative amounts, which are read as
    // bytes. The second timestamp has no amount beside it and is ignored.
    const Params rows = {{0, longs({1})}, {1, longs({-7})}, {2, longs({-9, 4})}};
    auto answer = [&](std::int64_t id) {
        Params p = rows;
        p.push_back({255, i64(id)});
        return collector.observe(message(resp, "AuctionGetItemAverageStats", p), from_server(0));
    };
    request(i32(-300), 1);
    // Unlike -3 above, -300 is outside the signed byte range and is stored as it came.
    EXPECT_EQ(collector.pending().at(1).item, -300);
    EXPECT_FALSE(answer(1));  // item not above 0
    // 2^40 does not fit in 32 bits. It is stored as item 0 and not cut down to some other valid
    // item.
    request(i64(std::int64_t{1} << 40), 2);
    EXPECT_EQ(collector.pending().at(2).item, 0);
    request(i32(10), 5);
    // 8197 - 8192 = 5, so item 11 takes the place of item 10 and the answer with id 5 is reported
    // for 11.
    request(i32(11), 8197);  // same key: replaces
    auto replaced = answer(5);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->body, R"({"TolvaneId":11,"LocationId":"4002","QualityLevel":0,"Timescale":0,)"
                              R"("MarketHistories":[{"ItemAmount":1,"SilverAmount":0,"Timestamp":0}]})");
    request(str("x"), 6);
    collector.observe(message(req, "AuctionGetItemAverageStats", {{1, i32(3)}}), from_server(0));
    // Key 1 is gone as well, although its answer gave no upload: an answer removes the entry
    // whether or not it is usable.
    EXPECT_EQ(collector.pending().size(), 1u);  // key 2 alone: requests without an item or an id are not kept
    request(i32(12), 7);
    EXPECT_FALSE(
        collector.observe(message(resp, "AuctionGetItemAverageStats", {{255, i64(7)}}), from_server(0)));
    EXPECT_FALSE(collector.pending().contains(7));  // no row: nothing, and the entry is gone
}

// Builds the five parallel lists of a festival message. The last four take their length from
// names, so passing a different number of kinds is the way to make a mismatch.
Params festival_params(std::vector<std::int64_t> kinds, std::vector<std::string> names,
                       std::int64_t start = 638'000'000'000'000'000) {
    std::vector<std::string> categories(names.size(), "Season");
    // Each festival ends one unit after it starts, the smallest span that the collector accepts.
    std::vector<std::int64_t> starts(names.size(), start), ends(names.size(), start + 1);
    return {
        {0, longs(kinds)}, {1, texts(categories)}, {2, texts(names)}, {3, longs(starts)}, {4, longs(ends)}};
}

TEST_F(CollectorTest, FestivalsAreUploadedAtMostOncePerMinute) {
    // The time passed here is the message's time, and the one-minute limit is measured by it, so
    // the test needs no waiting.
    auto festival = [&](const Params& p, std::uint64_t at) {
        return collector.observe(message(evt, "FestivitiesUpdate", p, at), from_server(0));
    };
    // 255 is the highest kind allowed, and the blanks around Harvest must be trimmed in the body.
    const Params good = festival_params({1, 255}, {"  Harvest ", "Frost"});
    EXPECT_FALSE(festival(festival_params({1}, {"A", "B"}), 1000));  // mismatched lengths: no window starts
    auto first = festival(good, 1000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body,
              R"({"Events":[{"Kind":1,"Category":"Season","UniqueName":"Harvest","StartTime":)"
              R"(638000000000000000,"EndTime":638000000000000001},{"Kind":255,"Category":"Season",)"
              R"("UniqueName":"Frost","StartTime":638000000000000000,"EndTime":638000000000000001}]})");
    EXPECT_EQ(first->count, 2u);
    EXPECT_EQ(first->url, "https://pow.example/pow/festivities.ingest");
    // The upload at 1000 closes the window until 61000, so 60999 is one millisecond early.
    EXPECT_FALSE(festival(good, 60999));
    EXPECT_FALSE(festival(good, 10));  // earlier than the last upload counts as 0 ms after
    // Exactly 60000 ms later passes. It also shows that the two refused calls did not move the
    // window: had the one at 60999 counted, this would be 1 ms after it.
    EXPECT_TRUE(festival(good, 61000));
}

TEST_F(CollectorTest, AnInvalidFestivalEndsTheMessage) {
    // In order: a kind past 255 after a valid festival, a negative kind, a name of blanks, a start
    // one below the lowest allowed, an end equal to the start, and no festival at all. The first
    // case shows that one bad entry discards the whole message, the good entry included.
    const std::vector<Params> invalid = {
        festival_params({1, 256}, {"A", "B"}),
        festival_params({-1}, {"A"}),
        festival_params({1}, {" \t"}),
        festival_params({1}, {"A"}, 621'355'967'999'999'999),
        {{0, longs({1})},
         {1, texts({"c"})},
         {2, texts({"A"})},
         {3, longs({638'000'000'000'000'000})},
         {4, longs({638'000'000'000'000'000})}},
        festival_params({}, {}),
    };
    for (const auto& p : invalid)
        EXPECT_FALSE(collector.observe(message(evt, "FestivitiesUpdate", p), from_server(0)));
    // The lower bounds themselves are valid: kind 0 and the first allowed start. The message
    // carries the same time as the refused ones, so it passes only because they started no window.
    EXPECT_TRUE(collector.observe(
        message(evt, "FestivitiesUpdate", festival_params({0}, {"A"}, 621'355'968'000'000'000)),
        from_server(0)));
}

TEST(Collector, NoRegionTableMeansNoUpload) {
    // A table with nothing filled in, so even a sender that regions() would match has no place to
    // upload to.
    Collector collector(std::make_shared<const RegionTable>());
    EXPECT_FALSE(
        collector.observe(message(resp, "GoldMarketGetAverageInfo", {{0, longs({1})}}), from_server(0)));
    RegionTable no_pow = regions();
    // Only the first region loses its upload address. Its gold prices are then dropped, while the
    // same message from the second region still goes out.
    no_pow.regions[0].pow_base.clear();
    Collector without_pow(std::make_shared<const RegionTable>(no_pow));
    EXPECT_FALSE(
        without_pow.observe(message(resp, "GoldMarketGetAverageInfo", {{0, longs({1})}}), from_server(0)));
    EXPECT_TRUE(
        without_pow.observe(message(resp, "GoldMarketGetAverageInfo", {{0, longs({1})}}), from_server(1)));
}

}  // namespace
}  // namespace tq::tqdp
