/*
 * Checks the value decoder and the readers built around it, from single wire values up to whole
 * messages. Tables pair input bytes with the expected value or error, and separate tests cover
 * invalid UTF-8, the depth limit, the value budget, debug text in responses and repeated parameter
 * keys. The last test encodes random messages with the test support code and requires
 * decode_message to return equal ones. Inputs to decode_value start with a type code, whereas the
 * response and table readers start directly at their own fields.
 */
#include "tq/photon/protocol18.hpp"

#include <gtest/gtest.h>

#include <random>

#include "test_support.hpp"
#include "tq/photon/message_decoder.hpp"

namespace tq::photon {
namespace {

using V = PhotonValue;

PhotonError plain(PhotonErrorKind kind) {
    return PhotonError::plain(kind);
}

std::vector<V> bools(std::initializer_list<bool> bits) {
    std::vector<V> out;
    for (bool b : bits)
        out.push_back(V::make_bool(b));
    return out;
}

// Exactly one of value and error must be set in a row. The loop branches on value and dereferences
// error whenever value is empty, so a row with neither would read an empty optional.
struct ValueCase {
    const char* name;
    const char* input;  // type code, then the value's bytes
    std::optional<V> value;
    std::optional<PhotonError> error;
};

// The examples of the wire format, as a table: each input decodes to its value or fails with its error.
TEST(Protocol18, WireExamplesDecodeToTheirValues) {
    // Compressed integers carry seven bits per byte, lowest first. Five bytes give 4 x 7 = 28 bits
    // plus four from the last, so a fifth byte of 0F still fits 32 bits and 10 does not; a tenth
    // byte has room for one bit only. Zigzag then maps 1 to -1, 2 to 1 and 0xFFFFFFFF to
    // INT32_MIN. The string count 80 80 80 80 08 is 0x80000000, which is negative as a signed
    // 32-bit number and is refused before any text is read.
    const std::uint8_t three[] = {1, 2, 3};
    // Both custom forms decode to the payload alone: "80 02 AA BB" and "13 07 02 AA BB" give the
    // same two bytes, and the custom type code is not part of the result.
    const std::uint8_t two[] = {0xAA, 0xBB};
    // A dictionary starts with its key and value types. In "14 03 14 00 00 01 07 ..." the value
    // type 14 brings its own header 00 00, and the inner dictionary repeats that header in front
    // of its count. An array of dictionaries instead has one header for all elements. Bool arrays
    // are packed from the lowest bit: 05 02 with a count of 10 sets elements 0, 2 and 9.
    // Truncation errors hold the bytes needed and the bytes left, so three hashtable entries over
    // five bytes give (6, 5).
    const ValueCase cases[] = {
        {"zigzag -1", "09 01", V::make_int(-1), {}},
        {"zigzag 1", "09 02", V::make_int(1), {}},
        {"zigzag int min", "09 FF FF FF FF 0F", V::make_int(INT32_MIN), {}},
        {"varint32 fifth byte too large",
         "09 FF FF FF FF 10",
         {},
         plain(PhotonErrorKind::CompressedIntegerTooLarge)},
        {"varint64 ten bytes", "0A FF FF FF FF FF FF FF FF FF 01", V::make_long(INT64_MIN), {}},
        {"varint64 tenth byte too large",
         "0A FF FF FF FF FF FF FF FF FF 02",
         {},
         plain(PhotonErrorKind::CompressedIntegerTooLarge)},
        {"varint missing byte", "09 80", {}, PhotonError::truncated(1, 0)},
        {"negative string count", "07 80 80 80 80 08", {}, plain(PhotonErrorKind::InvalidCount)},
        {"string with invalid byte",
         "07 03 61 FF 62",
         V::make_string("a\xEF\xBF\xBD"
                        "b"),
         {}},
        {"string longer than input", "07 05 61 62", {}, PhotonError::truncated(5, 2)},
        {"minus byte", "0C 05", V::make_int(-5), {}},
        {"minus u16 long", "12 01 00", V::make_long(-1), {}},
        {"byte int", "0B FF", V::make_int(255), {}},
        {"u16 int", "0D 34 12", V::make_int(0x1234), {}},
        {"minus u16 int", "0E FF FF", V::make_int(-65535), {}},
        {"byte long", "0F 07", V::make_long(7), {}},
        {"minus byte long", "10 07", V::make_long(-7), {}},
        {"u16 long", "11 00 01", V::make_long(256), {}},
        {"bool byte", "02 05", V::make_bool(true), {}},
        {"bool zero", "02 00", V::make_bool(false), {}},
        {"byte", "03 C8", V::make_byte(200), {}},
        {"short", "04 FE FF", V::make_short(-2), {}},
        {"short truncated", "04 01", {}, PhotonError::truncated(2, 1)},
        {"float", "05 00 00 C0 3F", V::make_float(1.5f), {}},
        {"double", "06 00 00 00 00 00 00 F8 3F", V::make_double(1.5), {}},
        {"double truncated", "06 00 00", {}, PhotonError::truncated(8, 2)},
        {"null", "08", V::make_null(), {}},
        {"constants false", "1B", V::make_bool(false), {}},
        {"constants true", "1C", V::make_bool(true), {}},
        {"short zero", "1D", V::make_short(0), {}},
        {"int zero", "1E", V::make_int(0), {}},
        {"long zero", "1F", V::make_long(0), {}},
        {"float zero", "20", V::make_float(0), {}},
        {"double zero", "21", V::make_double(0), {}},
        {"byte zero", "22", V::make_byte(0), {}},
        {"byte array", "43 03 01 02 03", V::make_bytes(three), {}},
        {"bool array", "42 0A 05 02", V::make_array(bools({1, 0, 1, 0, 0, 0, 0, 0, 0, 1})), {}},
        {"type code 72", "48", {}, PhotonError::type_code_not_implemented(72)},
        {"type code 22", "16", {}, PhotonError::type_code_not_implemented(22)},
        {"type code 229", "E5", {}, PhotonError::type_code_not_implemented(229)},
        {"type code 0", "00", {}, PhotonError::type_code_not_implemented(0)},
        {"custom short form", "80 02 AA BB", V::make_bytes(two), {}},
        {"custom long form", "13 07 02 AA BB", V::make_bytes(two), {}},
        {"custom size beyond input", "80 09 01 02 03 04 05", {}, plain(PhotonErrorKind::InvalidCustomSize)},
        {"hashtable needs two bytes per entry", "15 03 01 02 03 04 05", {}, PhotonError::truncated(6, 5)},
        {"object array needs a byte per element", "17 0A 01 02 03 04", {}, PhotonError::truncated(10, 4)},
        {"object array element code missing", "17 01", {}, PhotonError::truncated(1, 0)},
        {"dictionary",
         "14 03 07 02 01 01 61 02 01 62",
         V::make_map({{V::make_byte(1), V::make_string("a")}, {V::make_byte(2), V::make_string("b")}}),
         {}},
        {"hashtable",
         "15 02 03 01 07 01 61 03 02 1E",
         V::make_map({{V::make_byte(1), V::make_string("a")}, {V::make_byte(2), V::make_int(0)}}),
         {}},
        {"dictionary with own type codes",
         "14 00 00 01 03 01 07 01 61",
         V::make_map({{V::make_byte(1), V::make_string("a")}}),
         {}},
        {"dictionary value type 64",
         "14 03 40 40 40 07 01 05 1C",
         V::make_map({{V::make_byte(5), V::make_bool(true)}}),
         {}},
        {"dictionary value type 20",
         "14 03 14 00 00 01 07 00 00 01 03 01 03 02",
         V::make_map({{V::make_byte(7), V::make_map({{V::make_byte(1), V::make_byte(2)}})}}),
         {}},
        {"dictionary header missing", "14 03", {}, PhotonError::truncated(1, 0)},
        {"repeated map keys are kept",
         "15 02 03 01 1E 03 01 1C",
         V::make_map({{V::make_byte(1), V::make_int(0)}, {V::make_byte(1), V::make_bool(true)}}),
         {}},
        {"array of dictionaries",
         "54 03 03 02 01 01 05 00",
         V::make_array({V::make_map({{V::make_byte(1), V::make_byte(5)}}), V::make_map(std::size_t{0})}),
         {}},
        {"array of dictionaries longer than input", "54 03 03 05 00", {}, PhotonError::truncated(5, 1)},
        {"short array", "44 02 01 00 FF FF", V::make_array({V::make_short(1), V::make_short(-1)}), {}},
        {"short array truncated", "44 02 01 00 FF", {}, PhotonError::truncated(4, 3)},
        {"float array", "45 01 00 00 80 3F", V::make_array({V::make_float(1.0f)}), {}},
        {"double array", "46 01 00 00 00 00 00 00 F0 3F", V::make_array({V::make_double(1.0)}), {}},
        {"string array", "47 02 01 61 00", V::make_array({V::make_string("a"), V::make_string("")}), {}},
        {"int array", "49 02 01 02", V::make_array({V::make_int(-1), V::make_int(1)}), {}},
        {"long array", "4A 01 03", V::make_array({V::make_long(-2)}), {}},
        {"custom array",
         "53 02 09 01 AA 00",
         V::make_array({V::make_bytes(std::span(two).first(1)), V::make_bytes({})}),
         {}},
        {"hashtable array",
         "55 01 01 03 01 08",
         V::make_array({V::make_map({{V::make_byte(1), V::make_null()}})}),
         {}},
        {"nested request",
         "18 0A 01 01 03 07",
         V::make_message(testing::make_message(MessageKind::Request, 10, {{1, V::make_byte(7)}})),
         {}},
        {"nested event", "1A 0B 00", V::make_message(testing::make_message(MessageKind::Event, 11, {})), {}},
        {"nested response",
         "19 0C 02 00 07 01 78 00",
         V::make_message(testing::make_message(MessageKind::Response, 12, {}, 2, "x")),
         {}},
        {"nested response with non-text debug value",
         "19 0C 02 00 09 06 00",
         V::make_message(testing::make_message(MessageKind::Response, 12, {}, 2, "")),
         {}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_value(hex(c.input));
        if (c.value) {
            ASSERT_TRUE(decoded.ok()) << photon_error_text(decoded.error());
            EXPECT_EQ(*decoded, *c.value);
        } else {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error(), *c.error) << photon_error_text(decoded.error());
        }
    }
}

TEST(Protocol18, LossyUtf8ReplacesEachMaximalInvalidSubpart) {
    struct Case {
        const char* input;
        const char* text;
    };
    // A truncated but valid prefix becomes one replacement, so E2 82 41 gives one U+FFFD and then
    // the letter A. Bytes that cannot continue a valid sequence are replaced one by one: F4 90
    // would start a code point above U+10FFFF, so all four bytes of that row are replaced
    // separately.
    const Case cases[] = {
        {"61 FF 62", "a\uFFFDb"},
        {"E2 82 AC", "\u20AC"},
        {"E2 82", "\uFFFD"},      // truncated sequence: one replacement
        {"E2 82 41", "\uFFFDA"},  // the valid prefix is one subpart
        {"F0 9F 98 80", "\U0001F600"},
        {"F0 9F 98", "\uFFFD"},
        {"ED A0 80", "\uFFFD\uFFFD\uFFFD"},  // surrogates: ED then two lone continuation bytes
        {"C0 AF", "\uFFFD\uFFFD"},           // overlong lead bytes are never valid
        {"F4 90 80 80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"80 80", "\uFFFD\uFFFD"},
        {"E0 80 80", "\uFFFD\uFFFD\uFFFD"},
        {"F5", "\uFFFD"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_utf8_lossy(out, hex(c.input));
        EXPECT_EQ(out, c.text) << c.input;
        // The string decoder applies the same rule.
        testing::Writer w;
        // The count is the length in input bytes, not in characters of the decoded text, which can
        // be longer because each replacement takes three bytes.
        w.u8(7).count(static_cast<std::uint32_t>(hex(c.input).size())).raw(hex(c.input));
        auto v = decode_value(w.bytes);
        ASSERT_TRUE(v.ok());
        EXPECT_EQ(v->as_string(), c.text) << c.input;
    }
}

// A chain of object arrays: n levels, the innermost holding `inner` elements of type Null.
testing::Bytes array_chain(int levels, int inner) {
    // The chain starts at the first array's count, so the caller must put the type code 23 in
    // front. With levels = 2 and inner = 1 it writes 1, 23, 1, 8: an array holding an array that
    // holds one Null.
    testing::Writer w;
    for (int i = 0; i < levels - 1; ++i)
        w.count(1).u8(23);
    w.count(static_cast<std::uint32_t>(inner));
    for (int i = 0; i < inner; ++i)
        w.u8(8);
    return w.bytes;
}

TEST(Protocol18, NestingStopsBelowDepth64) {
    testing::Bytes ok = array_chain(64, 0);
    ok.insert(ok.begin(), 23);
    EXPECT_TRUE(decode_value(ok).ok());

    // The same 64 arrays now hold one Null, which sits at level 65. The limit therefore applies to
    // every value, not just to containers.
    testing::Bytes too_deep = array_chain(64, 1);
    too_deep.insert(too_deep.begin(), 23);
    auto decoded = decode_value(too_deep);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), plain(PhotonErrorKind::NestingTooDeep));

    // Dictionary type headers count their own depth: a header chain of value type 20 ends too.
    testing::Writer headers;
    // Each pair 3, 20 declares byte keys and yet another dictionary as the value type. The input
    // has no count or entry at all, and 80 pairs go well past the limit, so the depth error must
    // come before the reader runs out of bytes.
    headers.u8(20);
    for (int i = 0; i < 80; ++i)
        headers.u8(3).u8(20);
    auto header_chain = decode_value(headers.bytes);
    ASSERT_FALSE(header_chain.ok());
    EXPECT_EQ(header_chain.error(), plain(PhotonErrorKind::NestingTooDeep));
}

TEST(Protocol18, BudgetBoundsWhatAMessageMayAnnounce) {
    // A bool array of 100000 inside a 100-byte body: the budget (2 x 98 + 1024) is charged first.
    testing::Writer body;
    // Type code 66 is a bool array. Packed, 100000 elements would need 12500 bytes, far more than
    // the body holds, so expecting TooManyValues rather than a truncation error fixes the order of
    // the two checks.
    body.u8(0xF3).u8(2).u8(1).u8(1).u8(0).u8(66).count(100000);
    // Padding to exactly 100 bytes leaves 98 after the signature and message type, the figure the
    // budget is computed from.
    body.bytes.resize(100, 0);
    BodyResult result;
    auto error = decode_message(
        body.bytes, [&](PhotonMessage&& m) { result.delivered.push_back(std::move(m)); },
        result.encrypted_responses);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, plain(PhotonErrorKind::TooManyValues));

    // The same reader budget: 1220 values for a 100-byte body, every value costing one.
    ByteReader reader(std::span<const std::uint8_t>(body.bytes).subspan(2));
    EXPECT_EQ(reader.budget(), 1220u);

    // Null-to-null dictionaries cost no bytes per entry, so only the budget stops them.
    testing::Writer nulls;
    nulls.u8(20).u8(8).u8(8).count(600);  // 600 entries: 1 + 600 + 1200 values > 2 x 4 + 1024
    auto decoded = decode_value(nulls.bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), plain(PhotonErrorKind::TooManyValues));
    testing::Writer fewer;
    // 300 entries cost 1 + 300 + 600 = 901, within the budget of 1032. All keys are null, so the
    // size check also shows that equal keys are kept as separate entries.
    fewer.u8(20).u8(8).u8(8).count(300);
    auto fine = decode_value(fewer.bytes);
    ASSERT_TRUE(fine.ok());
    EXPECT_EQ(fine->as_map().size(), 300u);
}

TEST(Protocol18, ResponseBodyTakesDebugTextOnlyFromStrings) {
    // After code 0A and return code 00 00 come the string "x" and a table with one entry, key 1
    // holding the byte 9.
    testing::Bytes text_bytes = hex("0A 00 00 07 01 78 01 01 03 09");
    ByteReader text(text_bytes);
    auto with_text = read_response_body(text, 0);
    ASSERT_TRUE(with_text.ok());
    EXPECT_EQ(with_text->debug_message, "x");
    EXPECT_EQ(with_text->parameters.find(1)->as_byte(), 9);

    // Here the debug value is the integer 3, written as 09 06. It must still be consumed although
    // its content is dropped, or the table count 00 behind it would be read from the wrong place.
    testing::Bytes number_bytes = hex("0A 00 00 09 06 00");
    ByteReader number(number_bytes);
    auto with_number = read_response_body(number, 0);
    ASSERT_TRUE(with_number.ok());
    EXPECT_EQ(with_number->debug_message, "");
}

TEST(Protocol18, ParameterTableKeepsTheLastOfARepeatedKey) {
    // Two entries share key 5, with the values 1 and then 2. A parameter table keeps one entry per
    // key, unlike the dictionary and hashtable values above, which keep repeated keys.
    testing::Bytes bytes = hex("02 05 03 01 05 03 02");
    ByteReader reader(bytes);
    auto table = read_parameter_table(reader, 0);
    ASSERT_TRUE(table.ok());
    ASSERT_EQ(table->size(), 1u);
    EXPECT_EQ(table->find(5)->as_byte(), 2);
}

// Random trees, each written in randomly chosen equivalent encodings, decode back to themselves.
TEST(Protocol18, RandomTreesRoundTrip) {
    std::mt19937_64 random(20261215);
    for (int i = 0; i < 3000; ++i) {
        PhotonMessage message = testing::random_message(random, 4);
        // Every fourth tree is encoded without a generator, the others with the one that also
        // builds the trees. Each tree thus depends on all earlier draws, and replaying a failure
        // means running from the seed up to the reported index.
        testing::EncodeOptions options{i % 4 == 0 ? nullptr : &random};
        testing::Bytes body = testing::encode_body(message, options);
        std::vector<PhotonMessage> delivered;
        std::uint64_t encrypted = 0;
        auto error = decode_message(
            body, [&](PhotonMessage&& m) { delivered.push_back(std::move(m)); }, encrypted);
        ASSERT_FALSE(error.has_value())
            << "tree " << i << ": " << photon_error_text(*error) << " in " << testing::to_hex(body);
        ASSERT_EQ(delivered.size(), 1u);
        ASSERT_EQ(delivered[0], message) << "tree " << i << " from " << testing::to_hex(body);
    }
}

}  // namespace
}  // namespace tq::photon
