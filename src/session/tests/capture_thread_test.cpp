#include "tq/session/capture_thread.hpp"

#include <gtest/gtest.h>

#include "tq/capture/testing/frame_builder.hpp"
#include "tq/session/testing/scripted_source.hpp"
#include "tq/session/testing/session_fakes.hpp"
#include "tq/session/testing/temp_folder.hpp"

namespace tq::session {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedRead;
using testing::ScriptedSource;
using ReadOutcome = capture::ReadOutcome;

ScriptedRead frame(std::uint16_t source_port, std::uint16_t destination_port, std::uint8_t tag) {
    capture::testing::Udp udp;
    udp.source_port = source_port;
    udp.destination_port = destination_port;
    udp.payload = {tag};
    return ScriptedRead{ReadOutcome::frame, capture::testing::ipv4(udp), {}};
}

struct Harness {
    explicit Harness(std::size_t queue_items = 100, std::size_t queue_bytes = 1 << 20) {
        auto [s, r] = make_session_queue(queue_items, queue_bytes);
        receiver = std::make_unique<SessionReceiver>(std::move(r));
        forwarder = std::make_unique<PacketForwarder>(std::move(s),
                                                      std::make_shared<std::atomic<std::uint64_t>>(0), sink);
        sink.set_channel(channel);
    }
    std::vector<capture::CapturedPacket> taken() {
        std::vector<capture::CapturedPacket> out;
        std::optional<SessionInput> item;
        while (receiver->take(0ms, item) == SessionReceiver::Take::item)
            out.push_back(std::get<capture::CapturedPacket>(*item));
        return out;
    }
    FeedSink sink;
    std::shared_ptr<testing::RecordingChannel> channel = std::make_shared<testing::RecordingChannel>();
    std::unique_ptr<SessionReceiver> receiver;
    std::unique_ptr<PacketForwarder> forwarder;
};

TEST(PacketReaderLoop, CutsStampsAndForwardsUntilTheDeviceFails) {
    Harness h;
    ScriptedSource source({frame(51000, 5056, 1), ScriptedRead{}, frame(5056, 51000, 2),
                           ScriptedRead{ReadOutcome::frame, {0x45, 0}, {}},
                           ScriptedRead{ReadOutcome::error, {}, "The interface went down"},
                           frame(5056, 51000, 3)});
    std::atomic<bool> stop{false};
    std::uint64_t now = 100;
    packet_reader_loop(source, std::nullopt, stop, *h.forwarder, [&] { return now++; });
    auto packets = h.taken();
    ASSERT_EQ(packets.size(), 2u) << "a frame without UDP is ignored; the loop ends at the error";
    EXPECT_EQ(packets[0].direction, capture::Direction::out);
    EXPECT_EQ(packets[0].at, 100u);
    EXPECT_EQ(packets[1].direction, capture::Direction::in);
    EXPECT_EQ(packets[1].payload, (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(h.forwarder->counters->captured, 2u);
    EXPECT_EQ(h.forwarder->counters->library_dropped, 17u);
    auto messages = h.channel->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["code"], "capture-failed");
    EXPECT_EQ(messages[0]["message"], "The interface went down");
}

TEST(PacketReaderLoop, AFullQueueDropsAndCountsWithoutWaiting) {
    Harness h(2);
    std::deque<ScriptedRead> script;
    for (std::uint8_t i = 0; i < 5; ++i)
        script.push_back(frame(5056, 51000, i));
    script.push_back(ScriptedRead{ReadOutcome::error, {}, "end"});
    ScriptedSource source(std::move(script));
    std::atomic<bool> stop{false};
    packet_reader_loop(source, std::nullopt, stop, *h.forwarder);
    EXPECT_EQ(h.taken().size(), 2u);
    EXPECT_EQ(h.forwarder->dropped->load(), 3u);
    EXPECT_EQ(h.forwarder->counters->captured, 5u);
}

TEST(PacketReaderLoop, LargeDatagramsBeyondTheByteBoundAreDroppedAndCounted) {
    Harness h(100, 200 * 1024);
    std::deque<ScriptedRead> script;
    for (int i = 0; i < 10; ++i) {
        capture::testing::Udp udp;
        udp.source_port = 5056;
        udp.payload.assign(60000, 0x11);
        script.push_back(ScriptedRead{ReadOutcome::frame, capture::testing::ipv4(udp), {}});
    }
    script.push_back(ScriptedRead{ReadOutcome::error, {}, "end"});
    ScriptedSource source(std::move(script));
    std::atomic<bool> stop{false};
    packet_reader_loop(source, std::nullopt, stop, *h.forwarder);
    EXPECT_EQ(h.taken().size(), 3u);
    EXPECT_EQ(h.forwarder->dropped->load(), 7u);
}

TEST(PacketReaderLoop, AGoneWorkerIsToldOnce) {
    Harness h;
    h.receiver.reset();
    std::deque<ScriptedRead> script;
    for (std::uint8_t i = 0; i < 4; ++i)
        script.push_back(frame(5056, 51000, i));
    script.push_back(ScriptedRead{ReadOutcome::error, {}, "end"});
    ScriptedSource source(std::move(script));
    std::atomic<bool> stop{false};
    packet_reader_loop(source, std::nullopt, stop, *h.forwarder);
    auto types = h.channel->messages();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0]["code"], "worker-stopped");
    EXPECT_EQ(types[0]["message"], "The session worker stopped: packets are no longer analysed.");
    EXPECT_EQ(h.forwarder->dropped->load(), 0u)
        << "packets after the worker's end are not counted as dropped";
}

using RecordingLoop = testing::TempFolder;

TEST_F(RecordingLoop, RecordsEveryPacketAndFlushesAtTimeouts) {
    Harness h;
    auto path = (root_ / "session.jsonl").string();
    auto recorder = capture::Recorder::open(path, 0);
    ASSERT_TRUE(recorder);
    ScriptedSource source({frame(5056, 51000, 0xAB), ScriptedRead{}, frame(51000, 5056, 0xCD),
                           ScriptedRead{ReadOutcome::error, {}, "end"}});
    std::atomic<bool> stop{false};
    std::uint64_t now = 10;
    packet_reader_loop(source, std::move(recorder).value(), stop, *h.forwarder, [&] { return now++; });
    std::string text = read(path);
    EXPECT_EQ(text,
              "{\"at\":10,\"direction\":\"in\",\"port\":5056,\"connection\":\"10.0.0.2:5056>192.0.2.7:"
              "51000\",\"hex\":\"ab\"}\n"
              "{\"at\":12,\"direction\":\"out\",\"port\":5056,\"connection\":\"10.0.0.2:51000>192.0.2.7:"
              "5056\",\"hex\":\"cd\"}\n");
}

TEST(RecordingFailure, StopsTheRecordingOnlyAndCaptureGoesOn) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    Harness h;
    auto recorder = capture::Recorder::open("/dev/full", 0);
    ASSERT_TRUE(recorder);
    ScriptedSource source({frame(5056, 51000, 1), ScriptedRead{}, frame(5056, 51000, 2), ScriptedRead{},
                           ScriptedRead{ReadOutcome::error, {}, "end"}});
    std::atomic<bool> stop{false};
    packet_reader_loop(source, std::move(recorder).value(), stop, *h.forwarder);
    EXPECT_EQ(h.taken().size(), 2u);
    auto messages = h.channel->messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["code"], "recording-failed");
    EXPECT_EQ(messages[0]["message"], "Recording stopped: No space left on device");
    EXPECT_EQ(messages[1]["code"], "capture-failed");
}

TEST(CaptureHandle, StartsAndStopsTheThread) {
    Harness h;
    DeviceOpener opener = [&](const std::string& device)
        -> core::Result<std::unique_ptr<capture::FrameSource>, capture::CaptureError> {
        if (device != "lo")
            return core::err(
                capture::CaptureError{capture::CaptureFailure::device, device + ": No such device exists"});
        return std::unique_ptr<capture::FrameSource>(
            std::make_unique<ScriptedSource>(std::deque<ScriptedRead>{frame(5056, 51000, 1)}));
    };
    auto bad = start_capture_device("eth9", std::nullopt, std::move(h.forwarder), opener);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              core::CommandError::of(core::ErrorCode::CaptureFailed, "eth9: No such device exists"));

    Harness g;
    auto handle = start_capture_device("lo", std::nullopt, std::move(g.forwarder), opener);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->device(), "lo");
    // The source belongs to the capture thread, which destroys it when it ends: the test watches the
    // shared counters instead.
    while (handle->counters()->captured.load() == 0)
        std::this_thread::sleep_for(1ms);
    handle->stop();
    EXPECT_EQ(handle->counters()->captured, 1u);
    EXPECT_EQ(g.taken().size(), 1u);

    Harness r;
    auto unopenable = start_capture_device("lo", "/nonexistent/dir/x.jsonl", std::move(r.forwarder), opener);
    ASSERT_FALSE(unopenable);
    EXPECT_EQ(unopenable.error().code, core::ErrorCode::RecordingFailed);
    EXPECT_EQ(unopenable.error().message.rfind("Cannot open recording /nonexistent/dir/x.jsonl: ", 0), 0u);
}

}  // namespace
}  // namespace tq::session
