/*
 * Pins down what a page receives from the session: the JSON text of its messages, the mapping of
 * command errors to page error codes, and the sink that carries messages to the current channel.
 * The message tests build a value and compare the serialized text, so names, order and nulls
 * count. The sink test depends on call order, because subscribing both replaces the channel and
 * raises a flag that the next take clears.
 */
#include "tq/session/page_channel.hpp"

#include <gtest/gtest.h>

#include "tq/session/testing/session_fakes.hpp"

namespace tq::session {
namespace {

// Absent values are written as null and not left out: a closing status still has device,
// lastPacketAt and server.
TEST(PageMessages, JsonFormsWithMembersInOrder) {
    EXPECT_EQ(
        serialize_page_message(initial_status("eth0")),
        R"({"type":"status","capturing":true,"device":"eth0","lastPacketAt":null,"packets":0,"dropped":0,)"
        R"("tqdp":{"sent":0,"failed":0,"dropped":0,"lastError":null},"server":null,"deviceLost":false})");
    EXPECT_EQ(
        serialize_page_message(closing_status()),
        R"({"type":"status","capturing":false,"device":null,"lastPacketAt":null,"packets":0,"dropped":0,)"
        R"("tqdp":{"sent":0,"failed":0,"dropped":0,"lastError":null},"server":null,"deviceLost":false})");
    CaptureStatus running = initial_status("lo");
    running.last_packet_at = 1234;
    running.packets = 5;
    running.dropped = 2;
    // The three counters differ (sent 1, failed 2, dropped 3), so two swapped members would show
    // in the text.
    running.tqdp = tqdp::TqdpStatsSnapshot{1, 2, 3, "timeout"};
    running.server = "asia";
    running.device_lost = true;
    EXPECT_EQ(
        serialize_page_message(running),
        R"({"type":"status","capturing":true,"device":"lo","lastPacketAt":1234,"packets":5,"dropped":2,)"
        R"("tqdp":{"sent":1,"failed":2,"dropped":3,"lastError":"timeout"},"server":"asia","deviceLost":true})");
    // The snapshot is JSON text already and is embedded as an object; quoting it again would give
    // the page a string.
    EXPECT_EQ(serialize_page_message(SnapshotMessage{R"({"a":1})"}),
              R"({"type":"snapshot","snapshot":{"a":1}})");
    EXPECT_EQ(serialize_page_message(ErrorMessage{std::nullopt, "x"}),
              R"({"type":"error","code":null,"message":"x"})");

    FeedMessage feed;
    feed.events.push_back(
        FeedItem{game::Chat{.at = 5, .channel = 0, .sender = "A\"n", .text = "hi"}, "A\"n: hi"});
    std::string text = serialize_page_message(feed);
    // rfind from position 0 matches at the very start or not at all, which makes it a prefix
    // check. The chat's remaining members are left open here.
    EXPECT_EQ(text.rfind(R"({"type":"feed","events":[{"event":{"type":"chat","at":5,)", 0), 0u) << text;
    EXPECT_NE(text.find(R"(},"text":"A\"n: hi"}]})"), std::string::npos) << text;
}

// of() carries a code, with or without a message; sentence() carries plain text. Where the code is
// not kept it moves into the text: IoError with "disk full" becomes a null code and "io-error:
// disk full".
TEST(ErrorMessages, OnlyTheNineCodesWithAMessageKeepTheirCode) {
    using core::CommandError;
    using core::ErrorCode;
    struct Case {
        CommandError error;
        std::optional<std::string> code;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             {CommandError::of(ErrorCode::NoNetworkDevice,
                               "No network interface with an IPv4 address found."),
              "no-network-device", "No network interface with an IPv4 address found."},
             {CommandError::of(ErrorCode::WorkerStopped,
                               "The session worker stopped: packets are no longer analysed."),
              "worker-stopped", "The session worker stopped: packets are no longer analysed."},
             {CommandError::of(ErrorCode::RecordingFailed, "Recording stopped: disk full"),
              "recording-failed", "Recording stopped: disk full"},
             {CommandError::sentence("Cannot create /x: denied"), std::nullopt, "Cannot create /x: denied"},
             {CommandError::sentence("Session is not running"), std::nullopt, "Session is not running"},
             // A sentence is never taken apart, even where it reads like a code and its message.
             {CommandError::sentence("capture-failed: eth0"), std::nullopt, "capture-failed: eth0"},
             // A code of the commands that is no capture code, and a capture code without its message.
             {CommandError::of(ErrorCode::IoError, "disk full"), std::nullopt, "io-error: disk full"},
             {CommandError::of(ErrorCode::AlreadyRunning), std::nullopt, "already-running"},
         }) {
        auto message = error_message(c.error);
        EXPECT_EQ(message.code, c.code) << c.error;
        EXPECT_EQ(message.message, c.message) << c.error;
    }
}

TEST(SnapshotRecords, DecoderStatsTakeTheWorkersTallies) {
    photon::PhotonDecoder decoder;
    std::string out;
    core::JsonWriter json(out);
    // Tallies of 3, 1 and 2 come out as messages, unnamed and events; the other numbers come from
    // a decoder that has seen no packet and are 0.
    game::write_decoder_stats(json, decoder_stats(decoder, MessageTallies{3, 1, 2}));
    EXPECT_EQ(
        out,
        R"({"packets":0,"encrypted":0,"encryptedResponses":0,"errors":0,"messages":3,"unnamed":1,"events":2,"lastError":null})");
}

TEST(FeedSink, DropsWithoutAChannelAndReplacesOnSubscribe) {
    FeedSink sink;
    sink.send(closing_status());  // nobody listens: lost
    EXPECT_FALSE(sink.take_snapshot_wanted());
    auto first = std::make_shared<testing::RecordingChannel>();
    auto second = std::make_shared<testing::RecordingChannel>();
    sink.set_channel(first);
    sink.set_channel(second);
    // Two subscriptions leave one request, not two: the second take already finds the flag down.
    EXPECT_TRUE(sink.take_snapshot_wanted());
    EXPECT_FALSE(sink.take_snapshot_wanted()) << "taken and cleared in one step";
    sink.send(closing_status());
    EXPECT_TRUE(first->messages().empty());
    // One status, not two: the message sent before anyone subscribed is not kept for a later
    // channel.
    EXPECT_EQ(second->types(), (std::vector<std::string>{"status"}));
}

}  // namespace
}  // namespace tq::session
