/*
 * Checks the text protocol between the page and the shell in both directions. A call comes in
 * through parse_call, which gives either the parsed call or an error with the call's id if one
 * could be read. Answers go out as JSON text built by reply_ok, reply_error, channel_message and
 * channel_end; Responder and Channel post such text to a PageSink and keep the order and number of
 * messages right.
 */
#include <gtest/gtest.h>

#include "tq/shell/protocol.hpp"
#include "tq/shell/shell.hpp"

namespace {

using namespace tq::shell;

TEST(Protocol, ReadsCallsAndRefusesUnanswerableOnes) {
    auto call = parse_call(R"({"id":12,"command":"set_private_mode","args":{"enabled":true}})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->id, 12u);
    EXPECT_EQ(call->command, "set_private_mode");
    EXPECT_EQ(call->args["enabled"], true);

    auto raw = parse_call(
        R"({"id":1,"command":"save_png_file","raw":{"body":"iVBORw==","headers":{"file-name":"a.png"}}})");
    ASSERT_TRUE(raw && raw->raw);
    // The base64 body decodes to the four bytes 89 50 4E 47. The hex escape in the literal ends at
    // P, which is no hex digit.
    EXPECT_EQ(raw->raw->bytes, "\x89PNG");
    EXPECT_EQ(raw->raw->headers.at("file-name"), "a.png");

    // A call whose id cannot be read cannot be answered.
    for (const char* bad : {"[]", "{\"command\":\"x\"}", "{\"id\":0,\"command\":\"x\"}",
                            "{\"id\":-1,\"command\":\"x\"}", "{\"id\":1.5,\"command\":\"x\"}", "not json",
                            R"({"id":"7","command":"x"})", R"({"id":7,"command":"\ud800")",
                            R"({"id":7,"id":8,"command":"\ud800"})", R"({"id":7,"command":"\ud800"} x)",
                            R"({"args":{"a":[1,{"b":"]"}]},"id":007,"command":"\ud800"})"}) {
        // Zero, negative, fractional, quoted and zero-padded ids count as unreadable. So does an
        // id in text that is broken beyond its strings: a missing closing brace, two ids, or text
        // after the object.
        auto refused = parse_call(bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().id, std::nullopt) << bad;
    }
}

TEST(Protocol, ACallWithAReadableIdIsToldWhyItWasRefused) {
    struct Case {
        const char* text;
        std::uint64_t id;
        const char* error;
    };
    // The first three cases are rejected as JSON because of an unpaired surrogate, yet their id is
    // still found; the others are valid JSON with a field missing or of the wrong shape.
    // 18446744073709551615 is the largest std::uint64_t, so reading the id through a signed or
    // floating type would lose it.
    for (const auto& c : std::initializer_list<Case>{
             {R"({"id":7,"command":"log_page_error","args":{"level":"warn","message":"\ud800"}})", 7,
              "invalid-call: the call is not valid JSON text"},
             // The id after the broken string, the broken string inside nested lists, a lone low surrogate.
             {R"({"command":"x","args":{"a":[["\udc00"],{"b":"}\""}]},"id":18446744073709551615})",
              18446744073709551615u, "invalid-call: the call is not valid JSON text"},
             {R"({"id":9,"command":"x","args":{"a":"\ud800\u0041"}})", 9,
              "invalid-call: the call is not valid JSON text"},
             {R"({"id":3,"command":"set_private_mode","args":[true]})", 3,
              "invalid-call: the call's args are not an object"},
             {R"({"id":4,"command":"x","args":"enabled"})", 4,
              "invalid-call: the call's args are not an object"},
             {R"({"id":5})", 5, "invalid-call: the call has no command"},
             {R"({"id":6,"command":["x"]})", 6, "invalid-call: the call has no command"},
             {R"({"id":1,"command":"save_png_file","raw":{"body":"***"}})", 1,
              "invalid-call: the call's raw body is not base64"},
             {R"({"id":2,"command":"save_png_file","raw":"iVBORw=="})", 2,
              "invalid-call: the call's raw body is not base64"},
         }) {
        auto call = parse_call(c.text);
        ASSERT_FALSE(call) << c.text;
        EXPECT_EQ(call.error().id, c.id) << c.text;
        EXPECT_EQ(call.error().error.code, tq::core::ErrorCode::InvalidCall) << c.text;
        EXPECT_EQ(tq::core::failure_text(call.error().error), c.error) << c.text;
    }
}

TEST(Protocol, MessagesAreDataForThePage) {
    // The payload is already JSON text and goes in unquoted, so the page receives an object and
    // not a string. The caller has to pass valid JSON.
    EXPECT_EQ(reply_ok(3, "{\"a\":1}"), R"({"kind":"reply","id":3,"ok":true,"payload":{"a":1}})");
    using tq::core::CommandError;
    using tq::core::ErrorCode;
    // A failure is its code (null for a sentence of its own) and its message, the message escaped as data.
    EXPECT_EQ(reply_error(4, CommandError::of(ErrorCode::TooLarge)),
              R"({"kind":"reply","id":4,"ok":false,"error":{"code":"too-large","message":""}})");
    EXPECT_EQ(
        reply_error(5, CommandError::of(ErrorCode::IoError, "disk \"full\": no space")),
        R"({"kind":"reply","id":5,"ok":false,"error":{"code":"io-error","message":"disk \"full\": no space"}})");
    EXPECT_EQ(
        reply_error(6, CommandError::sentence("Command Stop_capture not found")),
        R"({"kind":"reply","id":6,"ok":false,"error":{"code":null,"message":"Command Stop_capture not found"}})");
    EXPECT_EQ(channel_message(3, 0, "1"), R"({"kind":"channel","channel":3,"index":0,"payload":1})");
    EXPECT_EQ(channel_end(3, 57), R"({"kind":"channel","channel":3,"index":57,"end":true})");
}

TEST(Protocol, ChannelReferencesAndBase64) {
    EXPECT_EQ(channel_reference("tq-channel:3"), 3u);
    // At least one digit must follow the prefix, and nothing may follow the digits.
    EXPECT_EQ(channel_reference("tq-channel:"), std::nullopt);
    EXPECT_EQ(channel_reference("tq-channel:3x"), std::nullopt);
    EXPECT_EQ(channel_reference("channel:3"), std::nullopt);
    // Lengths 0 to 3 cover the padding forms: none, two signs, one, none. The last value gives its
    // length because a plain literal would stop at its leading zero byte.
    for (std::string bytes : {std::string(""), std::string("a"), std::string("ab"), std::string("abc"),
                              std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
    }
    // Padding must fill the group of four and may stand only at its end.
    EXPECT_EQ(base64_decode("YQ="), std::nullopt);
    EXPECT_EQ(base64_decode("Y=Q="), std::nullopt);
}

// Takes the place of the page and keeps the posted texts in order. It has no lock, so post must be
// called from one thread at a time.
struct RecordingSink final : PageSink {
    std::vector<std::string> posted;
    void post(std::string text) override { posted.push_back(std::move(text)); }
};

TEST(Protocol, OneReplyPerCallAndChannelsCountTheirMessages) {
    auto sink = std::make_shared<RecordingSink>();
    Responder responder(sink, 9);
    responder.fail(tq::core::CommandError::sentence("first"));
    responder.ok("null");
    // The first answer wins: ok after fail posts nothing, so call 9 gets a single reply.
    ASSERT_EQ(sink->posted.size(), 1u);
    EXPECT_NE(sink->posted[0].find("first"), std::string::npos);

    Channel channel(sink, 2);
    channel.send("1");
    channel.send("2");
    channel.end();
    channel.send("3");
    // The reply, the messages at index 0 and 1, and the end make four; the send after end posts
    // nothing. The end takes the next index, 2, which tells the page how many messages came before
    // it.
    ASSERT_EQ(sink->posted.size(), 4u);
    EXPECT_EQ(sink->posted[3], channel_end(2, 2));
}

}  // namespace
