// The reading rules applied to each of the four documents: what parses, what fails and with which text.

#include <gtest/gtest.h>

#include <string>

#include "tq/data/catalog.hpp"
#include "tq/data/consumables.hpp"
#include "tq/data/ids.hpp"
#include "tq/data/zones.hpp"

namespace tq::data {
namespace {

// Pins down how strictly the four parsers read, by feeding them texts and comparing the result or
// the complete error message. expect_faults runs a table of broken texts through one parser, and
// separate cases cover what must still parse. Messages end in a line and column counted from 1, so
// a change to the spacing or the key order of a test text moves the expected numbers. Columns
// mostly point at the last character read: the end of a wrong value or repeated key, or the
// closing brace of an object that lacks a field.
struct Fault {
    std::string text;
    std::string error;  // the whole error text
};

// Takes any parser whose result offers ok() and error(), so one helper serves the four documents.
template <typename Parse>
void expect_faults(Parse parse, const std::vector<Fault>& faults) {
    for (const auto& f : faults) {
        auto r = parse(f.text);
        // A text that parses has no error to compare, so the helper stops there and leaves the
        // rest of its table unchecked. The calling test itself goes on.
        ASSERT_FALSE(r.ok()) << f.text;
        EXPECT_EQ(r.error(), f.error) << f.text;
    }
}

/// `depth` nested arrays: "[[...]]".
std::string nested(int depth) {
    const auto n = static_cast<std::size_t>(depth);
    return std::string(n, '[') + std::string(n, ']');
}

TEST(CatalogReading, Faults) {
    // With the opening brace this takes up columns 1 to 21. A second copy after a comma has its
    // key in columns 23 to 28, hence the duplicate reported at column 28.
    const std::string meta = R"("meta":{"version":1})";
    // The nesting limit counts the document itself: its brace is level 1, so the last of 128
    // brackets is level 129. The arrays start at column 31, which puts that bracket at 31 + 127 =
    // 158. The text with a NUL byte is built with an explicit length, since a plain literal would
    // end at the NUL.
    expect_faults(
        parse_catalog,
        {
            {R"({"meta":{"version":1,"version":2}})",
             "Invalid catalog: duplicate field `version` at line 1 column 30"},
            {"{" + meta + "," + meta + "}", "Invalid catalog: duplicate field `meta` at line 1 column 28"},
            {R"({"items":[]})", "Invalid catalog: missing field `meta` at line 1 column 12"},
            {R"({"meta":{"generatedAt":"x"}})",
             "Invalid catalog: missing field `version` at line 1 column 27"},
            {R"({"meta":{"version":1.0}})",
             "Invalid catalog: invalid type: floating point `1.0`, expected u32 at line 1 column 22"},
            {R"({"meta":{"version":-1}})",
             "Invalid catalog: invalid value: integer `-1`, expected u32 at line 1 column 21"},
            {"{" + meta + R"(,"items":[{"id":"A","tier":256}]})",
             "Invalid catalog: invalid value: integer `256`, expected u8 at line 1 column 51"},
            {"{" + meta + R"(,"items":[{"id":"A","tier":4.5}]})",
             "Invalid catalog: invalid type: floating point `4.5`, expected u8 at line 1 column 51"},
            {"{" + meta + R"(,"items":[{"id":"A","enchant":null}]})",
             "Invalid catalog: invalid type: null, expected u8 at line 1 column 55"},
            {"{" + meta + R"(,"items":[{"id":null}]})",
             "Invalid catalog: invalid type: null, expected a string at line 1 column 41"},
            {"{" + meta + R"(,"items":[{"tier":1}]})",
             "Invalid catalog: missing field `id` at line 1 column 41"},
            {"{" + meta + R"(,"items":[{"id":"A","names":{"EN-US":7}}]})",
             "Invalid catalog: invalid type: integer `7`, expected a string at line 1 column 59"},
            {"{" + meta + R"(,"items":["A"]})",
             "Invalid catalog: invalid type: string \"A\", expected struct ItemInfo at line 1 column 34"},
            {"{" + meta + R"(,"maps":{"0000":{"kind":"CITY"}}})",
             "Invalid catalog: missing field `name` at line 1 column 52"},
            {"{" + meta + R"(,"mobs":[{"id":"M","hitpoints":"high"}]})",
             "Invalid catalog: invalid type: string \"high\", expected f64 at line 1 column 58"},
            {"{" + meta + "} x", "Invalid catalog: trailing characters at line 1 column 24"},
            {"{" + meta + "}}", "Invalid catalog: trailing characters at line 1 column 23"},
            {"{" + meta + std::string("}\0{}", 4),
             "Invalid catalog: trailing characters at line 1 column 23"},
            {"{" + meta + R"(,"other":)" + nested(128) + "}",
             "Invalid catalog: recursion limit exceeded at line 1 column 158"},
        });
}

// Keys that are not known are skipped at any level, but what they hold must still be well-formed
// and within the nesting limit.
TEST(CatalogReading, DefaultsUnknownKeysAndNulls) {
    // Depth 128 in all (the document, one key's value of 127 nested arrays) is still read.
    auto r = parse_catalog(R"({"meta":{"version":1,"unknown":{"a":[1,{"b":null}]}},"other":)" + nested(127) +
                           R"(,"items":[null,{"id":"A","tier":null,"category":null,"extra":[true]}],)"
                           R"("maps":{"0000":{"name":"Town","kind":null}}})");
    ASSERT_TRUE(r.ok()) << r.error();
    // The first star opens the result, the second the shared pointer. c refers into r, so r has to
    // outlive it.
    const Catalog& c = **r;
    EXPECT_EQ(c.meta().version, 1u);
    EXPECT_EQ(c.meta().mob_index_offset, 0);
    EXPECT_TRUE(c.meta().locales.empty());
    ASSERT_EQ(c.items().size(), 2u);
    EXPECT_FALSE(c.items()[0]);
    // For tier, category and kind, null means the same as leaving the key out. That does not hold
    // for enchant: left out it is 0, but null is an error.
    EXPECT_FALSE(c.items()[1]->tier);
    EXPECT_EQ(c.items()[1]->enchant, 0);
    EXPECT_FALSE(c.items()[1]->category);
    EXPECT_FALSE(c.map_info("0000")->kind);

    // Blanks around the document and a final line feed do not count as trailing characters.
    auto bare = parse_catalog(R"( {"meta":{"version":1}} )"
                              "\n");
    ASSERT_TRUE(bare.ok()) << bare.error();
    EXPECT_TRUE((*bare)->items().empty());
    EXPECT_TRUE((*bare)->spells().empty());
    EXPECT_TRUE((*bare)->mobs().empty());
    EXPECT_TRUE((*bare)->maps().empty());
}

// Codes are written as JSON keys, hence as text, and are read as signed 64-bit decimal numbers. A
// sign and leading zeros are accepted, so different keys can mean the same code.
TEST(IdsReading, CodeKeys) {
    auto r = parse_ids(
        R"({"events":{"+5":"Plus","-5":"Minus","-9223372036854775808":"Lowest","0007":"Padded"},"operations":{}})");
    ASSERT_TRUE(r.ok()) << r.error();
    const Ids& ids = **r;
    EXPECT_EQ(*ids.event_name(5), "Plus");
    EXPECT_EQ(*ids.event_name(-5), "Minus");
    // The lowest value has no positive counterpart in 64 bits, so reading the digits first and
    // negating afterwards would overflow.
    EXPECT_EQ(*ids.event_name(INT64_MIN), "Lowest");
    EXPECT_EQ(*ids.event_name(7), "Padded");
    EXPECT_EQ(ids.source(), "");  // absent "source"
    // Code 5 was given only under "events" and must not show up in the other table.
    EXPECT_FALSE(ids.operation_name(5));

    // No blanks, lone or doubled signs, letters or hexadecimal, and digits must follow a sign. The
    // last key is one more than the highest 64-bit value.
    const std::string bad_keys[] = {"5 ", "", "+", "-", " 5", "5a", "++5", "0x10", "9223372036854775808"};
    for (const auto& key : bad_keys) {
        // The bad key stands under "operations" beside a valid event, so that table's keys are
        // shown to be checked too.
        auto bad = parse_ids(R"({"events":{"1":"A"},"operations":{")" + key + R"(":"B"}})");
        ASSERT_FALSE(bad.ok()) << key;
        // Unlike the other faults, this message has neither the "Invalid ids file" prefix nor a
        // position.
        EXPECT_EQ(bad.error(), "Invalid id `" + key + "`");
    }
}

TEST(IdsReading, Faults) {
    // "source" may be left out but not set to null. The text with two line feeds shows that the
    // line number rises and the column starts again at 1.
    expect_faults(
        parse_ids,
        {
            {R"({"source":"s","events":{}})",
             "Invalid ids file: missing field `operations` at line 1 column 26"},
            {R"({"operations":{}})", "Invalid ids file: missing field `events` at line 1 column 17"},
            {R"({"events":{},"events":{},"operations":{}})",
             "Invalid ids file: duplicate field `events` at line 1 column 21"},
            {R"({"events":{"1":5},"operations":{}})",
             "Invalid ids file: invalid type: integer `5`, expected a string at line 1 column 16"},
            {R"({"events":{"1":null},"operations":{}})",
             "Invalid ids file: invalid type: null, expected a string at line 1 column 19"},
            {R"({"source":null,"events":{},"operations":{}})",
             "Invalid ids file: invalid type: null, expected a string at line 1 column 14"},
            {"{\"events\":{},\"operations\":{}}\n\n]",
             "Invalid ids file: trailing characters at line 3 column 1"},
            {R"({"events":{},"operations":{},"extra":)" + nested(128) + "}",
             "Invalid ids file: recursion limit exceeded at line 1 column 165"},
        });
    // A repeated key: the later name wins.
    auto r = parse_ids(R"({"events":{"1":"First","1":"Second"},"operations":{},"unknown":[{}]})");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*(*r)->event_name(1), "Second");
}

constexpr const char* cluster_row_doc =
    R"({"lethal":true,"lethalEntry":false,"outcome":"full","bank":false})";
constexpr const char* instance_row_doc = R"({"safe":"none","lethal":"inventory","bank":false})";

// Wraps one cluster row and one otherInstance row in an otherwise valid document, so that a test
// text spoils a single place. The text before the cluster row is 53 characters long, so the row
// starts at column 54; changing that text shifts the columns expected below.
std::string zone_doc(const std::string& cluster_row, const std::string& other = instance_row_doc) {
    return R"({"lethalDungeonKeepsGear":true,"clusterTypes":{"RED":)" + cluster_row +
           R"(},"zones":{"1000":"RED"},"instances":{},"otherInstance":)" + other + "}";
}

TEST(ZoneDeathsReading, Faults) {
    // For "lethal":1 the row's brace is at column 54, the key fills 55 to 62 and the colon is 63,
    // so the wrong value is at 64. In the last text 127 nested arrays are already too many,
    // because they lie inside a row inside the document: 2 + 127 = 129 levels.
    expect_faults(
        parse_zone_deaths,
        {
            {zone_doc(R"({"lethal":true,"lethalEntry":false,"outcome":"deadly","bank":false})"),
             "Invalid zone deaths: unknown variant `deadly`, expected one of `none`, `full`, `inventory` at "
             "line 1 "
             "column 106"},
            {zone_doc(R"({"lethal":1,"lethalEntry":false,"outcome":"full","bank":false})"),
             "Invalid zone deaths: invalid type: integer `1`, expected a boolean at line 1 column 64"},
            {zone_doc(R"({"lethal":true,"lethalEntry":false,"outcome":"full"})"),
             "Invalid zone deaths: missing field `bank` at line 1 column 105"},
            {zone_doc(R"({"lethal":true,"lethal":true,"lethalEntry":false,"outcome":"full","bank":false})"),
             "Invalid zone deaths: duplicate field `lethal` at line 1 column 76"},
            {zone_doc(cluster_row_doc, R"({"safe":"none","lethal":null,"bank":false})"),
             "Invalid zone deaths: invalid type: null, expected one of `none`, `full`, `inventory` at line 1 "
             "column 202"},
            {R"({"clusterTypes":{},"zones":{},"instances":{}})",
             "Invalid zone deaths: missing field `otherInstance` at line 1 column 45"},
            {R"({"clusterTypes":{},"zones":{"1000":7},"instances":{},"otherInstance":{}})",
             "Invalid zone deaths: invalid type: integer `7`, expected a string at line 1 column 36"},
            {zone_doc(cluster_row_doc) + "\t;",
             "Invalid zone deaths: trailing characters at line 1 column 226"},
            {R"({"clusterTypes":{},"zones":{},"instances":{},"otherInstance":{"safe":"none","lethal":"none",)"
             R"("bank":true,"note":)" +
                 nested(127) + "}}",
             "Invalid zone deaths: recursion limit exceeded at line 1 column 238"},
        });
    // The rows' "archetype" and "dungeon" and the top-level flag are not read, whatever they hold.
    auto r = parse_zone_deaths(zone_doc(
        R"({"archetype":["x"],"dungeon":{"y":1},"lethal":true,"lethalEntry":true,"outcome":"inventory","bank":true})"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)->death_rule("1000", "RED", false), (DeathRule{true, DeathOutcome::inventory}));
}

TEST(ConsumablesReading, Faults) {
    // A list may be empty but not null, and the document must be an object. A list or object of
    // the wrong kind is reported at its opening bracket, a wrong string or number at its last
    // character.
    expect_faults(
        parse_consumables,
        {
            {R"({"A":"T4_X"})",
             "Invalid consumables: invalid type: string \"T4_X\", expected a sequence at "
             "line 1 column 11"},
            {R"({"A":[1]})",
             "Invalid consumables: invalid type: integer `1`, expected a string at line 1 column 7"},
            {R"({"A":null})",
             "Invalid consumables: invalid type: null, expected a sequence at line 1 column 9"},
            {R"([])", "Invalid consumables: invalid type: sequence, expected a map at line 1 column 1"},
            {R"({"A":[]} {})", "Invalid consumables: trailing characters at line 1 column 10"},
        });
    // The second list differs in its first item, so merging the lists would answer "T4_X" and
    // fail.
    auto r = parse_consumables(R"({"A":["T4_X"],"A":["T5_Y","T5_Z"]})");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)->consumable_item("A"), "T5_Y");  // the later list replaces the earlier
}

}  // namespace
}  // namespace tq::data
