// The strict reader of the game's order texts and the three row builders of market answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_fixture.hpp"
#include "tq/game/market_orders.hpp"

namespace tq::game {
namespace {

using namespace testing_fixture;

// Checks how strictly order texts are read and how the readable ones become rows. The helpers
// derive variants from one well-formed member list by swapping, removing or appending JSON, so a
// refused text differs from a good one in a single point. parse_raw_order is tested first, in its
// market event form and its upload form, and then the three row builders, which take message
// values, drop what they cannot use and divide prices by 10000. Edits here ripple through: the
// helpers rely on AuctionType being last and on no value containing a comma followed by a quote.
const std::string base_members =
    R"("Id":11,"ReferenceId":"r-1","ItemTypeId":"T4_BAG","QualityLevel":2,"EnchantmentLevel":1,)"
    R"("UnitPriceSilver":1234567,"Amount":3,"AuctionType":"offer")";

std::string order(const std::string& members) {
    return "{" + members + "}";
}

// The base members with the value of `key` replaced by `value` (raw JSON), or the member removed when
// `value` is empty.
std::string with_value(const std::string& key, const std::string& value) {
    std::string members = base_members;
    // The search includes the quotes and the colon, so "Id" does not match inside "ReferenceId".
    // The key has to be one of the base members, as the result is used without a check.
    const std::size_t start = members.find("\"" + key + "\":");
    // The 3 stands for the two quotes and the colon: for Id at position 0 the value begins at 5.
    const std::size_t value_start = start + key.size() + 3;
    // A value ends where the next member begins, which is a comma followed by a quote. The last
    // member has no such follower, so its value runs to the end of the text.
    std::size_t end = members.find(",\"", value_start);
    if (end == std::string::npos) end = members.size();
    if (value.empty()) {
        // The extra character is the comma after the removed member; the last member has none to
        // take along.
        members.erase(start, end - start + (end < members.size() ? 1 : 0));
        // Removing the last member leaves the comma before it dangling, which would make the text
        // malformed and hide the missing key that the case is meant to test.
        if (!members.empty() && members.back() == ',') members.pop_back();
    } else {
        // The value goes in as raw JSON, so a text must bring its own quotes and "1.5" becomes a
        // number.
        members.replace(value_start, end - value_start, value);
    }
    return order(members);
}

// Replaces the first occurrence only. The searched text must be present: otherwise find returns
// npos and std::string::replace throws out_of_range.
std::string replace(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Cuts from the Expires member to the end of the text, which removes just that member because it
// is the last one in the upload list.
std::string without_expires(const std::string& members) {
    return members.substr(0, members.find(R"(,"Expires")"));
}

TEST(RawOrder, ReadsEveryTypedKey) {
    auto o = parse_raw_order(order(base_members + R"(,"HasBuyerFetched":true)"));
    ASSERT_TRUE(o);
    // Members not named here keep their defaults and still take part in the comparison, so a stray
    // value in another field fails the test. The price appears twice, as a double and as a whole
    // number.
    EXPECT_EQ(*o, (RawOrder{.id = 11,
                            .reference_id = "r-1",
                            .item_type_id = "T4_BAG",
                            .quality_level = 2,
                            .enchantment_level = 1,
                            .unit_price_silver = {1234567, 1234567},
                            .amount = 3,
                            .auction_type = "offer",
                            .has_buyer_fetched = true}));
}

TEST(RawOrder, DefaultsAndEscapes) {
    auto o = parse_raw_order(
        R"( {"ItemTypeId":"T\u0034_\"B\"","UnitPriceSilver":1.5,"Amount":-2,"AuctionType":"request"})");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->id, 0);
    EXPECT_EQ(o->reference_id, "");
    EXPECT_EQ(o->item_type_id, "T4_\"B\"");
    EXPECT_EQ(o->quality_level, 0);
    // A price with a fraction has a double value but no whole-number form.
    EXPECT_EQ(o->unit_price_silver, (OrderPrice{1.5, std::nullopt}));
    EXPECT_FALSE(o->has_buyer_fetched);

    auto pair = parse_raw_order(
        R"({"ItemTypeId":"\ud83d\ude00\u00e9","UnitPriceSilver":1e-400,"Amount":1,"AuctionType":"offer"})");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->item_type_id, "\xf0\x9f\x98\x80\xc3\xa9");
    EXPECT_EQ(pair->unit_price_silver.value, 0.0);
}

// The text is an owning string because the helpers build most of them on the fly; readable says
// whether the parser should return an order at all.
struct StrictCase {
    const char* label;
    std::string text;
    bool readable;
};

TEST(RawOrder, Strictness) {
    const std::string b = base_members;
    // Unknown members are skipped whatever they hold, but they must be well-formed JSON. Known
    // keys may appear once, never as null and only in their own type. Case matters, so "id" is an
    // unknown key and no duplicate of "Id". Integers must be plain digits in range: quality stops
    // at 255, and 3.0 or 1e2 is no amount. A number too large for a double is harmless in a
    // skipped member but refused as a price. The array form takes eight or nine values, without
    // nulls.
    std::vector<StrictCase> cases = {
        {"unknown member holding an object", order(b + R"(,"Extra":{"a":[1,{"b":null}],"Id":"x"})"), true},
        {"unknown members of every kind", order(R"("n":null,"t":true,"s":"x","f":-1.5e3,)" + b), true},
        {"key matching is case-sensitive", order(b + R"(,"id":"whatever")"), true},
        {"unknown member holding a number beyond doubles", order(b + R"(,"Big":-1e400)"), true},
        {"unknown member holding half a surrogate pair", order(b + R"(,"S":"\ud800")"), true},
        {"half a surrogate pair in a kept text", with_value("ItemTypeId", R"("\udc00")"), false},
        {"unknown member that is not well-formed", order(b + R"(,"X":[1,}])"), false},
        {"duplicate key", order(b + R"(,"Id":12)"), false},
        {"duplicate optional key", order(b + R"(,"HasBuyerFetched":false,"HasBuyerFetched":false)"), false},
        {"null for a key with a default", with_value("ReferenceId", "null"), false},
        {"null for a required key", with_value("AuctionType", "null"), false},
        {"quality 255", with_value("QualityLevel", "255"), true},
        {"quality 256", with_value("QualityLevel", "256"), false},
        {"quality -1", with_value("QualityLevel", "-1"), false},
        {"enchantment 256", with_value("EnchantmentLevel", "256"), false},
        {"fractional amount", with_value("Amount", "1.5"), false},
        {"amount with exponent", with_value("Amount", "1e2"), false},
        {"amount written as 3.0", with_value("Amount", "3.0"), false},
        {"amount as a string", with_value("Amount", R"("3")"), false},
        {"id above i64", with_value("Id", "9223372036854775808"), false},
        {"id at i64 minimum", with_value("Id", "-9223372036854775808"), true},
        {"price with a fraction", with_value("UnitPriceSilver", "0.5"), true},
        {"price beyond u64", with_value("UnitPriceSilver", "1" + std::string(25, '0')), true},
        {"price as a string", with_value("UnitPriceSilver", R"("1")"), false},
        {"price beyond doubles", with_value("UnitPriceSilver", "1e400"), false},
        {"price below the smallest double", with_value("UnitPriceSilver", "1e-400"), true},
        {"bool written as 1", order(b + R"(,"HasBuyerFetched":1)"), false},
        {"text written as a number", with_value("AuctionType", "5"), false},
        {"object in a typed key", with_value("ReferenceId", "{}"), false},
        {"array in a typed key", with_value("Id", "[1]"), false},
        {"missing reference id", with_value("ReferenceId", ""), true},
        {"missing item", with_value("ItemTypeId", ""), false},
        {"missing price", with_value("UnitPriceSilver", ""), false},
        {"missing amount", with_value("Amount", ""), false},
        {"missing type", with_value("AuctionType", ""), false},
        {"followed by a line feed", order(b) + "\n", true},
        {"preceded by blanks", " \t\r\n" + order(b), true},
        {"preceded by a byte-order mark", "\xEF\xBB\xBF" + order(b), false},
        {"followed by a character", order(b) + "x", false},
        {"followed by a second object", order(b) + "{}", false},
        {"ends inside the object", "{" + b, false},
        {"empty text", "", false},
        {"only blanks", " \n", false},
        {"a bare string", R"("offer")", false},
        {"trailing comma in the object", order(b + ","), false},
        {"eight values", R"([11,"r-1","T4_BAG",2,1,1234567,3,"offer"])", true},
        {"nine values", R"([11,"r-1","T4_BAG",2,1,1234567,3,"offer",true])", true},
        {"ten values", R"([11,"r-1","T4_BAG",2,1,1234567,3,"offer",true,1])", false},
        {"seven values", R"([11,"r-1","T4_BAG",2,1,1234567,3])", false},
        {"trailing comma in the array", R"([11,"r-1","T4_BAG",2,1,1234567,3,"offer",])", false},
        {"null in the array", R"([11,null,"T4_BAG",2,1,1234567,3,"offer"])", false},
        {"wrong type in the array", R"([11,"r-1","T4_BAG",2.5,1,1234567,3,"offer"])", false},
        {"nested array in the array", R"([[11],"r-1","T4_BAG",2,1,1234567,3,"offer"])", false},
    };
    // The text is printed next to the label because many of these are assembled by helpers and
    // cannot be read off the table.
    for (const auto& c : cases)
        EXPECT_EQ(parse_raw_order(c.text).has_value(), c.readable) << c.label << ": " << c.text;
}

// The market events and the market-data upload read the same texts, each its own members.
TEST(RawOrder, EachFormReadsItsOwnMembers) {
    // The price digits occur once in this text, so replacing them touches nothing else.
    const std::string upload_members =
        R"("Id":7,"ItemTypeId":"T4_BAG","ItemGroupTypeId":"T4_BAG","QualityLevel":1,"EnchantmentLevel":0,)"
        R"("UnitPriceSilver":1234567,"Amount":3,"AuctionType":"offer","Expires":"2026-12-30T10:00:00")";
    const std::string u = upload_members;
    // One text, two verdicts: event is the expected result for the market event form and upload
    // the one for the upload form.
    struct Case {
        const char* label;
        std::string text;
        bool event;
        bool upload;
    };
    // A key that belongs to the other form is treated as unknown, so its type and its repetition
    // do not matter: LocationId 5 is refused by the upload form alone, ReferenceId 5 by the event
    // form alone. Quality 300 exceeds the event form's limit of 255 but fits the upload form.
    // Uploads in turn need Expires and a price written as a plain integer within 64 signed bits,
    // so even 1.0 is refused, and they do not accept the array form.
    const Case cases[] = {
        {"both forms' members", order(u + R"(,"ReferenceId":"r","LocationId":"4002")"), true, true},
        {"location null", order(u + R"(,"LocationId":null)"), true, true},
        {"location a number", order(u + R"(,"LocationId":5)"), true, false},
        {"expires missing", order(without_expires(u)), true, false},
        {"quality 300", order(replace(u, R"("QualityLevel":1)", R"("QualityLevel":300)")), false, true},
        {"price with a fraction", order(replace(u, "1234567", "1.5")), true, false},
        {"price written as 1.0", order(replace(u, "1234567", "1.0")), true, false},
        {"price beyond i64", order(replace(u, "1234567", "9223372036854775808")), true, false},
        {"reference id a number", order(u + R"(,"ReferenceId":5)"), false, true},
        {"buyer fetched a text", order(u + R"(,"HasBuyerFetched":"x")"), false, true},
        {"location twice", order(u + R"(,"LocationId":null,"LocationId":null)"), true, false},
        {"array form", R"([11,"r-1","T4_BAG",2,1,1234567,3,"offer"])", true, false},
        {"event members only", order(base_members), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_raw_order(c.text, OrderForm::market_event).has_value(), c.event) << c.label;
        EXPECT_EQ(parse_raw_order(c.text, OrderForm::upload).has_value(), c.upload) << c.label;
    }

    auto o = parse_raw_order(order(u + R"(,"LocationId":"4002","ReferenceId":"r")"), OrderForm::upload);
    ASSERT_TRUE(o);
    // The text also has a ReferenceId, yet none is expected here, because the upload form does not
    // keep it.
    EXPECT_EQ(*o, (RawOrder{.id = 7,
                            .item_type_id = "T4_BAG",
                            .item_group_type_id = "T4_BAG",
                            .location_id = "4002",
                            .quality_level = 1,
                            .unit_price_silver = {1234567, 1234567},
                            .amount = 3,
                            .auction_type = "offer",
                            .expires = "2026-12-30T10:00:00"}));
    // A price past 2^53 is kept exactly, which its double cannot do.
    auto big = parse_raw_order(order(replace(u, "1234567", "9007199254740993")), OrderForm::upload);
    ASSERT_TRUE(big);
    // The number is 2^53 + 1; converted to a double it would become 9007199254740992, so the check
    // has to read the whole-number field.
    EXPECT_EQ(big->unit_price_silver.whole, 9007199254740993);
}

TEST(RawOrder, ArrayFormValues) {
    // Position alone decides the field: the second value is the reference id, the seventh the
    // amount and the ninth the optional fetched flag.
    auto o = parse_raw_order(R"([11,"r-1","T4_BAG",2,1,1234567,3,"offer",true])");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->reference_id, "r-1");
    EXPECT_EQ(o->amount, 3);
    EXPECT_TRUE(o->has_buyer_fetched);
}

// Order texts come from the network and may be megabytes long; nesting depth must not reach the stack.
TEST(RawOrder, TwoMillionOpeningBracketsDoNotOverflowTheStack) {
    const std::string deep(2'000'000, '[');
    // The brackets are never closed, so both texts are unreadable. What matters is that the calls
    // return at all: a reader that recursed once per bracket would need two million stack frames.
    EXPECT_FALSE(parse_raw_order(deep));
    EXPECT_FALSE(parse_raw_order(R"({"Skip":)" + deep));
    // The same depth, closed again inside an unknown member, is still skipped and the order read.
    const std::string closed = deep + std::string(2'000'000, ']');
    EXPECT_TRUE(parse_raw_order(order(R"("Skip":)" + closed + "," + base_members)));
}

TEST(MarketRows, MarketPageRowsAndDivision) {
    // The second value is a text that is not JSON and the third is a byte array instead of a text.
    // Both are left out without stopping the rows after them.
    std::vector<photon::PhotonValue> values = {
        str(order(base_members)),
        str("not json"),
        bytes({'{', '}'}),
        str(with_value("UnitPriceSilver", "1.5")),
    };
    auto rows = market_order_rows(values);
    ASSERT_EQ(rows.size(), 2U);
    // The price in the text is 1234567, and divided by 10000 it becomes 123.4567.
    EXPECT_EQ(rows[0], (MarketOrderRow{11, "T4_BAG", 2, 1, 123.4567, 3, "offer"}));
    EXPECT_EQ(rows[1].unit_price, 0.00015);  // 1.5 / 10000, correctly rounded
}

TEST(MarketRows, OwnAndFinishedOrderFilters) {
    // The last three each lack one thing an own order needs: an amount, an id or a reference id.
    // The unknown member X makes no difference.
    std::vector<photon::PhotonValue> values = {
        str(order(base_members)),                // kept
        str(order(base_members + R"(,"X":0)")),  // kept
        str(with_value("Amount", "0")),
        str(with_value("Id", "0")),
        str(with_value("ReferenceId", "")),
    };
    EXPECT_EQ(own_order_rows(values).size(), 2U);
    // The market page builder does not apply those conditions, so the same five values give five
    // rows.
    EXPECT_EQ(market_order_rows(values).size(), 5U);

    auto typed = [](const char* type, const char* fetched) {
        std::string members = base_members;
        // The 7 is the length of "offer" with its two quotes; the new type is put back with quotes
        // of its own.
        members.replace(members.find("\"offer\""), 7, std::string("\"") + type + "\"");
        return str(order(members + ",\"HasBuyerFetched\":" + fetched));
    };
    // An entry is left out when its type is exactly "request" and its fetched flag is true; either
    // condition alone is not enough.
    std::vector<photon::PhotonValue> finished = {
        typed("request", "true"),   // a fetched buy order: left out
        typed("offer", "true"),     // kept
        typed("request", "false"),  // kept
        typed("Request", "true"),   // kept: the comparison is exact
    };
    auto rows = finished_auction_rows(finished);
    ASSERT_EQ(rows.size(), 3U);
    // The kept rows stay in input order, so row 0 comes from the second value.
    EXPECT_EQ(rows[0].kind, "offer");
    EXPECT_EQ(rows[1].kind, "request");
    EXPECT_EQ(rows[2].kind, "Request");
    EXPECT_EQ(rows[0], (AuctionRow{11, "r-1", "T4_BAG", 2, 123.4567, 3, "offer"}));
    // The fetched flag has no influence on own orders, so all four values pass that filter.
    EXPECT_EQ(own_order_rows(finished).size(), 4U);
}

}  // namespace
}  // namespace tq::game
