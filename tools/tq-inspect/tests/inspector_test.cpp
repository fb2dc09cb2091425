/*
 * Checks the path from recording lines to output text: typed values alone, then whole packets
 * through the Inspector, the reading of lines from a stream, and the message hook. Packets are
 * built with the test encoder and wrapped by record, and most tests compare the complete output
 * and diagnostics, so a change in key order or wording shows up as a failure.
 */
#include "inspector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>

#include "recording_line.hpp"
#include "tq/photon/testing/encoder.hpp"
#include "value_json.hpp"

namespace tq::inspect {
namespace {

using namespace tq::photon;
using namespace tq::photon::testing;
using V = PhotonValue;

// The writer appends to out, so the text is there as soon as write_typed_value returns.
std::string typed(const V& value) {
    std::string out;
    tq::core::JsonWriter json(out);
    write_typed_value(json, value);
    return out;
}

TEST(TypedJson, EveryKind) {
    const std::uint8_t bytes[] = {0x00, 0xAB};
    // The key 1 with a null value shows that a null parameter is still listed; -3 and "d" are the
    // return code and debug message.
    PhotonMessage nested = make_message(MessageKind::Response, 4, {{1, V::make_null()}}, -3, "d");
    struct Case {
        V value;
        const char* json;
    };
    // The numbers sit at the edges of their types. The smallest int is written as -2147483647 - 1
    // because 2147483648 does not fit an int before the minus applies, and the largest long has
    // more digits than a double can hold. The map repeats the key 1, and both pairs must survive.
    const Case cases[] = {
        {V::make_null(), R"({"t":"null"})"},
        {V::make_bool(true), R"({"t":"bool","v":true})"},
        {V::make_byte(255), R"({"t":"byte","v":255})"},
        {V::make_short(-2), R"({"t":"short","v":-2})"},
        {V::make_int(-2147483647 - 1), R"({"t":"int","v":-2147483648})"},
        {V::make_long(std::numeric_limits<std::int64_t>::max()), R"({"t":"long","v":9223372036854775807})"},
        {V::make_float(0.1f), R"({"t":"float","v":0.1})"},
        {V::make_double(1e300), R"({"t":"double","v":1e300})"},
        {V::make_double(std::numeric_limits<double>::quiet_NaN()), R"({"t":"double","v":"NaN"})"},
        {V::make_float(std::numeric_limits<float>::infinity()), R"({"t":"float","v":"Infinity"})"},
        {V::make_double(-std::numeric_limits<double>::infinity()), R"({"t":"double","v":"-Infinity"})"},
        {V::make_string("é\"\n"), R"({"t":"string","v":"é\"\n"})"},
        {V::make_bytes(bytes), R"({"t":"bytes","v":"00ab"})"},
        {V::make_bytes({}), R"({"t":"bytes","v":""})"},
        {V::make_array({V::make_int(1), V::make_null()}),
         R"({"t":"array","v":[{"t":"int","v":1},{"t":"null"}]})"},
        {V::make_map({{V::make_byte(1), V::make_string("a")}, {V::make_byte(1), V::make_bool(false)}}),
         R"({"t":"map","v":[[{"t":"byte","v":1},{"t":"string","v":"a"}],[{"t":"byte","v":1},{"t":"bool","v":false}]]})"},
        {V::make_message(nested),
         R"({"t":"message","v":{"kind":1,"code":4,"params":{"1":{"t":"null"}},"returnCode":-3,"debugMessage":"d"}})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typed(c.value), c.json);
}

std::string record(std::uint64_t at, const Bytes& payload) {
    return R"({"at":)" + std::to_string(at) +
           R"(,"direction":"in","port":5056,"connection":"192.0.2.7:5056>10.0.0.2:51000","hex":")" +
           to_hex(payload) + R"("})";
}

TEST(Inspector, WritesMessageLinesAndTheClosingCounters) {
    std::ostringstream out, diagnostics;
    Inspector inspector(out, diagnostics);
    // The parameters are given as 200, then 3, and expected back as 3, then 200: the output
    // follows ascending keys, not the order they were passed in.
    PhotonMessage request =
        make_message(MessageKind::Request, 7, {{200, V::make_int(1)}, {3, V::make_byte(2)}});
    PhotonMessage response = make_message(MessageKind::Response, 7, {}, 5, "slow");
    inspector.feed_line(record(10, datagram({reliable_command(0, 1, encode_body(request)),
                                             reliable_command(0, 2, encode_body(response))})),
                        1);
    // A body of the single byte 0xF3 is too short for a message header. The packet still counts,
    // so the closing line has 2 packets, 2 messages and 1 error, with the error's text in
    // lastError.
    inspector.feed_line(record(11, datagram({reliable_command(0, 3, Bytes{0xF3})})), 2);
    inspector.finish();
    EXPECT_EQ(
        out.str(),
        R"({"at":10,"connection":"192.0.2.7:5056>10.0.0.2:51000","kind":0,"code":7,"params":{"3":{"t":"byte","v":2},"200":{"t":"int","v":1}}})"
        "\n"
        R"({"at":10,"connection":"192.0.2.7:5056>10.0.0.2:51000","kind":1,"code":7,"params":{},"returnCode":5,"debugMessage":"slow"})"
        "\n"
        R"({"counters":{"packets":2,"encrypted":0,"encryptedResponses":0,"errors":1,"messages":2},"lastError":"Incomplete Photon message header"})"
        "\n");
    EXPECT_EQ(diagnostics.str(), "");
}

// Each case breaks one rule of parse_record_line. The reasons are compared word for word together
// with the line numbers, so a skipped line must still leave the numbering right.
TEST(Inspector, UnreadableLinesAreReportedAndSkipped) {
    struct Case {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"not json", "not valid JSON"},
        {R"({"at":1,"direction":"in","port":5056,"connection":"c","hex":"0g"})",
         "\"hex\" has a character that is not a hex digit at offset 1"},
        {R"({"at":1,"direction":"in","port":5056,"connection":"c","hex":"zz"})",
         "\"hex\" has a character that is not a hex digit at offset 0"},
        {R"({"at":-1,"direction":"in","port":5056,"connection":"c","hex":""})",
         "\"at\" is not an unsigned integer"},
        {R"({"at":1,"direction":"sideways","port":5056,"connection":"c","hex":""})",
         "\"direction\" is not \"in\" or \"out\""},
        {R"({"at":1,"direction":"in","port":70000,"connection":"c","hex":""})",
         "\"port\" is not a port number"},
        {R"({"at":1,"direction":"in","port":5056,"connection":"c","hex":"abc"})",
         "\"hex\" has an odd number of digits"},
        {R"([1,2])", "not a JSON object"},
        {R"({"at":1,"direction":"in","port":5056,"connection":"c","hex":"","at":2})",
         "the key \"at\" appears twice"},
        {R"({"at":1,"direction":"in","port":5056,"connection":"c","hex":"","x":{"a":1,"a":2}})",
         "the key \"a\" appears twice"},
    };
    std::ostringstream out, diagnostics;
    Inspector inspector(out, diagnostics);
    std::uint64_t number = 0;
    for (const Case& c : cases)
        inspector.feed_line(c.line, ++number);
    // This line is readable on two counts: the carriage return at its end is plain white space to
    // JSON, and the two "a" keys belong to different objects, one inside the other.
    inspector.feed_line(
        R"({"at":1,"direction":"out","port":5056,"connection":"c","hex":"","x":{"a":1,"b":{"a":2}}})"
        "\r",
        ++number);
    inspector.finish();
    std::string expected;
    // The count restarts so that the expected texts get the numbers the cases were fed with, from
    // 1 up.
    number = 0;
    for (const Case& c : cases)
        expected +=
            "tq-inspect: line " + std::to_string(++number) + ": not a recording line: " + c.reason + "\n";
    EXPECT_EQ(diagnostics.str(), expected);
    EXPECT_EQ(inspector.decoder().counters().packets, 1u);  // only the readable line was fed
    // The one readable line has an empty payload: it counts as a packet but yields neither a
    // message nor an error.
    EXPECT_EQ(
        out.str(),
        R"({"counters":{"packets":1,"encrypted":0,"encryptedResponses":0,"errors":0,"messages":0},"lastError":null})"
        "\n");
}

// Records the size of every write, to see that a long line goes out in pieces.
class WriteSizes : public std::stringbuf {
  public:
    std::size_t largest = 0;

  protected:
    // The text is passed on to the base class, so str() still gives the whole output after the
    // sizes are noted.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        largest = std::max(largest, static_cast<std::size_t>(n));
        return std::stringbuf::xsputn(s, n);
    }
};

// Covers the three ways a recording can end: cut part way, whole without a line end, and whole
// with one.
TEST(RecordingLines, ACutLastLineIsLeftOutAndSaid) {
    const std::string whole = R"({"at":1,"direction":"in","port":5056,"connection":"c","hex":"01ab"})";
    // In cut, 0 stands for "no cut line", which works because line numbers start at 1.
    struct Case {
        std::string text;
        std::vector<std::uint64_t> taken;
        std::uint64_t cut;
    };
    // The first 50 characters of the line end right after "connection":, so the rest does not
    // parse as JSON.
    const Case cases[] = {
        {whole + "\n" + whole.substr(0, 50), {1}, 2},
        // A last line that is whole but for its line end is a line all the same.
        {whole + "\n" + whole, {1, 2}, 0},
        // A broken line with its line end is an unreadable line, reported as such by the reader.
        {"not json\n" + whole + "\n", {1, 2}, 0},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::vector<std::uint64_t> taken;
        std::uint64_t cut = 0;
        // The answer counts the cut line too: the first case takes one line, cuts one and must
        // return 2.
        EXPECT_EQ(for_each_recording_line(
                      in, [&](std::string_view, std::uint64_t number) { taken.push_back(number); },
                      [&](std::uint64_t number) { cut = number; }),
                  c.taken.size() + (c.cut ? 1 : 0));
        EXPECT_EQ(taken, c.taken) << c.text;
        EXPECT_EQ(cut, c.cut) << c.text;
    }
    EXPECT_EQ(cut_line_note(2),
              "line 2: the recording ends in a cut line (no line end: the writing stopped part way, as on a "
              "full disk); left out");
}

// Sends a message whose output line runs to more than 900,000 characters and checks both the text
// and the size of the largest single write.
TEST(Inspector, LongLinesAreStreamedOut) {
    WriteSizes sizes;
    std::ostream out(&sizes);
    std::ostringstream diagnostics;
    Inspector inspector(out, diagnostics);
    // Each byte becomes two hex digits, so this blob alone makes 600,000 characters of output.
    Bytes blob(300000, 0xAB);
    std::string text(300000, 'x');
    PhotonMessage event =
        make_message(MessageKind::Event, 9, {{0, V::make_bytes(blob)}, {1, V::make_string(text)}});
    // The body is far larger than one fragment, so it is split, and each fragment is fed as a
    // recording line of its own. The message can be written once the last one is in; all lines
    // carry the time 5, which makes the expected "at" plain.
    std::vector<Bytes> fragments = fragment_commands(0, 1, encode_body(event), 1200);
    for (std::size_t i = 0; i < fragments.size(); ++i)
        inspector.feed_line(record(5, datagram({fragments[i]})), i + 1);
    std::string hex;
    for (std::size_t i = 0; i < blob.size(); ++i)
        hex += "ab";
    const std::string expected =
        R"({"at":5,"connection":"192.0.2.7:5056>10.0.0.2:51000","kind":2,"code":9,"params":{"0":{"t":"bytes","v":")" +
        hex + R"("},"1":{"t":"string","v":")" + text + R"("}}})" + "\n";
    const std::string written = sizes.str();
    // The sizes are compared first, and the texts through EXPECT_TRUE with 200 characters shown,
    // so a failure does not print both long strings.
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << written.substr(0, 200);
    // The bound is 131072, well below the full line, so building the line whole and writing it at
    // once would fail here.
    EXPECT_LT(sizes.largest, 2u * 65536);  // the writer hands on what it holds past 64 KiB
}

TEST(Inspector, MessageHookAddsKeysAfterTheStandardOnes) {
    std::ostringstream out, diagnostics;
    Inspector inspector(out, diagnostics);
    inspector.set_message_hook(
        [](tq::core::JsonWriter& json, const PhotonMessage& m, const RecordLine& packet) {
            // The value mixes the message and the packet, code 2 plus time 1 giving 3, so the test
            // fails if the hook is handed the wrong one of either.
            json.field("extra", static_cast<std::uint64_t>(m.code) + packet.at);
        });
    inspector.feed_line(
        record(1, datagram({reliable_command(0, 1, encode_body(make_message(MessageKind::Event, 2, {})))})),
        1);
    EXPECT_EQ(
        out.str(),
        R"({"at":1,"connection":"192.0.2.7:5056>10.0.0.2:51000","kind":2,"code":2,"params":{},"extra":3})"
        "\n");
}

}  // namespace
}  // namespace tq::inspect
