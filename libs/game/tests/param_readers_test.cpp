// Each reader over a table of parameter values: every numeric width, mixed arrays, absent keys.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "message_fixture.hpp"
#include "tq/game/param_readers.hpp"

namespace tq::game {
namespace {

using namespace testing_fixture;

// A message holding one value under key 1 (or nothing when `value` is absent).
NamedMessage with_p1(std::optional<photon::PhotonValue> value) {
    // An absent value leaves the parameter list empty, so the readers meet a missing key and not a
    // null value.
    Params params;
    if (value) params.emplace_back(1, std::move(*value));
    return message(photon::MessageKind::Event, "X", params);
}

// T is the full result type of the reader, so a case can tell an empty optional from a zero or an
// empty list.
template <typename T>
struct ReaderCase {
    const char* label;
    std::optional<photon::PhotonValue> value;
    T expected;
};

TEST(ParamReaders, ReadInt) {
    // The type decides, not the value: 5.0 is whole and still gives nothing, because floating
    // types are refused outright. A byte of 200 stays 200, while a short of -3 keeps its sign when
    // widened.
    std::vector<ReaderCase<std::optional<std::int64_t>>> cases = {
        {"byte is unsigned", b(200), 200},
        {"short sign-extends", s16(-3), -3},
        {"int", i32(INT32_MIN), INT32_MIN},
        {"long", i64(INT64_MAX), INT64_MAX},
        {"double is no integer", f64(5.0), std::nullopt},
        {"float is no integer", f32(5.0F), std::nullopt},
        {"bool", flag(true), std::nullopt},
        {"string", str("5"), std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_int(with_p1(c.value), 1), c.expected) << c.label;
}

TEST(ParamReaders, ReadNumberAndAmount) {
    // The limit of 2^63 is inclusive. INT64_MAX has no exact double and rounds up to
    // 9223372036854775808.0, so an exclusive limit would lose the largest long. 1e19 lies above
    // the limit in either sign and is refused, as are infinity and NaN.
    std::vector<ReaderCase<std::optional<double>>> numbers = {
        {"byte", b(255), 255.0},
        {"short", s16(-7), -7.0},
        {"int", i32(12345), 12345.0},
        {"long max rounds to 2^63 and is kept", i64(INT64_MAX), 9223372036854775808.0},
        {"float widened", f32(1.5F), 1.5},
        {"double", f64(-0.25), -0.25},
        {"double beyond 2^63", f64(1e19), std::nullopt},
        {"negative beyond 2^63", f64(-1e19), std::nullopt},
        {"infinity", f64(INFINITY), std::nullopt},
        {"NaN", f64(NAN), std::nullopt},
        {"string", str("1"), std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(read_number(with_p1(c.value), 1), c.expected) << c.label;

    // Amounts are stored as ten-thousandths: 12345 / 10000 = 1.2345.
    EXPECT_EQ(read_amount(with_p1(i32(12345)), 1), 1.2345);
    // After division 1e19 would be 1e15 and would pass, so the order of the two steps shows in the
    // result.
    EXPECT_EQ(read_amount(with_p1(f64(1e19)), 1), std::nullopt);  // the 2^63 check comes before the division
}

TEST(ParamReaders, ReadNumberOrZeroAndIntOrZero) {
    // Zero stands for a missing key alone. A value that is present but unreadable, such as text or
    // NaN, still gives nothing, so callers can tell bad data from an omitted default.
    EXPECT_EQ(read_number_or_zero(with_p1(std::nullopt), 1), 0.0);
    EXPECT_EQ(read_number_or_zero(with_p1(s16(-4)), 1), -4.0);
    EXPECT_EQ(read_number_or_zero(with_p1(str("x")), 1), std::nullopt);
    EXPECT_EQ(read_number_or_zero(with_p1(f64(NAN)), 1), std::nullopt);

    // read_int_or_zero takes no key and reads key 0, so this helper places the value there instead
    // of under key 1.
    auto p0 = [](std::optional<photon::PhotonValue> v) {
        Params params;
        if (v) params.emplace_back(0, std::move(*v));
        return message(photon::MessageKind::Event, "X", params);
    };
    EXPECT_EQ(read_int_or_zero(p0(std::nullopt)), 0);
    EXPECT_EQ(read_int_or_zero(p0(b(9))), 9);
    EXPECT_EQ(read_int_or_zero(p0(f64(9))), std::nullopt);
}

TEST(ParamReaders, Texts) {
    // An empty string is a real value to read_text but counts as missing for read_nonempty_text.
    // Bytes are not taken as text, even when they hold a printable character.
    EXPECT_EQ(read_text(with_p1(str("")), 1), std::string());
    EXPECT_EQ(read_nonempty_text(with_p1(str("")), 1), std::nullopt);
    EXPECT_EQ(read_nonempty_text(with_p1(str("Ann")), 1), "Ann");
    EXPECT_EQ(read_text(with_p1(bytes({65})), 1), std::nullopt);
    EXPECT_EQ(read_text(with_p1(std::nullopt), 1), std::nullopt);
}

TEST(ParamReaders, ReadHex) {
    // Numbers are cut to whole values and clamped to 0..255, then written as two lower-case
    // digits: 300 gives ff, -4 gives 00 and 15.9 gives 0f. One item that is not a number voids the
    // whole result, and empty input gives nothing instead of an empty string.
    std::vector<ReaderCase<std::optional<std::string>>> cases = {
        {"bytes", bytes({0x0a, 0xff}), "0aff"},
        {"numbers clamped and truncated", arr({i32(1), i32(300), i32(-4)}), "01ff00"},
        {"fractions truncate, NaN is 0", arr({f64(15.9), f64(NAN), f32(255.5F)}), "0f00ff"},
        {"empty bytes", bytes({}), std::nullopt},
        {"empty array", arr({}), std::nullopt},
        {"mixed array", arr({i32(1), str("x")}), std::nullopt},
        {"string", str("0a"), std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_hex(with_p1(c.value), 1), c.expected) << c.label;
    // Covers the leading zero and both sides of the sign bit: 0x80 must print as 80 and not as a
    // sign-extended value.
    const std::uint8_t all[] = {0x00, 0x7f, 0x80, 0xff};
    EXPECT_EQ(hex_encode(all), "007f80ff");
    // The plain encoder returns an empty string for no bytes; turning that case into a missing
    // value is left to read_hex.
    EXPECT_EQ(hex_encode({}), "");
}

TEST(ParamReaders, ReadIntList) {
    using List = std::vector<std::int64_t>;
    // Items that are no integer become 0 instead of being dropped, so the others keep their index:
    // {3, "x", 5.5, 7} gives {3, 0, 0, 7}. A missing or unreadable parameter gives an empty list,
    // so the two cannot be told apart here.
    std::vector<ReaderCase<List>> cases = {
        {"mixed array keeps its length", arr({i32(3), str("x"), f64(5.5), i64(7)}), List{3, 0, 0, 7}},
        {"every width", arr({b(255), s16(-1), i32(2), i64(-3)}), List{255, -1, 2, -3}},
        {"bytes", bytes({1, 200}), List{1, 200}},
        {"string", str("x"), List{}},
        {"absent", std::nullopt, List{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_int_list(with_p1(c.value), 1), c.expected) << c.label;
}

TEST(ParamReaders, ReadFirstPositive) {
    // The first item alone supplies the result, so {0, 12} gives nothing although 12 is positive.
    // The rest still has to be numeric: {3, "x"} is refused as a whole. Fractions are cut off, and
    // 1e300 saturates to INT64_MAX where read_number would refuse it.
    std::vector<ReaderCase<std::optional<std::int64_t>>> cases = {
        {"zero first", arr({i32(0), i32(12)}), std::nullopt},
        {"fraction truncated", arr({f64(12.9), i32(0)}), 12},
        {"huge saturates", arr({f64(1e300)}), INT64_MAX},
        {"negative", arr({s16(-1)}), std::nullopt},
        {"NaN", arr({f64(NAN)}), std::nullopt},
        {"bytes", bytes({7}), 7},
        {"empty", arr({}), std::nullopt},
        {"mixed", arr({i32(3), str("x")}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_first_positive(with_p1(c.value), 1), c.expected) << c.label;
}

TEST(ParamReaders, ReadPosition) {
    // read_position has no key argument and looks under key 4, which the last check confirms by
    // placing a good pair under key 1.
    auto p4 = [](photon::PhotonValue v) {
        return message(photon::MessageKind::Event, "X", {{4, std::move(v)}});
    };
    // Two numbers are the minimum; a third one is ignored, and the numeric types may be mixed.
    EXPECT_EQ(read_position(p4(arr({f64(1.5)}))), std::nullopt);
    EXPECT_EQ(read_position(p4(arr({f64(1.5), f32(2.5F), f64(3.5)}))), (Position{1.5, 2.5}));
    EXPECT_EQ(read_position(p4(arr({i32(-1), b(2)}))), (Position{-1, 2}));
    EXPECT_EQ(read_position(with_p1(arr({f64(1), f64(2)}))), std::nullopt);  // wrong key
}

TEST(ParamReaders, ReadEquipment) {
    using List = std::vector<std::int64_t>;
    std::vector<photon::PhotonValue> twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.push_back(i32(i));
    // The result has ten entries whatever arrives, so callers can index it without a size check.
    // Longer lists are cut, shorter ones are filled with 0, and negative or NaN items also become
    // 0. A fraction is truncated, so 2.7 gives 2.
    std::vector<ReaderCase<List>> cases = {
        {"first ten kept", arr(twelve), List{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"padded with zeros", arr({i32(5), i32(-1)}), List{5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"NaN and fractions", arr({f64(NAN), f64(2.7)}), List{0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"unreadable", str("x"), List(10, 0)},
        {"absent", std::nullopt, List(10, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_equipment(with_p1(c.value), 1), c.expected) << c.label;
}

TEST(ParamReaders, ReadSecondAmount) {
    // The second item is scaled by 10000, so 30000 gives 3.0. A byte string works as a list of
    // numbers too: its second byte, 100, gives 0.01.
    EXPECT_EQ(read_second_amount(with_p1(arr({i32(7), i32(30000)})), 1), 3.0);
    EXPECT_EQ(read_second_amount(with_p1(arr({i32(7)})), 1), std::nullopt);
    EXPECT_EQ(read_second_amount(with_p1(bytes({0, 100})), 1), 0.01);
}

TEST(ParamReaders, ReadItemQuality) {
    // Builds the two parameters the quality depends on: key 6 acts as a gate and key 7 holds the
    // quality.
    auto q = [](std::optional<photon::PhotonValue> p6, photon::PhotonValue p7) {
        Params params{{7, std::move(p7)}};
        if (p6) params.emplace_back(6, std::move(*p6));
        return read_item_quality(message(photon::MessageKind::Event, "X", params));
    };
    // The gate needs text under key 6, even an empty one. The quality must be of an integer type;
    // 5 is accepted while 0 and 6 are out of range, and the double 3 is refused despite its whole
    // value.
    EXPECT_EQ(q(std::nullopt, i32(3)), std::nullopt);
    EXPECT_EQ(q(str("x"), i32(0)), std::nullopt);
    EXPECT_EQ(q(str("x"), i32(6)), std::nullopt);
    EXPECT_EQ(q(str(""), s16(5)), 5);
    EXPECT_EQ(q(i32(1), i32(3)), std::nullopt);
    EXPECT_EQ(q(str("x"), f64(3)), std::nullopt);
}

TEST(ParamReaders, WholeNumbersAndReturnedItems) {
    auto m = message(photon::MessageKind::Event, "X",
                     {{2, arr({i32(2), f64(2.5), i32(-1), i64(4), f64(1e19)})},
                      {3, arr({i32(10), i32(0), i32(11)})},
                      {4, arr({i32(1), i32(5)})}});
    // Under key 2 the fraction, the negative and the value too large for 64 bits are dropped,
    // which leaves {2, 4}.
    EXPECT_EQ(read_whole_numbers(m), (std::vector<std::int64_t>{2, 4}));
    // Zero survives the reduction and keeps its place: 10 pairs with 1, then 0 pairs with 5 and is
    // dropped as an item, and 11 has no quantity left. Were zero removed earlier, 11 would wrongly
    // pair with 5.
    EXPECT_EQ(read_returned_items(m), (std::vector<ItemCount>{{10, 1}}));
    // Each list is reduced on its own before pairing: the dropped 2.5 shifts the later quantities.
    auto shifted = message(photon::MessageKind::Event, "X",
                           {{3, arr({i32(1), i32(2)})}, {4, arr({f64(2.5), i32(6), i32(7)})}});
    EXPECT_EQ(read_returned_items(shifted), (std::vector<ItemCount>{{1, 6}, {2, 7}}));
    EXPECT_TRUE(read_whole_numbers(message(photon::MessageKind::Event, "X", {})).empty());
}

TEST(ParamReaders, ReadProgress) {
    // Keys 1 and 2 are passed to the reader explicitly; either list can be left out to test a
    // missing key.
    auto progress = [](std::optional<photon::PhotonValue> texts, std::optional<photon::PhotonValue> counts) {
        Params params;
        if (texts) params.emplace_back(1, std::move(*texts));
        if (counts) params.emplace_back(2, std::move(*counts));
        return read_progress(message(photon::MessageKind::Event, "X", params), 1, 2);
    };
    using Pairs = std::vector<ProgressPair>;
    // Text i pairs with count i. A double is accepted as a count when it is whole, so f64(0) works
    // while 2.5 voids the result.
    EXPECT_EQ(progress(arr({str("A.b"), str("C_1")}), arr({i32(3), f64(0)})),
              (Pairs{{"A.b", 3}, {"C_1", 0}}));
    // No texts and no counts agree in length, so the result is an empty list and not a failure.
    EXPECT_EQ(progress(arr({}), std::nullopt), Pairs{});
    EXPECT_EQ(progress(arr({str("A")}), std::nullopt), std::nullopt);  // counts absent but texts present
    EXPECT_EQ(progress(arr({str("A")}), arr({f64(2.5)})), std::nullopt);
    EXPECT_EQ(progress(arr({str("A")}), arr({i32(-1)})), std::nullopt);
    // 2^53 is refused and 2^53 - 1 accepted: above that limit doubles no longer represent each
    // whole number exactly.
    EXPECT_EQ(progress(arr({str("A")}), arr({f64(9007199254740992.0)})), std::nullopt);
    EXPECT_EQ(progress(arr({str("A")}), arr({f64(9007199254740991.0)})), (Pairs{{"A", 9007199254740991}}));
    EXPECT_EQ(progress(arr({str("a b")}), arr({i32(1)})), std::nullopt);
    // 161 characters is one more than an identifier may have; one bad text voids the complete
    // list.
    EXPECT_EQ(progress(arr({str(std::string(161, 'a'))}), arr({i32(1)})), std::nullopt);
    EXPECT_EQ(progress(bytes({65}), std::nullopt), std::nullopt);
    EXPECT_EQ(progress(arr({str("A")}), str("1")), std::nullopt);
    EXPECT_EQ(progress(std::nullopt, std::nullopt), std::nullopt);

    // Tests both sides of the entry limit: 5000 pairs pass and 5001 give nothing, so an oversized
    // list is not cut to fit. The counts arrive as bytes, which serve as a list of numbers.
    for (std::size_t n : {std::size_t{5000}, std::size_t{5001}}) {
        std::vector<photon::PhotonValue> texts(n, str("E"));
        std::vector<std::uint8_t> counts(n, 1);
        auto result = progress(arr(std::move(texts)), bytes(std::move(counts)));
        EXPECT_EQ(result.has_value(), n == 5000) << n;
    }
}

TEST(ParamReaders, SmallBuilders) {
    auto m = message(photon::MessageKind::Event, "X",
                     {{0, str("c")}, {2, i32(1500)}, {3, i32(1500)}, {7, i64(30000)}});
    // Keys 2 and 3 hold the same 1500, so the two totals differ by scaling alone: infamy is taken
    // as it is, standing is divided by 10000 and gives 0.15.
    EXPECT_EQ(build_infamy_gained(5, 1, 2.0, m).total, 1500.0);
    EXPECT_EQ(build_standing_gained(5, 1, 2.0, m).total, 0.15);
    auto mf = build_might_and_favor(5, 1.0, 0.0, m);
    EXPECT_EQ(mf.category, 0);  // p0 holds a string
    // Favor is scaled as well: 30000 / 10000 = 3.0.
    EXPECT_EQ(mf.favor_total, 3.0);
    EXPECT_EQ(mf.at, 5U);
}

}  // namespace
}  // namespace tq::game
