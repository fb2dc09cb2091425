/*
 * Drives packet_reader_loop directly on the test thread with scripted reads, then looks at what it
 * left behind: packets in the session queue, counters, page messages and the recording file. A
 * script normally ends with an error read, because that is what makes the loop return. Harness
 * supplies the queue, forwarder and channel; Return supplies the policy for a device that goes
 * away. The last test goes through start_capture_device and so uses a real capture thread.
 */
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

// The ports decide the direction: from 5056 is incoming, to 5056 is outgoing. The tag is the whole
// one-byte payload, by which a test can tell frames apart.
ScriptedRead frame(std::uint16_t source_port, std::uint16_t destination_port, std::uint8_t tag) {
    capture::testing::Udp udp;
    udp.source_port = source_port;
    udp.destination_port = destination_port;
    udp.payload = {tag};
    return ScriptedRead{ReadOutcome::frame, capture::testing::ipv4(udp), {}};
}

struct Harness {
    // The queue is bounded both by item count and by bytes, 1048576 by default; tests of a full
    // queue lower one of the two.
    explicit Harness(std::size_t queue_items = 100, std::size_t queue_bytes = 1 << 20) {
        auto [s, r] = make_session_queue(queue_items, queue_bytes);
        receiver = std::make_unique<SessionReceiver>(std::move(r));
        forwarder = std::make_unique<PacketForwarder>(std::move(s),
                                                      std::make_shared<std::atomic<std::uint64_t>>(0), sink);
        sink.set_channel(channel);
    }
    // Drains the queue without waiting, so it is meant for after the loop has returned or the
    // thread has stopped. An item that is not a packet makes std::get throw and fails the test.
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

/// A device that went away and how the loop gets it back, with the calls it made.
struct Return {
    std::deque<bool> listed;  // answers of the device list, then "listed"
    std::deque<core::Result<std::unique_ptr<capture::FrameSource>, capture::CaptureError>> opened;
    int list_calls = 0;
    std::vector<std::string> opened_names;
    std::function<void()> while_waiting;

    // The lambdas keep a pointer to this object, so it must stay in place and outlive the loop
    // that uses the policy.
    DeviceReturn policy() {
        DeviceReturn r;
        r.device = "veth0";
        r.interval = 1ms;
        r.listed = [this](const std::string&) {
            // Counted before the hook runs, so a hook that looks at list_calls sees the number of
            // the current question.
            ++list_calls;
            if (while_waiting) while_waiting();
            if (listed.empty()) return true;
            bool answer = listed.front();
            listed.pop_front();
            return answer;
        };
        r.opener = [this](const std::string& device)
            -> core::Result<std::unique_ptr<capture::FrameSource>, capture::CaptureError> {
            opened_names.push_back(device);
            // Each expected opening needs a queued result, since front() must not be called on an
            // empty deque.
            auto next = std::move(opened.front());
            opened.pop_front();
            return next;
        };
        return r;
    }
};

capture::CaptureError device_error(std::string text) {
    return capture::CaptureError{capture::CaptureFailure::device, std::move(text)};
}

TEST(PacketReaderLoop, CutsStampsAndForwardsUntilTheDeviceFails) {
    Harness h;
    Return back;
    // The fourth read is cut off after two bytes and carries no UDP datagram. The frame after the
    // error must not be read, which is why two packets are expected from four frame reads.
    auto source = testing::scripted_source({frame(51000, 5056, 1), ScriptedRead{}, frame(5056, 51000, 2),
                                            ScriptedRead{ReadOutcome::frame, {0x45, 0}, {}},
                                            ScriptedRead{ReadOutcome::error, {}, "Hangup on packet socket"},
                                            frame(5056, 51000, 3)});
    std::atomic<bool> stop{false};
    std::uint64_t now = 100;
    packet_reader_loop(
        std::move(source), std::nullopt, stop, *h.forwarder, [&] { return now++; }, back.policy());
    auto packets = h.taken();
    ASSERT_EQ(packets.size(), 2u) << "a frame without UDP is ignored; the loop ends at the error";
    EXPECT_EQ(packets[0].direction, capture::Direction::out);
    EXPECT_EQ(packets[0].at, 100u);
    EXPECT_EQ(packets[1].direction, capture::Direction::in);
    EXPECT_EQ(packets[1].payload, (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(h.forwarder->counters->captured, 2u);
    // No read here sets a drop count, so this is the fake source's own figure, taken over when the
    // loop ends.
    EXPECT_EQ(h.forwarder->counters->library_dropped, 17u);
    // The error text is not one of a vanished device, so the loop ends at once although a return
    // policy was given.
    EXPECT_EQ(back.list_calls, 0) << "an ordinary failure is not waited out";
    auto messages = h.channel->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["code"], "capture-failed");
    EXPECT_EQ(messages[0]["message"], "Hangup on packet socket");
}

TEST(PacketReaderLoop, StampsEachFrameWithTheTimeTheKernelCapturedIt) {
    Harness h;
    // One block of frames read together a read time-out after the first was captured; a frame without
    // the kernel's time, or with one ahead of the read, takes the read's.
    const std::uint64_t read_at = 5000;
    // With the read at 5000 these are 4750, 4751, 4751, 0 and 5001. The first three are kept,
    // equal times included; 0 and 5001 both become 5000, so no packet is stamped later than its
    // read.
    const std::vector<std::uint64_t> captured = {read_at - 250, read_at - 249, read_at - 249, 0, read_at + 1};
    std::deque<ScriptedRead> script;
    for (std::size_t i = 0; i < captured.size(); ++i) {
        script.push_back(frame(5056, 51000, static_cast<std::uint8_t>(i)));
        script.back().captured_at = captured[i];
    }
    script.push_back(ScriptedRead{ReadOutcome::error, {}, "end"});
    std::atomic<bool> stop{false};
    packet_reader_loop(testing::scripted_source(std::move(script)), std::nullopt, stop, *h.forwarder,
                       [&] { return read_at; });
    std::vector<std::uint64_t> stamps;
    for (const auto& packet : h.taken())
        stamps.push_back(packet.at);
    EXPECT_EQ(stamps,
              (std::vector<std::uint64_t>{read_at - 250, read_at - 249, read_at - 249, read_at, read_at}));
}

// The source reports a running total, so the counter follows 4, 9, 12 and ends at 12, not at their
// sum. Besides time-outs, a second of packet time brings the counter up to date, so steady traffic
// without time-outs does not leave it stale.
TEST(PacketReaderLoop, CountsTheKernelsDropsWhileItRuns) {
    Harness h;
    CaptureCounters& counters = *h.forwarder->counters;
    std::uint64_t now = 1000;
    auto seen = [&](std::uint64_t expected) {
        // `expected` is captured by copy because the parameter is gone once seen returns; the
        // counters outlive the loop and are held by reference.
        return [&counters, expected] { EXPECT_EQ(counters.library_dropped.load(), expected); };
    };
    ScriptedRead dropping_timeout;
    dropping_timeout.dropped = 4;
    ScriptedRead first = frame(5056, 51000, 1);
    first.check = seen(4);  // counted at the time-out before
    first.dropped = 9;
    ScriptedRead late = frame(5056, 51000, 2);
    // The clock goes from 1000 to 2000 here, so the 9 reported with the first frame must be
    // counted before the `after` frame is read.
    late.check = [&] { now += 1000; };  // stamped a second after the last count
    ScriptedRead after = frame(5056, 51000, 3);
    after.check = seen(9);
    after.dropped = 12;
    auto source = testing::scripted_source(
        {dropping_timeout, first, late, after, ScriptedRead{ReadOutcome::error, {}, "end"}});
    std::atomic<bool> stop{false};
    packet_reader_loop(std::move(source), std::nullopt, stop, *h.forwarder, [&] { return now; });
    EXPECT_EQ(counters.library_dropped, 12u) << "and once more at the end";
    EXPECT_EQ(h.taken().size(), 3u);
}

TEST(PacketReaderLoop, ADeviceThatWentAwayIsOpenedAgainWhenItIsBack) {
    Harness h;
    Return back;
    // Two refusals, then the empty list answers true: the third question leads to an opening that
    // fails as not up, the fourth to one that works.
    back.listed = {false, false};
    // This text also means a device that is away, so the loop goes back to waiting instead of
    // giving up.
    back.opened.push_back(core::err(device_error("That device is not up")));
    ScriptedRead vanished{ReadOutcome::error, {}, "The interface disappeared"};
    vanished.dropped = 5;
    ScriptedRead returned = frame(5056, 51000, 2);
    returned.dropped = 2;
    // The second source ends with an ordinary failure. A text of a vanished device would start
    // another wait, and there is no further opening queued.
    back.opened.push_back(testing::scripted_source(
        {returned, ScriptedRead{ReadOutcome::error, {}, "Invalid polling request on packet socket"}}));
    // Stays true only if the flag was set at each question. It would also hold if the hook never
    // ran, which the count of four list calls rules out.
    bool lost_while_waiting = true;
    back.while_waiting = [&] {
        lost_while_waiting = lost_while_waiting && h.forwarder->counters->device_lost;
    };
    std::atomic<bool> stop{false};
    packet_reader_loop(testing::scripted_source({frame(5056, 51000, 1), vanished}), std::nullopt, stop,
                       *h.forwarder, core::now_ms, back.policy());
    EXPECT_EQ(h.taken().size(), 2u) << "one datagram before the device went, one after it came back";
    EXPECT_EQ(back.list_calls, 4) << "twice not listed, once listed but down, once back";
    EXPECT_EQ(back.opened_names, (std::vector<std::string>{"veth0", "veth0"}));
    EXPECT_TRUE(lost_while_waiting);
    EXPECT_FALSE(h.forwarder->counters->device_lost);
    // Each source counts from its own start, so the totals are added: 5 from the first and 2 from
    // the second.
    EXPECT_EQ(h.forwarder->counters->library_dropped, 7u) << "the drops of both openings";
    auto messages = h.channel->messages();
    ASSERT_EQ(messages.size(), 1u) << "the device's going is told by the status, its last failure here";
    EXPECT_EQ(messages[0]["message"], "Invalid polling request on packet socket");
}

TEST(PacketReaderLoop, TheWaitForADeviceEndsAtTheStopOrAnotherFailure) {
    {
        Harness h;
        // Nothing is queued in `listed`, so the device counts as present at once and the loop goes
        // straight to the refused opening.
        Return back;
        back.opened.push_back(core::err(capture::classify_capture_error("socket: Operation not permitted")));
        std::atomic<bool> stop{false};
        packet_reader_loop(
            testing::scripted_source({ScriptedRead{ReadOutcome::error, {}, "The interface disappeared"}}),
            std::nullopt, stop, *h.forwarder, core::now_ms, back.policy());
        auto messages = h.channel->messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]["code"], "capture-permission") << "a reopening refused otherwise ends it";
        EXPECT_FALSE(h.forwarder->counters->device_lost);
    }
    {
        Harness h;
        Return back;
        back.listed = {false, false, false};
        std::atomic<bool> stop{false};
        // The stop is raised during the third question, which still answers false. The loop must
        // then leave without a fourth question, an opening or a message.
        back.while_waiting = [&] { stop = back.list_calls == 3; };
        packet_reader_loop(testing::scripted_source({ScriptedRead{ReadOutcome::error, {}, "No such device"}}),
                           std::nullopt, stop, *h.forwarder, core::now_ms, back.policy());
        EXPECT_EQ(back.list_calls, 3);
        EXPECT_TRUE(back.opened_names.empty());
        EXPECT_TRUE(h.channel->messages().empty()) << "a stop is no failure";
    }
}

// The texts come with and without a prefix such as `veth0: ` or `read: `, so a match must not
// depend on where the phrase stands.
TEST(DeviceWentAway, KnowsTheTextsOfAGoneDevice) {
    for (std::string_view text :
         {"The interface disappeared", "The interface went down", "That device is not up",
          "veth0: No such device exists", "read: No such device", "send: Network is down"})
        EXPECT_TRUE(device_went_away(text)) << text;
    for (std::string_view text : {"Hangup on packet socket", "socket: Operation not permitted", "end", ""})
        EXPECT_FALSE(device_went_away(text)) << text;
}

TEST(PacketReaderLoop, AFullQueueDropsAndCountsWithoutWaiting) {
    // Room for two items and nobody taking them while the loop runs on this thread: of five frames
    // two are queued and three dropped. A forwarder that waited for room would hang here. All five
    // still count as captured.
    Harness h(2);
    std::deque<ScriptedRead> script;
    for (std::uint8_t i = 0; i < 5; ++i)
        script.push_back(frame(5056, 51000, i));
    script.push_back(ScriptedRead{ReadOutcome::error, {}, "end"});
    auto source = testing::scripted_source(std::move(script));
    std::atomic<bool> stop{false};
    packet_reader_loop(std::move(source), std::nullopt, stop, *h.forwarder);
    EXPECT_EQ(h.taken().size(), 2u);
    EXPECT_EQ(h.forwarder->dropped->load(), 3u);
    EXPECT_EQ(h.forwarder->counters->captured, 5u);
}

TEST(PacketReaderLoop, LargeDatagramsBeyondTheByteBoundAreDroppedAndCounted) {
    // The bound is 204800 bytes. Three payloads of 60000 make 180000 and fit; a fourth would make
    // 240000, so it and the six after it are dropped although the item limit of 100 is far away.
    Harness h(100, 200 * 1024);
    std::deque<ScriptedRead> script;
    for (int i = 0; i < 10; ++i) {
        capture::testing::Udp udp;
        udp.source_port = 5056;
        udp.payload.assign(60000, 0x11);
        script.push_back(ScriptedRead{ReadOutcome::frame, capture::testing::ipv4(udp), {}});
    }
    script.push_back(ScriptedRead{ReadOutcome::error, {}, "end"});
    auto source = testing::scripted_source(std::move(script));
    std::atomic<bool> stop{false};
    packet_reader_loop(std::move(source), std::nullopt, stop, *h.forwarder);
    EXPECT_EQ(h.taken().size(), 3u);
    EXPECT_EQ(h.forwarder->dropped->load(), 7u);
}

TEST(PacketReaderLoop, AGoneWorkerIsToldOnce) {
    Harness h;
    // Destroying the receiver closes the queue from the worker's side, which the forwarder notices
    // when it passes on a packet.
    h.receiver.reset();
    std::deque<ScriptedRead> script;
    for (std::uint8_t i = 0; i < 4; ++i)
        script.push_back(frame(5056, 51000, i));
    script.push_back(ScriptedRead{ReadOutcome::error, {}, "end"});
    auto source = testing::scripted_source(std::move(script));
    std::atomic<bool> stop{false};
    packet_reader_loop(std::move(source), std::nullopt, stop, *h.forwarder);
    auto types = h.channel->messages();
    // Four packets meet the closed queue but give one message; the second message is the loop's
    // own, for the error that ends the script.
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
    auto source =
        testing::scripted_source({frame(5056, 51000, 0xAB), ScriptedRead{}, frame(51000, 5056, 0xCD),
                                  ScriptedRead{ReadOutcome::error, {}, "end"}});
    std::atomic<bool> stop{false};
    // The clock also advances at the time-out: the first frame takes 10, the time-out 11 and the
    // second frame 12, which are the times in the file.
    std::uint64_t now = 10;
    packet_reader_loop(std::move(source), std::move(recorder).value(), stop, *h.forwarder,
                       [&] { return now++; });
    // No time-out follows the second packet, so its line is in the file only because the recording
    // is also flushed when the loop ends.
    std::string text = read(path);
    EXPECT_EQ(text,
              "{\"at\":10,\"direction\":\"in\",\"port\":5056,\"connection\":\"10.0.0.2:5056>192.0.2.7:"
              "51000\",\"hex\":\"ab\"}\n"
              "{\"at\":12,\"direction\":\"out\",\"port\":5056,\"connection\":\"10.0.0.2:51000>192.0.2.7:"
              "5056\",\"hex\":\"cd\"}\n");
}

// On Linux, /dev/full can be opened but refuses written data for lack of space. The recorder
// therefore opens normally and fails later, in the middle of the capture.
TEST(RecordingFailure, StopsTheRecordingOnlyAndCaptureGoesOn) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    Harness h;
    auto recorder = capture::Recorder::open("/dev/full", 0);
    ASSERT_TRUE(recorder);
    auto source = testing::scripted_source({frame(5056, 51000, 1), ScriptedRead{}, frame(5056, 51000, 2),
                                            ScriptedRead{}, ScriptedRead{ReadOutcome::error, {}, "end"}});
    std::atomic<bool> stop{false};
    packet_reader_loop(std::move(source), std::move(recorder).value(), stop, *h.forwarder);
    // The second frame comes after the failed recording and still reaches the queue.
    EXPECT_EQ(h.taken().size(), 2u);
    auto messages = h.channel->messages();
    // There are two time-outs but a single recording message, so the recorder is given up after
    // its first failure.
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
    // The forwarder is moved into the call, so each of the three starts needs a harness of its
    // own.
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
    // The receiver stayed in the harness, so the queued packet can still be taken after the thread
    // and its forwarder have finished.
    EXPECT_EQ(g.taken().size(), 1u);

    Harness r;
    // The device itself can be opened here; the missing directory makes the recording fail, and
    // the whole start is refused instead of running without a recording.
    auto unopenable = start_capture_device("lo", "/nonexistent/dir/x.jsonl", std::move(r.forwarder), opener);
    ASSERT_FALSE(unopenable);
    EXPECT_EQ(unopenable.error().code, core::ErrorCode::RecordingFailed);
    // The system's reason follows the path, so only the beginning is compared.
    EXPECT_EQ(unopenable.error().message.rfind("Cannot open recording /nonexistent/dir/x.jsonl: ", 0), 0u);
}

}  // namespace
}  // namespace tq::session
