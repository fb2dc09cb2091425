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
    EXPECT_EQ(raw->raw->bytes, "\x89PNG");
    EXPECT_EQ(raw->raw->headers.at("file-name"), "a.png");

    for (const char* bad :
         {"[]", "{\"command\":\"x\"}", "{\"id\":0,\"command\":\"x\"}", "{\"id\":-1,\"command\":\"x\"}",
          "{\"id\":1}", "{\"id\":1,\"command\":\"x\",\"args\":[]}",
          "{\"id\":1,\"command\":\"x\",\"raw\":{\"body\":\"***\"}}", "not json"}) {
        EXPECT_FALSE(parse_call(bad)) << bad;
    }
}

TEST(Protocol, MessagesAreDataForThePage) {
    EXPECT_EQ(reply_ok(3, "{\"a\":1}"), R"({"kind":"reply","id":3,"ok":true,"payload":{"a":1}})");
    EXPECT_EQ(reply_error(4, "too-large"), R"({"kind":"reply","id":4,"ok":false,"error":"too-large"})");
    EXPECT_EQ(channel_message(3, 0, "1"), R"({"kind":"channel","channel":3,"index":0,"payload":1})");
    EXPECT_EQ(channel_end(3, 57), R"({"kind":"channel","channel":3,"index":57,"end":true})");
}

TEST(Protocol, ChannelReferencesAndBase64) {
    EXPECT_EQ(channel_reference("tq-channel:3"), 3u);
    EXPECT_EQ(channel_reference("tq-channel:"), std::nullopt);
    EXPECT_EQ(channel_reference("tq-channel:3x"), std::nullopt);
    EXPECT_EQ(channel_reference("channel:3"), std::nullopt);
    for (std::string bytes : {std::string(""), std::string("a"), std::string("ab"), std::string("abc"),
                              std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
    }
    EXPECT_EQ(base64_decode("YQ="), std::nullopt);
    EXPECT_EQ(base64_decode("Y=Q="), std::nullopt);
}

struct RecordingSink final : PageSink {
    std::vector<std::string> posted;
    void post(std::string text) override { posted.push_back(std::move(text)); }
};

TEST(Protocol, OneReplyPerCallAndChannelsCountTheirMessages) {
    auto sink = std::make_shared<RecordingSink>();
    Responder responder(sink, 9);
    responder.fail("first");
    responder.ok("null");
    ASSERT_EQ(sink->posted.size(), 1u);
    EXPECT_NE(sink->posted[0].find("first"), std::string::npos);

    Channel channel(sink, 2);
    channel.send("1");
    channel.send("2");
    channel.end();
    channel.send("3");
    ASSERT_EQ(sink->posted.size(), 4u);
    EXPECT_EQ(sink->posted[3], channel_end(2, 2));
}

}  // namespace
