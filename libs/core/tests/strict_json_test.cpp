/*
 * Reads JSON text into C++ structs with tq::core::json::read and checks both the values and the
 * exact error texts. The Record and Enum specializations below tell the reader which key fills
 * which member, which keys must be present and which words an enum accepts. The tests cover every
 * kind of member, unknown and repeated keys, a table of faults with their line and column, and the
 * nesting limit.
 */
#include "tq/core/strict_json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

enum class Colour : std::uint8_t { red, green, blue };

struct Inner {
    std::string id;
    // Empty both when the key is absent and when its value is null.
    std::optional<std::uint8_t> level;
};

struct Outer {
    std::uint32_t version = 0;
    std::string label;
    // The default is not zero, so a test can see that an absent key leaves the member untouched.
    std::uint8_t small = 7;
    std::int64_t big = 0;
    std::uint64_t huge = 0;
    std::optional<double> weight;
    bool flag = false;
    Colour colour = Colour::red;
    // The optional lets a null stand in the list as an empty element; a plain Inner could not show
    // it.
    std::vector<std::optional<Inner>> inners;
    std::map<std::string, std::int64_t, std::less<>> counts;
    tq::core::json::Members<std::string> names;
};

}  // namespace

// These specializations stand ahead of the tests because C++ wants them declared before the first
// use that would instantiate them.
template <>
struct tq::core::json::Enum<Colour> {
    // Only its position ties a word to an enum value: words[2] is "blue" and Colour::blue is 2.
    // Reordering one without the other would read the wrong colour.
    static constexpr std::array<std::string_view, 3> words{"red", "green", "blue"};
};

template <>
struct tq::core::json::Record<Inner> {
    // This name shows up in error texts, as in "expected struct Inner".
    static constexpr std::string_view name = "Inner";
    static auto fields() {
        // A missing "id" is an error, while "level" may be left out.
        return std::array{field<&Inner::id>("id", required), field<&Inner::level>("level", optional)};
    }
};

template <>
struct tq::core::json::Record<Outer> {
    static constexpr std::string_view name = "Outer";
    static auto fields() {
        // Only "version" is required, so the fault cases can stay short and test one other member
        // at a time.
        return std::array{
            field<&Outer::version>("version", required), field<&Outer::label>("label", optional),
            field<&Outer::small>("small", optional),     field<&Outer::big>("big", optional),
            field<&Outer::huge>("huge", optional),       field<&Outer::weight>("weight", optional),
            field<&Outer::flag>("flag", optional),       field<&Outer::colour>("colour", optional),
            field<&Outer::inners>("inners", optional),   field<&Outer::counts>("counts", optional),
            field<&Outer::names>("names", optional),
        };
    }
};

namespace tq::core::json {
namespace {

TEST(StrictJson, ReadsEveryKindOfMember) {
    Outer out;
    auto r = read(R"({"version": 3, "label": "a\"b\u00e9", "big": -9223372036854775808,
        "huge": 18446744073709551615, "weight": 2, "flag": true, "colour": "blue",
        "inners": [{"id": "X", "level": null}, null, {"level": 4, "id": "Y"}],
        "counts": {"a": 1, "b": 2, "a": 3}, "names": {"EN": "one", "FR": "un", "EN": "uno"}} )",
                  out);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(out.version, 3u);
    EXPECT_EQ(out.label, "a\"b\xc3\xa9");
    EXPECT_EQ(out.small, 7);  // absent: the member's default
    // The smallest i64 and the largest u64 must arrive exact; a detour through double would round
    // the latter.
    EXPECT_EQ(out.big, INT64_MIN);
    EXPECT_EQ(out.huge, UINT64_MAX);
    // The text has the integer 2: a double member takes integers, though an integer member refuses
    // 1.0.
    EXPECT_EQ(out.weight, 2.0);
    EXPECT_TRUE(out.flag);
    EXPECT_EQ(out.colour, Colour::blue);
    ASSERT_EQ(out.inners.size(), 3u);
    EXPECT_EQ(out.inners[0]->id, "X");
    EXPECT_FALSE(out.inners[0]->level);
    EXPECT_FALSE(out.inners[1]);
    EXPECT_EQ(out.inners[2]->level, 4);
    // "a" comes twice, as 1 and then 3. A map keeps the later value, whereas a repeated struct
    // field is an error.
    EXPECT_EQ(out.counts, (std::map<std::string, std::int64_t, std::less<>>{{"a", 3}, {"b", 2}}));
    EXPECT_EQ(*out.names.find("EN"), "uno");  // the later duplicate wins
    EXPECT_EQ(*out.names.find("FR"), "un");
    EXPECT_EQ(out.names.find("DE"), nullptr);
}

TEST(StrictJson, SkipsUnknownKeysWithTheirWholeValue) {
    Outer out;
    // The "version" inside "other" belongs to the skipped value. If it were taken for the struct's
    // own, the real one would fail as a duplicate field.
    auto r = read(R"({"other": {"version": [1, {"x": null}], "y": "z"}, "version": 1, "more": [[[]]]})", out);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(out.version, 1u);
}

TEST(StrictJson, FaultTable) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        const char* error;
    };
    // Columns count from 1 and mostly point at the last character read. In the first case, the
    // second "version" key fills columns 16 to 24, so the error says 24. For null in {"version":
    // null} it is 16, the final l. A map or sequence in the wrong place is reported at its opening
    // bracket, and a missing field at the closing brace.
    const Case cases[] = {
        {R"({"version": 1, "version": 2})", "duplicate field `version` at line 1 column 24"},
        {R"({"label": "x"})", "missing field `version` at line 1 column 14"},
        {R"({"version": null})", "invalid type: null, expected u32 at line 1 column 16"},
        {R"({"version": 1, "small": 256})", "invalid value: integer `256`, expected u8 at line 1 column 27"},
        {R"({"version": 1, "small": -1})", "invalid value: integer `-1`, expected u8 at line 1 column 26"},
        {R"({"version": 1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 15"},
        {R"({"version": 1e2})", "invalid type: floating point `1e2`, expected u32 at line 1 column 15"},
        {R"({"version": 4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
        {R"({"version": 1, "big": 9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 41"},
        {R"({"version": 1, "huge": 18446744073709551616})",
         "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 43"},
        {R"({"version": "1"})", "invalid type: string \"1\", expected u32 at line 1 column 15"},
        {R"({"version": 1, "label": 5})", "invalid type: integer `5`, expected a string at line 1 column 25"},
        {R"({"version": 1, "flag": "yes"})",
         "invalid type: string \"yes\", expected a boolean at line 1 column 28"},
        {R"({"version": 1, "colour": "pink"})",
         "unknown variant `pink`, expected one of `red`, `green`, `blue` at line 1 column 31"},
        {R"({"version": 1, "inners": {}})", "invalid type: map, expected a sequence at line 1 column 26"},
        {R"({"version": 1, "inners": [5]})",
         "invalid type: integer `5`, expected struct Inner at line 1 column 27"},
        {R"({"version": 1, "inners": [{}]})", "missing field `id` at line 1 column 28"},
        {R"({"version": 1, "counts": []})", "invalid type: sequence, expected a map at line 1 column 26"},
        {R"([])", "invalid type: sequence, expected struct Outer at line 1 column 1"},
        {"{\"version\": 1}\n x", "trailing characters at line 2 column 2"},
        {R"({"version": 1}})", "trailing characters at line 1 column 15"},
        // The parser underneath stops at a NUL byte as if the text ended there.
        {"{\"version\": 1}\0x"sv, "trailing characters at line 1 column 15"},
        {"{\"version\": 1} \0"sv, "trailing characters at line 1 column 16"},
        {"{\"version\": \0 1}"sv,
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at "
         "line 1 column 13"},
        {R"({"version": 1)",
         "syntax error while parsing object - unexpected end of input; expected '}' at line 1 "
         "column 13"},
        {R"({"version": tru})",
         "syntax error while parsing value - invalid literal; last read: '\"version\": tru}' at line 1 "
         "column 16"},
        {"\xEF\xBB\xBF{\"version\": 1}", "byte-order mark at line 1 column 1"},
        {"",
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at "
         "line 1 column 0"},
    };
    for (const auto& c : cases) {
        // A fresh Outer for each case, so that values from an earlier text cannot carry over.
        Outer out;
        auto r = read(c.text, out);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(StrictJson, TrailingWhiteSpaceIsAllowed) {
    Outer out;
    // Space, tab, carriage return and line feed are the four characters JSON counts as white
    // space.
    EXPECT_TRUE(read("{\"version\": 1} \t\r\n", out).ok());
}

TEST(StrictJson, NestingDepthLimit) {
    // The outer object is one level, so depth - 1 arrays follow: a depth of 3 gives {"version": 1,
    // "other": [[]]}.
    auto nested = [](int depth) {
        return R"({"version": 1, "other": )" + std::string(static_cast<std::size_t>(depth - 1), '[') +
               std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
    };
    Outer out;
    // The limit itself is still allowed; one level more fails. The arrays sit under an unknown
    // key, so skipped values count towards the depth too.
    EXPECT_TRUE(read(nested(max_depth), out).ok());
    auto r = read(nested(max_depth + 1), out);
    ASSERT_FALSE(r.ok());
    // rfind with position 0 tests the start of the text only. The column is left out, as it would
    // move with max_depth.
    EXPECT_EQ(r.error().rfind("recursion limit exceeded at line 1", 0), 0u) << r.error();
}

TEST(StrictJson, KeysMatchExactly) {
    Outer out;
    auto r = read(R"({"Version": 1})", out);
    ASSERT_FALSE(r.ok());
    // "Version" is skipped as an unknown key, so the fault is the missing `version`, reported at
    // the closing brace in column 14.
    EXPECT_EQ(r.error(), "missing field `version` at line 1 column 14");
}

}  // namespace
}  // namespace tq::core::json
