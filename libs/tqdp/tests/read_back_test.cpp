/*
 * Follows an upload from its order list to the check that the market-data service shows it.
 * verify_target reduces the orders to one target, prices_url makes a query of it, and shows_upload
 * compares the answer's rows with the target. The order and row helpers write the two JSON shapes
 * these functions read. CheckTest runs the whole path through check_tqdp_upload against a local
 * fake service; a check has something to ask only once a target is in the slot.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "tq/tqdp/read_back.hpp"
#include "tq/tqdp/testing/fake_service.hpp"

namespace tq::tqdp {
namespace {

using testing::FakeService;
using testing::HttpReply;
using testing::HttpRequest;

// Prices here are in ten-thousandths of the unit used in row(): 1200000 corresponds to 120 there.
// The strings go in unescaped, so they must not hold quotes or backslashes.
std::string order(const std::string& item, const std::string& location, std::int64_t price,
                  const std::string& type = "offer", std::int64_t quality = 2) {
    return R"({"Id":1,"ItemTypeId":")" + item + R"(","ItemGroupTypeId":"g","LocationId":")" + location +
           R"(","QualityLevel":)" + std::to_string(quality) + R"(,"EnchantmentLevel":0,"UnitPriceSilver":)" +
           std::to_string(price) + R"(,"Amount":1,"AuctionType":")" + type + R"(","Expires":"x"})";
}

// Later expectations rest on the defaults: server 3 maps to europe, and the capture time puts the
// cutoff of shows_upload at 22:15:00 UTC.
Upload orders_upload(const std::vector<std::string>& orders, std::uint8_t server = 3,
                     std::uint64_t captured = 1'700'000'400'000) {
    Upload upload;
    upload.kind = UploadKind::orders;
    upload.server = server;
    upload.captured = captured;
    upload.body = R"({"Orders":[)";
    for (std::size_t i = 0; i < orders.size(); ++i)
        upload.body += (i ? "," : "") + orders[i];
    upload.body += "]}";
    return upload;
}

TEST(VerifyTarget, BestPriceOfTheOrdersLikeTheFirst) {
    // The first order fixes item, location, quality and type, and the lowest matching offer wins.
    // The last three orders each differ in one of these and cost 1, so a filter that let one
    // through would give price 1.
    auto offers = verify_target(
        orders_upload({order("T4_BAG@1", "3005", 1234567), order("T4_BAG@1", "3005", 1200000),
                       order("T4_BAG@1", "3005", 1300000), order("T4_BAG@1", "3005", 1, "offer", 3),
                       order("T4_BAG@1", "4002", 1), order("T5_BAG", "3005", 1)}));
    ASSERT_TRUE(offers);
    EXPECT_EQ(*offers,
              (VerifyTarget{"T4_BAG@1", "3005", 2, 1200000, 1'700'000'400'000, false, MarketRegion::europe}));

    // For requests the highest price wins. The offer at 9999999 would be picked if the type were
    // not compared.
    auto requests = verify_target(orders_upload(
        {order("T4_BAG", "0007", 1000000, "request"), order("T4_BAG", "0007", 1259999, "request"),
         order("T4_BAG", "0007", 9999999, "offer")},
        1));
    ASSERT_TRUE(requests);
    EXPECT_EQ(requests->price, 1259999);
    EXPECT_TRUE(requests->is_request);
    EXPECT_EQ(requests->region, MarketRegion::america);
}

TEST(VerifyTarget, UploadsWithoutATarget) {
    Upload gold = orders_upload({order("T4_BAG", "3005", 1)});
    gold.kind = UploadKind::gold;
    // Each entry has its own reason to give no target, such as the wrong kind, server 0 or 4, no
    // orders, or a type in the wrong case. Item names that are empty or hold a space or question
    // mark are refused before they can reach the query URL.
    const std::vector<Upload> none = {
        gold,
        orders_upload({order("T4_BAG", "3005", 1)}, 0),
        orders_upload({order("T4_BAG", "3005", 1)}, 4),
        orders_upload({}),
        orders_upload({order("T4_BAG", "3006", 1)}),
        orders_upload({order("T4_BAG", "BLACKBANK-2311", 1)}),
        orders_upload({order("T4_BAG", "3005", 1, "Offer")}),
        orders_upload({order("T4 BAG", "3005", 1)}),
        orders_upload({order("", "3005", 1)}),
        orders_upload({order("T4_BAG?x", "3005", 1)}),
        Upload{"u", "not json", 0, 0, UploadKind::orders, 1},
    };
    for (const auto& upload : none)
        EXPECT_FALSE(verify_target(upload)) << upload.body;
}

TEST(PricesUrl, IsTheRegionsApiQuery) {
    VerifyTarget target{"T4_BAG@1", "3005", 2, 1, 1, false, MarketRegion::asia};
    RegionTable table = fixtures::regions();
    // Index 1 is asia, the region of the target.
    table.regions[1].api_base = "https://asia.api.example";
    EXPECT_EQ(prices_url(table, target),
              "https://asia.api.example/api/v2/stats/prices/T4_BAG@1?locations=3005&qualities=2");
}

// The default buy side has price 0 and a date in year 1, before any cutoff used here.
std::string row(const std::string& item, std::int64_t quality, std::int64_t sell,
                const std::string& sell_date, std::int64_t buy = 0,
                const std::string& buy_date = "0001-01-01T00:00:00") {
    return R"({"item_id":")" + item + R"(","city":"x","quality":)" + std::to_string(quality) +
           R"(,"sell_price_min":)" + std::to_string(sell) + R"(,"sell_price_min_date":")" + sell_date +
           R"(","buy_price_max":)" + std::to_string(buy) + R"(,"buy_price_max_date":")" + buy_date + R"("})";
}

TEST(ShowsUpload, MatchesPriceQualityAndADateNotBeforeTheCutoff) {
    // Captured at 1700000400000 ms: the cutoff is 1700000100000 ms, 2023-11-14T22:15:00.
    const VerifyTarget offer{"T4_BAG", "3005", 2, 1200000, 1'700'000'400'000, false, MarketRegion::america};
    struct Case {
        std::string answer;
        bool found;
    };
    // The target's 1200000 becomes 120 in the rows. A date on the cutoff counts, one second
    // earlier does not, and an unreadable date makes the row no match instead of an error. A price
    // of 121 fails despite its fresh date, and 120 on the buy side fails because offers are
    // compared with the sell side. One matching row is enough, wherever it stands in the list.
    const Case cases[] = {
        {"[" + row("T4_BAG", 2, 120, "2023-11-14T22:15:00") + "]", true},
        {"[" + row("T4_BAG", 2, 120, "2023-11-14T22:14:59") + "]", false},
        {"[" + row("T4_BAG", 2, 120, "2023-11-14T22:15:00.123456Z") + "]", true},
        {"[" + row("T4_BAG", 2, 120, "2023-13-14T22:15:00") + "]", false},
        {"[" + row("T4_BAG", 2, 120, "2023-11-14 22:15:00") + "]", false},
        {"[" + row("T4_BAG", 2, 121, "2024-01-01T00:00:00") + "]", false},
        {"[" + row("T4_BAG", 3, 120, "2024-01-01T00:00:00") + "]", false},
        {"[" + row("T4_BAG@1", 2, 120, "2024-01-01T00:00:00") + "]", false},
        {"[" + row("T4_BAG", 2, 0, "2024-01-01T00:00:00", 120, "2024-01-01T00:00:00") + "]", false},
        {"[" + row("T4_BAG", 2, 1, "x") + "," + row("T4_BAG", 2, 120, "2030-01-01T00:00:00") + "]", true},
        {"[]", false},
    };
    for (const auto& c : cases) {
        auto shown = shows_upload(offer, c.answer);
        ASSERT_TRUE(shown) << c.answer << ": " << shown.error();
        EXPECT_EQ(*shown, c.found) << c.answer;
    }
    // 1259999 / 10000 is rounded down to 125. Requests read the buy side, so 126 there fails
    // although the sell price is 125.
    const VerifyTarget request{"T4_BAG", "0007", 1, 1259999, 1'700'000'400'000, true, MarketRegion::america};
    EXPECT_TRUE(*shows_upload(request, "[" + row("T4_BAG", 1, 0, "x", 125, "2023-11-14T22:15:00") + "]"));
    EXPECT_FALSE(*shows_upload(
        request, "[" + row("T4_BAG", 1, 125, "2023-11-14T22:15:00", 126, "2023-11-14T22:15:00") + "]"));
    // A price of -1 must become -1, so the division rounds down, where plain C++ division would
    // give 0. With a capture time of 0 the cutoff stays at 0 instead of going five minutes below
    // it.
    const VerifyTarget negative{"T4_BAG", "0007", 1, -1, 0, true, MarketRegion::america};
    EXPECT_TRUE(*shows_upload(negative, "[" + row("T4_BAG", 1, 0, "x", -1, "1970-01-01T00:00:00") + "]"));
    EXPECT_FALSE(*shows_upload(negative, "[" + row("T4_BAG", 1, 0, "x", -1, "1969-12-31T23:59:59") + "]"));
}

TEST(ShowsUpload, UnreadableAnswers) {
    const VerifyTarget offer{"T4_BAG", "3005", 2, 1200000, 0, false, MarketRegion::america};
    // These must give an error, not false, or a broken answer would look like an upload that is
    // not shown yet.
    for (const char* answer : {"<html><body>Error</body></html>", "{}", R"([{"item_id":"T4_BAG"}])", ""}) {
        auto shown = shows_upload(offer, answer);
        ASSERT_FALSE(shown) << answer;
        EXPECT_TRUE(shown.error().starts_with("Unreadable TQDP answer: ")) << shown.error();
    }
}

TEST(ParseUtcSeconds, CivilDates) {
    // Times before 1970 are negative, so -1 is a valid result and failure needs nullopt.
    EXPECT_EQ(parse_utc_seconds("1970-01-01T00:00:00"), 0);
    EXPECT_EQ(parse_utc_seconds("2000-02-29T12:00:00"), 951825600);
    EXPECT_EQ(parse_utc_seconds("2023-11-14T22:13:20"), 1700000000);
    EXPECT_EQ(parse_utc_seconds("1969-12-31T23:59:59"), -1);
    for (const char* bad :
         {"2023-11-14T24:00:00", "2023-11-14T23:60:00", "2023-11-32T00:00:00", "2023-00-01T00:00:00",
          "2023-11-14T22:13:2", "+023-11-14T22:13:20", "2023-1a-14T22:13:20"})
        EXPECT_EQ(parse_utc_seconds(bad), std::nullopt) << bad;
}

class CheckTest : public ::testing::Test {
  protected:
    std::vector<std::string> warnings;
    LastUploadSlot slot;
    RegionTable table;
    std::string agent = tqdp_user_agent("0.1.0", "https://example.org/releases");

    // Builds the inputs anew from the fixture's current fields, so a test can change slot, table
    // or agent between calls.
    core::Result<std::optional<CheckResult>, std::string> check() {
        return check_tqdp_upload(CheckInputs{slot, table, agent,
                                             [&](std::string_view target, std::string_view text) {
                                                 EXPECT_EQ(target, "tq_manager_lib::capture::tqdp");
                                                 warnings.emplace_back(text);
                                             },
                                             ClientOptions{std::chrono::milliseconds(2000), {}}});
    }
};

TEST_F(CheckTest, NoTargetAnswersNull) {
    auto answer = check();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_EQ(check_answer_json(*answer), "null");
}

TEST_F(CheckTest, ReadsTheServiceBack) {
    std::string prices = "[" + row("T4_BAG", 2, 120, "2023-11-14T22:20:00") + "]";
    // The handler captures prices by reference, so assigning it later changes the next answer.
    FakeService fake([&](const HttpRequest&) { return HttpReply{200, prices, "application/json", {}}; });
    table = fixtures::regions("https://pow.example", fake.base());
    slot.replace(*verify_target(orders_upload({order("T4_BAG", "3005", 1200000)})));

    auto found = check();
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(check_answer_json(*found),
              R"({"found":true,"item":"T4_BAG","location":"3005","at":1700000400000})");
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].target, "/api/v2/stats/prices/T4_BAG?locations=3005&qualities=2");
    EXPECT_EQ(fake.requests()[0].headers.at("user-agent"),
              "tolvane-manager/0.1.0 (+https://example.org/releases)");
    EXPECT_TRUE(warnings.empty());

    // An empty list is a successful read with found false, and it logs a warning.
    prices = "[]";
    auto missing = check();
    ASSERT_TRUE(missing);
    EXPECT_EQ(check_answer_json(*missing),
              R"({"found":false,"item":"T4_BAG","location":"3005","at":1700000400000})");
    EXPECT_EQ(warnings, std::vector<std::string>{"TQDP does not show the upload of T4_BAG at 3005 yet"});
}

TEST_F(CheckTest, FailureTexts) {
    FakeService fake([](const HttpRequest& request) {
        if (request.target.find("T4_GONE") != std::string::npos)
            return HttpReply{404, "no", "text/plain", {}};
        // One byte over the limit. Spaces alone would not parse either, so the expected text shows
        // that size is tested first.
        if (request.target.find("T4_HUGE") != std::string::npos)
            return HttpReply{200, std::string(max_prices_body + 1, ' '), "application/json", {}};
        return HttpReply{200, "<html>maintenance</html>", "text/html", {}};
    });
    table = fixtures::regions("https://pow.example", fake.base());
    slot.replace(*verify_target(orders_upload({order("T4_GONE", "3005", 1)})));
    EXPECT_EQ(check().error(), "TQDP read failed: HTTP status 404 Not Found for url (" + fake.base() +
                                   "/api/v2/stats/prices/T4_GONE?locations=3005&qualities=2)");
    slot.replace(*verify_target(orders_upload({order("T4_HUGE", "3005", 1)})));
    EXPECT_TRUE(check().error().starts_with("TQDP read failed: answer body larger than 4194304 bytes"))
        << check().error();
    slot.replace(*verify_target(orders_upload({order("T4_PAGE", "3005", 1)})));
    EXPECT_TRUE(check().error().starts_with("Unreadable TQDP answer: ")) << check().error();

    // Index 2 is europe, the region of the target still in the slot.
    table.regions[2].api_base = FakeService::unused_base();
    EXPECT_TRUE(check().error().starts_with("TQDP read failed: error sending request for url ("))
        << check().error();
    table.regions[2].api_base.clear();
    EXPECT_EQ(check().error(), "TQDP read failed: no market-data API address is set for europe");
    // The API base is still empty, so this also shows that the agent is tested before the address.
    agent = " ";
    EXPECT_EQ(check().error(), "A User-Agent naming this app is required.");
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace tq::tqdp
