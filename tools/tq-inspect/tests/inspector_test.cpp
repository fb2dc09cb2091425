#include "inspector.hpp"

#include <gtest/gtest.h>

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

std::string typed(const V& value) {
    std::string out;
    tq::core::JsonWriter json(out);
    write_typed_value(json, value);
    return out;
}

TEST(TypedJson, EveryKind) {
    const std::uint8_t bytes[] = {0x00, 0xAB};
    PhotonMessage nested = make_message(MessageKind::Response, 4, {{1, V::make_null()}}, -3, "d");
    struct Case {
        V value;
        const char* json;
    };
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
    PhotonMessage request =
        make_message(MessageKind::Request, 7, {{200, V::make_int(1)}, {3, V::make_byte(2)}});
    PhotonMessage response = make_message(MessageKind::Response, 7, {}, 5, "slow");
    inspector.feed_line(record(10, datagram({reliable_command(0, 1, encode_body(request)),
                                             reliable_command(0, 2, encode_body(response))})),
                        1);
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

TEST(Inspector, UnreadableLinesAreReportedAndSkipped) {
    std::ostringstream out, diagnostics;
    Inspector inspector(out, diagnostics);
    inspector.feed_line("not json", 1);
    inspector.feed_line(R"({"at":1,"direction":"in","port":5056,"connection":"c","hex":"0g"})", 2);
    inspector.feed_line(R"({"at":-1,"direction":"in","port":5056,"connection":"c","hex":""})", 3);
    inspector.feed_line(R"({"at":1,"direction":"sideways","port":5056,"connection":"c","hex":""})", 4);
    inspector.feed_line(R"({"at":1,"direction":"in","port":70000,"connection":"c","hex":""})", 5);
    inspector.feed_line(R"({"at":1,"direction":"in","port":5056,"connection":"c","hex":"abc"})", 6);
    inspector.feed_line(R"([1,2])", 7);
    inspector.feed_line(R"({"at":1,"direction":"out","port":5056,"connection":"c","hex":""})"
                        "\r",
                        8);
    inspector.finish();
    std::string report = diagnostics.str();
    for (int line = 1; line <= 7; ++line) {
        EXPECT_NE(report.find("line " + std::to_string(line) + ":"), std::string::npos) << line;
    }
    EXPECT_EQ(report.find("line 8:"), std::string::npos);
    EXPECT_EQ(inspector.decoder().counters().packets, 1u);  // only the readable line was fed
    EXPECT_EQ(
        out.str(),
        R"({"counters":{"packets":1,"encrypted":0,"encryptedResponses":0,"errors":0,"messages":0},"lastError":null})"
        "\n");
}

TEST(Inspector, MessageHookAddsKeysAfterTheStandardOnes) {
    std::ostringstream out, diagnostics;
    Inspector inspector(out, diagnostics);
    inspector.set_message_hook(
        [](tq::core::JsonWriter& json, const PhotonMessage& m, const RecordLine& packet) {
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
