/*
 * Runs CaptureState through whole capture lifetimes: start, a running worker and capture thread,
 * stop or exit, and the files left on disk. The environment replaces the device, the clock and, in
 * most tests, the game with fakes, while threads, queue and file writing are real. The tests
 * observe the run through the page channel, the shared game log, the counters filled in by stop
 * and the temp folder. Since the capture thread works on its own, tests that need a packet handled
 * poll with a limit before they stop.
 */
#include "tq/session/capture_state.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "tq/capture/testing/frame_builder.hpp"
#include "tq/session/game_state_session.hpp"
#include "tq/session/log.hpp"
#include "tq/session/testing/scripted_source.hpp"
#include "tq/session/testing/session_fakes.hpp"
#include "tq/session/testing/temp_folder.hpp"

namespace tq::session {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// A page channel like the shell's: send only queues; delivery needs the event loop, which the test
/// runs by hand with `pump`.
class EventLoopChannel final : public PageChannel {
  public:
    bool send(std::string json) override {
        // Other threads may send while the test thread pumps, so both sides take the lock.
        std::lock_guard lock(mutex_);
        queued_.push_back(nlohmann::json::parse(json));
        return true;
    }
    // Returns the message types in the order they were sent and empties the queue, so a second
    // call shows only what came in between.
    std::vector<std::string> pump() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> types;
        for (auto& m : queued_)
            types.push_back(m["type"]);
        queued_.clear();
        return types;
    }

  private:
    std::mutex mutex_;
    std::vector<nlohmann::json> queued_;
};

class CaptureStateTest : public testing::TempFolder {
  protected:
    // With a device error the opener fails each time it is called; otherwise it gives a source
    // with one UDP frame from port 5056.
    CaptureEnvironment environment(std::optional<capture::CaptureError> device_error = {}) {
        CaptureEnvironment env;
        env.data_root = fixed_data_root(root_);
        env.game_factory = testing::fake_factory(log_);
        env.default_device = [] {
            return core::Result<std::string, capture::CaptureError>(std::string("eth0"));
        };
        // The error is captured by copy because the lambda outlives this function's parameter.
        env.open_device = [this, device_error](const std::string& device)
            -> core::Result<std::unique_ptr<capture::FrameSource>, capture::CaptureError> {
            if (device_error) return core::err(*device_error);
            opened_ = device;
            capture::testing::Udp udp;
            udp.source_port = 5056;
            udp.destination_port = 51000;
            std::deque<testing::ScriptedRead> script;
            script.push_back({capture::ReadOutcome::frame, capture::testing::ipv4(udp), {}});
            return std::unique_ptr<capture::FrameSource>(
                std::make_unique<testing::ScriptedSource>(std::move(script)));
        };
        // A fixed clock keeps names built from the time predictable; the first test expects 1234
        // in both file names.
        env.wall_clock = [] { return std::uint64_t{1234}; };
        return env;
    }

    std::shared_ptr<testing::GameLog> log_ = std::make_shared<testing::GameLog>();
    std::string opened_;
};

TEST_F(CaptureStateTest, StartAnnouncesStopSavesTheSummary) {
    CaptureState state(environment());
    auto channel = std::make_shared<testing::RecordingChannel>();
    // The fields are device, record, locale and private mode, so this start records and is not
    // private.
    auto started = state.start(StartRequest{std::nullopt, true, "EN-US", false}, channel);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->device, "eth0") << "no device given: the default one";
    EXPECT_EQ(started->recording, (root_ / "recordings" / "session-1234.jsonl").string());
    EXPECT_FALSE(state.private_mode());
    EXPECT_TRUE(fs::exists(root_ / "capture")) << "the zone memory's folder is made at start";
    ASSERT_FALSE(channel->messages().empty());
    EXPECT_EQ(channel->messages()[0]["type"], "status");
    EXPECT_EQ(channel->messages()[0]["device"], "eth0");

    // The refused start brings a channel of its own. The subscribe below names the first channel
    // again, on which the closing status is expected later.
    auto again =
        state.start(StartRequest{"lo", false, "EN-US", true}, std::make_shared<testing::RecordingChannel>());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(),
              core::CommandError::of(core::ErrorCode::AlreadyRunning, "Capture is already running."));
    EXPECT_TRUE(state.subscribe(channel).running);

    // The capture thread reads the scripted frame and flushes the recording at the next time-out.
    for (int i = 0; i < 500 && read(*started->recording).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    RunCounters counters;
    auto stopped = state.stop(&counters);
    ASSERT_TRUE(stopped) << stopped.error();
    ASSERT_TRUE(stopped->summary);
    EXPECT_EQ(stopped->path, (root_ / "sessions" / "summary-1234.json").string());
    // The script sets no drop count, so the 17 is what the fake source reports by itself; it has
    // to pass through the counters into both the summary file and the caller's copy.
    EXPECT_EQ(read(*stopped->path), "{\n  \"version\": 4,\n  \"dropped\": 17\n}")
        << "the kernel's drops reach the summary";
    EXPECT_EQ(counters.captured, 1u);
    EXPECT_EQ(counters.library_dropped, 17u);
    // rfind with position 0 tests for a prefix: it returns 0 only when the text starts with it.
    EXPECT_EQ(read(*started->recording).rfind("{\"at\":", 0), 0u) << "the packet was recorded";
    auto last = channel->messages().back();
    EXPECT_EQ(last["type"], "status");
    EXPECT_EQ(last["capturing"], false);
    EXPECT_TRUE(last["device"].is_null());

    // A stop with nothing running is a success with neither summary nor path, so callers need not
    // check first.
    auto idle = state.stop();
    ASSERT_TRUE(idle);
    EXPECT_FALSE(idle->summary);
    EXPECT_FALSE(idle->path);
}

TEST_F(CaptureStateTest, ASummaryWithoutAStartTimeIsNotSaved) {
    // The fake game now reports no start time. The summary is still handed back, but no file is
    // written and the sessions folder is not even created.
    log_->started_at.reset();
    CaptureState state(environment());
    ASSERT_TRUE(state.start(StartRequest{"lo", false, "EN-US", true}, nullptr));
    auto stopped = state.stop();
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->summary);
    EXPECT_FALSE(stopped->path);
    EXPECT_FALSE(fs::exists(root_ / "sessions"));
}

TEST_F(CaptureStateTest, AFailedStartLeavesNothingBehind) {
    // The opener fails after the recording name has been reserved and the worker started, so this
    // start has both to undo.
    CaptureState state(
        environment(capture::CaptureError{capture::CaptureFailure::device, "lo: No such device exists"}));
    auto channel = std::make_shared<testing::RecordingChannel>();
    auto started = state.start(StartRequest{"lo", true, "EN-US", false}, channel);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(),
              core::CommandError::of(core::ErrorCode::CaptureFailed, "lo: No such device exists"));
    // files_in throws on a missing folder, so this also shows that the recordings folder was made
    // before the failure.
    EXPECT_EQ(files_in(root_ / "recordings"), 0u) << "the reserved recording is removed";
    EXPECT_FALSE(state.private_mode()) << "as the start set it";
    auto calls = log_->snapshot_calls();
    // The fake notes a summary call when the worker finishes, so finding it shows that the worker
    // ran to its end instead of being abandoned.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "summary"), calls.end())
        << "the worker was stopped and joined";
    EXPECT_FALSE(state.current_session_sender());
    // The channel given to the failed start stays attached.
    channel->clear();
    state.feed_sink().send(closing_status());
    EXPECT_EQ(channel->types(), (std::vector<std::string>{"status"}));
}

// Source port 5056 makes the frame count as incoming, that is, sent by the server.
capture::testing::Udp server_frame(photon::testing::Bytes payload) {
    capture::testing::Udp udp;
    udp.source_port = 5056;
    udp.destination_port = 51000;
    udp.payload = std::move(payload);
    return udp;
}

// The first opening delivers a join and then loses the device; the second delivers a chat line.
// The character's name occurs only in the join, so the summary can name it only if the same game
// state lived through both openings.
TEST_F(CaptureStateTest, ARunOutlivesItsDeviceGoingAwayAndKnowsTheOwnCharacterAfter) {
    CaptureEnvironment env = environment();
    // The real game state replaces the fake because the player's name must come from decoded
    // packets.
    env.game_factory = game_state_factory();
    env.device_retry_interval = 1ms;
    // These variables are captured by reference and declared before the state, so they outlive its
    // threads. Those polled while the capture runs are atomic; `openings` is plain and read only
    // after the stop.
    std::atomic<int> listings{0};
    // The count goes 1, 2, 3, so the device is missing twice and listed from the third question
    // on.
    env.device_listed = [&](const std::string&) { return ++listings > 2; };
    std::atomic<bool> read_after_return{false};
    int openings = 0;
    env.open_device = [&](const std::string&)
        -> core::Result<std::unique_ptr<capture::FrameSource>, capture::CaptureError> {
        std::deque<testing::ScriptedRead> script;
        if (++openings == 1) {
            auto join = testing::datagram_of({testing::join_response("1000")});
            script.push_back({capture::ReadOutcome::frame, capture::testing::ipv4(server_frame(join)), {}});
            script.push_back({capture::ReadOutcome::error, {}, "The interface disappeared"});
        } else {
            auto chat = testing::datagram_of({testing::chat_event("Bob", "back")}, 2);
            script.push_back({capture::ReadOutcome::frame, capture::testing::ipv4(server_frame(chat)), {}});
            testing::ScriptedRead idle;
            // This check runs when the loop asks for the read after the chat frame, so the flag
            // means the frame has been taken, not merely that the device is open.
            idle.check = [&] { read_after_return = true; };
            script.push_back(std::move(idle));
        }
        return testing::scripted_source(std::move(script));
    };
    CaptureState state(std::move(env));
    auto channel = std::make_shared<testing::RecordingChannel>();
    ASSERT_TRUE(state.start(StartRequest{"veth0", false, "EN-US", true}, channel));
    for (int i = 0; i < 1000 && !read_after_return; ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(read_after_return) << "the device was opened again";
    RunCounters counters;
    auto stopped = state.stop(&counters);
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(openings, 2);
    // One frame from each opening: the counters carry on across the gap.
    EXPECT_EQ(counters.captured, 2u) << "the datagram after the return was read";
    auto summary = nlohmann::json::parse(stopped->summary->compact_json);
    EXPECT_EQ(summary["player"], "Ann") << "the run's game state went on: the own character is still known";
    for (const auto& message : channel->messages())
        EXPECT_NE(message["type"], "error") << "a device that comes back is no failure: " << message.dump();
}

// The request names no device, so the start depends on the default lookup, and that failure
// becomes the start's own error.
TEST_F(CaptureStateTest, ANoDefaultDeviceFailureEndsTheStart) {
    CaptureEnvironment env = environment();
    env.default_device = [] {
        return core::Result<std::string, capture::CaptureError>(core::err(capture::CaptureError{
            capture::CaptureFailure::no_network_device, "No network interface with an IPv4 address found."}));
    };
    CaptureState state(std::move(env));
    auto started = state.start(StartRequest{std::nullopt, false, "EN-US", true}, nullptr);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), core::CommandError::of(core::ErrorCode::NoNetworkDevice,
                                                      "No network interface with an IPv4 address found."));
}

TEST_F(CaptureStateTest, SettingsOutliveRunsAndReachTheNextWorker) {
    CaptureState state(environment());
    // Set before any run exists. StartRequest has no field for these settings, so the worker can
    // only get them from the state; the locale comes from the request.
    state.set_keep_meter(true);
    state.set_pvp_settings(PvpSettings{PvpTarget::alliance, true});
    ASSERT_TRUE(state.start(StartRequest{"lo", false, "FR-FR", true}, nullptr));
    ASSERT_TRUE(state.stop());
    EXPECT_EQ(log_->settings.locale, "FR-FR");
    EXPECT_TRUE(log_->settings.keep_meter);
    EXPECT_EQ(log_->settings.pvp_target, PvpTarget::alliance);
    EXPECT_TRUE(log_->settings.manual_end);
}

TEST_F(CaptureStateTest, TheStopNeverWaitsOnThePagesEventLoop) {
    // The exit handling runs on the thread that owns the event loop: the channel cannot deliver while the
    // stop runs, and the stop must finish all the same.
    CaptureState state(environment());
    auto channel = std::make_shared<EventLoopChannel>();
    ASSERT_TRUE(state.start(StartRequest{"lo", false, "EN-US", true}, channel));
    state.save_session_on_exit();
    auto delivered = channel->pump();
    // Opening status, last snapshot and closing status make three. The check also keeps `end() -
    // 2` below within the vector.
    ASSERT_GE(delivered.size(), 3u);
    EXPECT_EQ(delivered.front(), "status");
    EXPECT_EQ(std::vector<std::string>(delivered.end() - 2, delivered.end()),
              (std::vector<std::string>{"snapshot", "status"}))
        << "the worker's last snapshot, then the closing status";
    state.save_session_on_exit();
    EXPECT_TRUE(channel->pump().empty()) << "the second call at exit finds nothing";
}

TEST_F(CaptureStateTest, AFailedSaveAtExitIsLogged) {
    // A plain file named `sessions` makes it impossible to create the folder of that name, so the
    // save fails on any account.
    testing::TempFolder::write(root_ / "sessions", "a file where the folder should be");
    CaptureState state(environment());
    ASSERT_TRUE(state.start(StartRequest{"lo", false, "EN-US", true}, nullptr));
    std::vector<std::string> errors;
    set_log_sink([&](LogLevel level, std::string_view target, std::string_view text) {
        if (level == LogLevel::error) errors.push_back(std::string(target) + " " + std::string(text));
    });
    state.save_session_on_exit();
    // The sink holds a reference to the local `errors`, so it is removed before that vector goes
    // out of scope.
    set_log_sink(nullptr);
    ASSERT_EQ(errors.size(), 1u);
    // Only the start of the line is compared, because the path and the system's reason follow it.
    EXPECT_EQ(
        errors[0].rfind("tq_manager_lib::capture Could not save the capture session: Cannot create ", 0), 0u);
}

}  // namespace
}  // namespace tq::session
