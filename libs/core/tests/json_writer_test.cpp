/*
 * Checks the text JsonWriter produces, compact and pretty, and how floating-point numbers are
 * formatted. It also checks two promises about memory: writing numbers allocates nothing, and a
 * document spilled through a sink in small pieces equals the one written whole.
 */
#include "tq/core/json_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "tq/core/testing/allocation_counter.hpp"

namespace tq::core {
namespace {

TEST(FormatDouble, ShortestRoundTripWithFraction) {
    struct Case {
        double value;
        const char* text;
    };
    // The cases pin where the form changes: 1e15 is still written out with ".0" added, while 1e16
    // takes an exponent; 0.00001 is written out, while 0.000001 becomes 1e-6. NaN and the
    // infinities become null, since JSON has no number for them.
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {123456.789, "123456.789"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e17, "1.5e17"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.25e-7, "1.25e-7"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_double(c.value), c.text) << c.text;
}

TEST(JsonWriter, NumbersGoStraightIntoTheOutput) {
    // Seventeen-digit doubles and big exponents need no temporary text on the way.
    std::string out;
    // Room is reserved up front, so growth of the output string is not counted against the writer.
    out.reserve(4096);
    JsonWriter writer(out);
    writer.begin_array();
    // The count starts after begin_array, so the check covers just the numbers and the closing
    // bracket.
    std::size_t before = testing::allocation_count();
    for (double v : {0.1234567890123456789, 1.7976931348623157e308, -2.2250738585072014e-308, 42.0})
        writer.number(v);
    // The float form must keep the float's short digits; widened to double, 0.1f would read
    // 0.10000000149011612.
    writer.number(0.1f);
    writer.end_array();
    EXPECT_EQ(testing::allocation_count(), before);
    EXPECT_EQ(out, "[0.12345678901234568,1.7976931348623157e308,-2.2250738585072014e-308,42.0,0.1]");
}

TEST(JsonWriter, SpilledDocumentsMatchTheWholeOnes) {
    // The same document written whole and spilled through a sink with a tiny threshold: the pieces add up
    // to the whole text, and none is much longer than the threshold.
    const std::uint8_t bytes[] = {0x00, 0x01, 0xAB, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
    // One lambda writes both documents, so any difference between them can only come from the
    // spilling.
    auto write = [&](JsonWriter& json) {
        json.begin_object();
        json.field("text", std::string_view("a \"quoted\"\n line\twith\x01 escapes, é and more text"));
        json.key("bytes").hex(bytes);
        json.key("list").begin_array();
        for (int i = 0; i < 20; ++i)
            json.number(static_cast<std::int64_t>(i * 1000));
        json.end_array();
        json.end_object();
    };
    std::string whole;
    JsonWriter plain(whole);
    write(plain);

    std::string held, joined;
    std::size_t longest = 0;
    JsonWriter spilled(held);
    spilled.spill_into(
        [&](std::string_view part) {
            joined += part;
            longest = std::max(longest, part.size());
        },
        8);
    write(spilled);
    // What is still in held at the end has not reached the sink yet; without the flush, joined
    // would lack the tail.
    spilled.flush();
    EXPECT_EQ(joined, whole);
    EXPECT_TRUE(held.empty());
    EXPECT_LT(longest, 2u * 8 + 6);  // a slice, plus the escapes it needed
    EXPECT_NE(whole.find(R"("bytes":"0001abff10203040506070")"), std::string::npos);
}

TEST(FormatFloat, UsesTheFloatsOwnDigits) {
    EXPECT_EQ(format_float(0.1f), "0.1");
    EXPECT_EQ(format_float(1.5f), "1.5");
    EXPECT_EQ(format_float(3.4028235e38f), "3.4028235e38");
}

TEST(JsonWriter, CompactNestedDocument) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().field("type", "zone").field("at", std::uint64_t{1700000000000});
    w.key("list").begin_array().number(std::int64_t{-1}).number(2.0).null().boolean(true).end_array();
    w.key("empty").begin_object().end_object();
    w.key("text").string("a\"b\\c\n\x01\xc3\xa9");
    w.end_object();
    EXPECT_EQ(out,
              "{\"type\":\"zone\",\"at\":1700000000000,\"list\":[-1,2.0,null,true],\"empty\":{},"
              "\"text\":\"a\\\"b\\\\c\\n\\u0001\xc3\xa9\"}");
}

TEST(JsonWriter, PrettyFormIndentsTwoSpaces) {
    std::string out;
    JsonWriter w(out, JsonWriter::Style::pretty);
    w.begin_object().field("a", std::int64_t{1});
    // The inner array is empty and must stay "[]" on one line, with no line break or indent
    // inside.
    w.key("b").begin_array().number(std::int64_t{2}).begin_array().end_array().end_array();
    w.end_object();
    EXPECT_EQ(out, "{\n  \"a\": 1,\n  \"b\": [\n    2,\n    []\n  ]\n}");
}

TEST(JsonWriter, ExtremeIntegersAreExact) {
    std::string out;
    JsonWriter w(out);
    // Neither a double, with its 53 bits of precision, nor one signed 64-bit type could carry both
    // values exactly.
    w.begin_array()
        .number(std::numeric_limits<std::int64_t>::min())
        .number(std::numeric_limits<std::uint64_t>::max())
        .end_array();
    EXPECT_EQ(out, "[-9223372036854775808,18446744073709551615]");
}

}  // namespace
}  // namespace tq::core
