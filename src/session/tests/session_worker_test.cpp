/*
 * Drives the session worker by hand, with a fake game, a recording channel and a clock that moves
 * when told. Packets go in through handle_packet and commands through handle_command;
 * check_cadences sends what is due, feed batches after 250 ms, statuses and wanted snapshots after
 * a second. exit_sequence then sends the rest and returns the summary. The tests read the results
 * from the channel's messages, the game's call log and the counters shared with the worker. The
 * last ones let spawn_session_worker run it and stop it through the handle.
 */
#include "tq/session/session_worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tq/session/testing/session_fakes.hpp"

namespace tq::session {
namespace {

using namespace std::chrono_literals;
using testing::GameLog;
using testing::ManualClock;
using testing::RecordingChannel;

class WorkerTest : public ::testing::Test {
  protected:
    // The folder is named after the process and the test, so runs side by side do not share a zone
    // file. Subscribing raises the snapshot flag; it is cleared here so that a first snapshot
    // comes from the worker's own rule and not from the subscription.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tq-worker-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        sink_.set_channel(channel_);
        (void)sink_.take_snapshot_wanted();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The worker shares regions_, dropped_ and capture_ with the fixture, so a test can change a
    // counter after construction and see it in the next status. An empty zone path is replaced, to
    // keep the zone file inside the test folder.
    SessionWorker make_worker(ZoneMemory zone = {}) {
        if (zone.path.empty()) zone.path = dir_ / "zone.json";
        WorkerConfig config;
        config.settings.locale = "EN-US";
        config.device = "lo";
        config.regions = regions_;
        config.capture = capture_;
        return SessionWorker(std::make_unique<testing::FakeGame>(log_), std::move(config), sink_,
                             std::move(zone), dropped_, clock_.worker_clock());
    }

    std::filesystem::path dir_;
    // Region 2 holds the server that the fake packets come from by default; the status calls it
    // "europe".
    std::shared_ptr<tqdp::RegionTable> regions_ = [] {
        auto table = std::make_shared<tqdp::RegionTable>();
        table->regions[1].server_prefix = "198.51.100.1";
        table->regions[2] = {"192.0.2.7", "http://127.0.0.1:9", "http://127.0.0.1:9"};
        return table;
    }();
    std::shared_ptr<GameLog> log_ = std::make_shared<GameLog>();
    std::shared_ptr<RecordingChannel> channel_ = std::make_shared<RecordingChannel>();
    FeedSink sink_;
    ManualClock clock_;
    // Datagrams refused by the full queue are counted here, those lost by the capture library in
    // capture_; the status adds both.
    std::shared_ptr<std::atomic<std::uint64_t>> dropped_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<CaptureCounters> capture_ = std::make_shared<CaptureCounters>();
};

TEST_F(WorkerTest, WithoutDatagramsTheFirstTickSendsASnapshotThenOnlyStatuses) {
    SessionWorker worker = make_worker();
    clock_.advance(999ms);
    worker.check_cadences();
    EXPECT_TRUE(channel_->types().empty()) << "no tick before a whole second";
    clock_.advance(1ms);
    worker.check_cadences();
    EXPECT_EQ(channel_->types(), (std::vector<std::string>{"snapshot", "status"}));
    auto status = channel_->messages()[1];
    // The channel keeps parsed JSON, and dump() writes members in alphabetical order, so this text
    // differs in order from what the page gets.
    EXPECT_EQ(
        status.dump(),
        R"({"capturing":true,"device":"lo","deviceLost":false,"dropped":0,"lastPacketAt":null,"packets":0,"server":null,"tqdp":{"dropped":0,"failed":0,"lastError":null,"sent":0},"type":"status"})");

    channel_->clear();
    // Nothing has changed since the first snapshot, so this tick sends the status alone.
    clock_.advance(1s);
    worker.check_cadences();
    EXPECT_EQ(channel_->types(), (std::vector<std::string>{"status"}));

    // A page that subscribes in the middle of the run gets a snapshot with the next tick.
    auto later = std::make_shared<RecordingChannel>();
    sink_.set_channel(later);
    clock_.advance(1s);
    worker.check_cadences();
    EXPECT_EQ(later->types(), (std::vector<std::string>{"snapshot", "status"}));
    EXPECT_EQ(channel_->types().size(), 1u) << "the replaced channel receives nothing more";

    // A tick that reports a change also brings one.
    log_->tick_changes = true;
    clock_.advance(1s);
    worker.check_cadences();
    EXPECT_EQ(later->types().size(), 4u);
}

TEST_F(WorkerTest, TheStatusAndTheSummaryTellTheDatagramsLostAndAGoneDevice) {
    SessionWorker worker = make_worker();
    // The two sources are added: 2 + 5 = 7 here, and 2 + 9 = 11 after the device is gone.
    // library_dropped is a running total, so the 9 replaces the 5.
    dropped_->store(2);
    capture_->library_dropped.store(5);
    clock_.advance(1s);
    worker.check_cadences();
    auto status = channel_->messages().back();
    EXPECT_EQ(status["dropped"], 7) << "the full queue's and the kernel's, while the capture runs";
    EXPECT_EQ(status["deviceLost"], false);

    capture_->device_lost.store(true);
    capture_->library_dropped.store(9);
    clock_.advance(1s);
    worker.check_cadences();
    status = channel_->messages().back();
    EXPECT_EQ(status["dropped"], 11);
    EXPECT_EQ(status["deviceLost"], true);

    SessionSummary summary = worker.exit_sequence();
    EXPECT_EQ(summary.compact_json, R"({"version":4,"dropped":11})");
    EXPECT_EQ(summary.indented_json, "{\n  \"version\": 4,\n  \"dropped\": 11\n}");
}

TEST_F(WorkerTest, NoSnapshotIsBuiltWhileNoPageListens) {
    FeedSink unheard;
    WorkerConfig config;
    config.settings.locale = "EN-US";
    SessionWorker worker(std::make_unique<testing::FakeGame>(log_), std::move(config), unheard,
                         ZoneMemory{.path = dir_ / "zone.json", .remembered = std::nullopt}, dropped_,
                         clock_.worker_clock());
    // The fake game logs each snapshot it builds, so the count shows work done even when no
    // message leaves the worker.
    auto built = [&] {
        auto calls = log_->snapshot_calls();
        return std::count(calls.begin(), calls.end(), "snapshot");
    };
    log_->tick_changes = true;
    for (int i = 0; i < 3; ++i) {
        clock_.advance(1s);
        worker.check_cadences();
    }
    // With a page listening, a reset sends a snapshot at once; without one it must not build any.
    SessionCommand reset = ResetScopeCommand{ResetScope::meter};
    worker.handle_command(reset);
    EXPECT_EQ(built(), 0) << "ticks with changes and a reset, but nobody to send to";

    // A page that subscribes gets one with the next tick, and the end of the run sends the last one.
    auto page = std::make_shared<RecordingChannel>();
    unheard.set_channel(page);
    clock_.advance(1s);
    worker.check_cadences();
    EXPECT_EQ(built(), 1);
    (void)worker.exit_sequence();
    EXPECT_EQ(built(), 2);
    EXPECT_EQ(page->types().front(), "snapshot");
}

// Six datagrams meet the upload rules in turn. Those refused for region, age or private mode leave
// the queue at 1 and are not counted; the fifth takes the second place and the sixth finds the
// queue full, which gives the single dropped in the status.
TEST_F(WorkerTest, MarketAnswersOfAKnownServerAreQueuedAndCountedInTheStatus) {
    auto ends = tqdp::make_upload_channel(2);
    auto private_mode = std::make_shared<std::atomic<bool>>(false);
    auto stats = std::make_shared<tqdp::TqdpStats>();
    ZoneMemory zone;
    zone.path = dir_ / "zone.json";
    WorkerConfig config;
    config.device = "lo";
    config.regions = regions_;
    config.tqdp = tqdp::TqdpQueue{std::move(ends.sender), private_mode, stats, {}};
    SessionWorker worker(std::make_unique<testing::FakeGame>(log_), std::move(config), sink_, std::move(zone),
                         dropped_, clock_.worker_clock());
    auto gold = [](std::uint32_t sequence) {
        return testing::datagram_of({testing::gold_prices_response()}, sequence);
    };
    // Ages are measured against the worker's wall clock, which the test controls, so one
    // millisecond past upload_max_age_ms is exact.
    const std::uint64_t now = *clock_.wall;

    worker.handle_packet(testing::server_packet(gold(1), now));
    EXPECT_EQ(ends.receiver.size(), 1u) << "an answer from the europe server";
    worker.handle_packet(testing::server_packet(gold(2), now, "203.0.113.5:5056>10.0.0.2:51000"));
    EXPECT_EQ(ends.receiver.size(), 1u) << "a server of no known region uploads nothing";
    worker.handle_packet(testing::server_packet(gold(3), now - tqdp::upload_max_age_ms - 1));
    EXPECT_EQ(ends.receiver.size(), 1u) << "older than the worker's clock allows";
    private_mode->store(true);
    worker.handle_packet(testing::server_packet(gold(4), now));
    EXPECT_EQ(ends.receiver.size(), 1u) << "private mode";
    private_mode->store(false);
    worker.handle_packet(testing::server_packet(gold(5), now));
    worker.handle_packet(testing::server_packet(gold(6), now));
    EXPECT_EQ(ends.receiver.size(), 2u) << "the queue holds two";

    // The counters are shared with the worker, which copies them into the status; the test sets
    // the sent count itself.
    stats->sent = 4;
    clock_.advance(1s);
    worker.check_cadences();
    auto status = channel_->messages().back();
    EXPECT_EQ(status["server"], "europe");
    EXPECT_EQ(status["tqdp"].dump(), R"({"dropped":1,"failed":0,"lastError":null,"sent":4})");

    (void)worker.exit_sequence();
    // stop stays false, so it cannot be what ends the third receive: both entries are drained and
    // the sending end is gone.
    std::atomic<bool> stop{false};
    EXPECT_TRUE(ends.receiver.receive(stop));
    EXPECT_TRUE(ends.receiver.receive(stop));
    EXPECT_FALSE(ends.receiver.receive(stop)) << "the worker's end releases the queue";
}

TEST_F(WorkerTest, FeedEventsGoOutAsOneBatchEvery250Ms) {
    SessionWorker worker = make_worker();
    worker.handle_packet(testing::server_packet(
        testing::datagram_of({testing::chat_event("Ann", "hi"), testing::chat_event("Bo", "yo")}), 1234));
    // Both chats came in one datagram and wait until 250 ms have passed, then leave as one
    // message.
    worker.check_cadences();
    EXPECT_TRUE(channel_->types().empty());
    clock_.advance(250ms);
    worker.check_cadences();
    ASSERT_EQ(channel_->types(), (std::vector<std::string>{"feed"}));
    auto feed = channel_->messages()[0];
    ASSERT_EQ(feed["events"].size(), 2u);
    EXPECT_EQ(feed["events"][0]["event"]["type"], "chat");
    EXPECT_EQ(feed["events"][0]["event"]["sender"], "Ann");
    EXPECT_TRUE(feed["events"][0]["text"].is_string());
    EXPECT_FALSE(feed["events"][0]["text"].get<std::string>().empty());

    // The status carries the capture thread's stamp and the recognised server.
    clock_.advance(750ms);
    worker.check_cadences();
    auto status = channel_->messages().back();
    EXPECT_EQ(status["lastPacketAt"], 1234);
    EXPECT_EQ(status["packets"], 1);
    EXPECT_EQ(status["server"], "europe");
    // The clock has now reached one second, so the tick added a snapshot and a status behind the
    // feed: index 1 is the snapshot.
    auto snapshot = channel_->messages()[1];
    EXPECT_EQ(snapshot["snapshot"]["decoder"]["messages"], 2);
    EXPECT_EQ(snapshot["snapshot"]["decoder"]["events"], 2);
    EXPECT_EQ(snapshot["snapshot"]["decoder"]["unnamed"], 0);
}

// The budget limits how many events enter the feed between two ticks. Of 250 chats the first 200
// are kept and 50 are dropped, and the chat that follows them finds the budget spent. The tick a
// second later sends the batch and restores the budget.
TEST_F(WorkerTest, TheFeedBudgetKeeps200EventsPerTick) {
    SessionWorker worker = make_worker();
    std::vector<photon::PhotonMessage> burst;
    for (int i = 0; i < 250; ++i)
        burst.push_back(testing::chat_event("Ann", std::to_string(i)));
    worker.handle_packet(testing::server_packet(testing::datagram_of(burst, 1)));
    EXPECT_EQ(worker.pending_feed(), 200u);
    EXPECT_EQ(log_->applied, 250u) << "dropped events were applied all the same";
    worker.handle_packet(testing::server_packet(testing::datagram_of({testing::chat_event("Bo", "x")}, 300)));
    EXPECT_EQ(worker.pending_feed(), 200u);
    clock_.advance(1s);
    worker.check_cadences();
    EXPECT_EQ(worker.budget(), feed_budget_per_tick);
    worker.handle_packet(testing::server_packet(testing::datagram_of({testing::chat_event("Bo", "y")}, 301)));
    EXPECT_EQ(worker.pending_feed(), 1u);
    EXPECT_EQ(channel_->messages()[0]["events"][199]["event"]["text"], "199");
}

TEST_F(WorkerTest, EncryptedAnswersAreMarkedForServerDatagramsOnly) {
    SessionWorker worker = make_worker();
    photon::testing::Bytes encrypted_body = {0xF3, 0x83};
    std::vector<photon::testing::Bytes> commands;
    for (std::uint32_t i = 0; i < 70; ++i)
        commands.push_back(photon::testing::reliable_command(0, i + 1, encrypted_body));
    auto payload = photon::testing::datagram(commands);
    worker.handle_packet(testing::server_packet(payload));
    // Seventy encrypted answers arrive in one datagram and 64 are marked: the count is capped.
    EXPECT_EQ(log_->encrypted_marks, 64u);

    auto out = testing::server_packet(payload, 1, "10.0.0.2:51000>192.0.2.7:5056");
    out.direction = capture::Direction::out;
    worker.handle_packet(out);
    EXPECT_EQ(log_->encrypted_marks, 64u);
}

TEST_F(WorkerTest, TheRememberedZoneIsEnteredAndSavedOnlyWhenItChanges) {
    // The remembered flow is the one the fake packets use, written client first, so the first
    // datagram enters the zone. The 5 in the logged call is that packet's time.
    ZoneMemory memory{dir_ / "zone.json", Remembered{"10.0.0.2:51000|192.0.2.7:5056", "Thetford"}};
    SessionWorker worker = make_worker(memory);
    worker.handle_packet(testing::server_packet(testing::datagram_of({testing::chat_event("Ann", "hi")}), 5));
    auto calls = log_->snapshot_calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "enter Thetford 5");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "zone.json")) << "an entered zone is not written back";

    // A join names a new zone: it is written after the datagram.
    worker.handle_packet(
        testing::server_packet(testing::datagram_of({testing::join_response("4000")}, 2), 9));
    std::ifstream file(dir_ / "zone.json");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, R"({"flow":"10.0.0.2:51000|192.0.2.7:5056","zone":"zone-9"})");
}

TEST_F(WorkerTest, CommandsReachTheGameStateAndSomeSendASnapshotAtOnce) {
    SessionWorker worker = make_worker();
    struct Case {
        SessionCommand command;
        std::string call;
        bool snapshot;
    };
    // The log holds enum values as numbers: loot is 2, and "pvp 1 2" is true and guild. Changing
    // the order of these enums changes the expected text.
    std::vector<Case> cases;
    cases.push_back({ResetScopeCommand{ResetScope::loot}, "reset 2", true});
    cases.push_back({SetPausedCommand{true}, "pause", true});
    cases.push_back({SetKeepMeterCommand{true}, "keep meter", false});
    cases.push_back({SetPvpSettingsCommand{true, PvpTarget::guild}, "pvp 1 2", false});
    cases.push_back({EndPvpFightCommand{}, "close pvp", false});
    for (auto& c : cases) {
        SCOPED_TRACE(c.call);
        channel_->clear();
        worker.handle_command(c.command);
        auto calls = log_->snapshot_calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.call), calls.end());
        EXPECT_EQ(channel_->types().size(), c.snapshot ? 1u : 0u);
    }
    // Ending a PvP fight sends a snapshot when the game reports that something changed; in the
    // table above it reported nothing.
    log_->close_pvp_changes = true;
    channel_->clear();
    SessionCommand end = EndPvpFightCommand{};
    worker.handle_command(end);
    EXPECT_EQ(channel_->types(), (std::vector<std::string>{"snapshot"}));

    // The reply is given inside handle_command, so a wait of 0 ms is enough. Moving the reply end
    // into the question leaves the worker to answer it.
    auto [reply, receiver] = make_reply_channel();
    SessionCommand question = FightSequenceQuestion{std::move(reply), 7, 3};
    worker.handle_command(question);
    Answer answer;
    ASSERT_EQ(receiver.wait(0ms, answer), ReplyReceiver::Outcome::answered);
    EXPECT_EQ(answer, R"({"fightId":7,"dropped":0,"events":[3]})");
}

// The clock does not move, so the waiting feed goes out because the run ends and not because 250
// ms are over.
TEST_F(WorkerTest, TheExitSequenceSendsTheLastFeedThenTheLastSnapshot) {
    SessionWorker worker = make_worker();
    worker.handle_packet(testing::server_packet(testing::datagram_of({testing::chat_event("Ann", "bye")})));
    SessionSummary summary = worker.exit_sequence();
    EXPECT_EQ(channel_->types(), (std::vector<std::string>{"feed", "snapshot"}))
        << "no status from the worker";
    // finish has to come before the other two, so that the last snapshot and the summary describe
    // the finished game.
    auto calls = log_->snapshot_calls();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"finish", "snapshot", "summary"}));
    EXPECT_EQ(summary.started_at, 1000u);
}

// Builds each alternative of the event variant by its index and adds up those that is_feed_kind
// accepts. The recursion ends at game_event_kind_count, where if constexpr is needed: the other
// branch would not compile for an index past the end. Each alternative has to be default
// constructible.
template <std::size_t I = 0>
std::size_t count_feed_kinds() {
    if constexpr (I == game::game_event_kind_count) {
        return 0;
    } else {
        game::GameEvent event(std::in_place_index<I>);
        return (is_feed_kind(event) ? 1 : 0) + count_feed_kinds<I + 1>();
    }
}

// A change to the event kinds that alters how many of them reach the feed has to change this
// number too.
TEST(FeedKinds, TwentyFiveKindsReachTheFeed) {
    EXPECT_EQ(count_feed_kinds(), 25u);
}

// The packet is queued before the stop, so it is still handled: its chat leaves in a feed,
// followed by the last snapshot. A second stop() returns an error, as the summary has been handed
// over.
TEST(SpawnedWorker, StopsOnStopAndHandsBackTheSummary) {
    auto log = std::make_shared<GameLog>();
    FeedSink sink;
    auto channel = std::make_shared<RecordingChannel>();
    sink.set_channel(channel);
    WorkerConfig config;
    config.settings = GameSettings{"DE-DE", true, PvpTarget::party, true};
    config.device = "lo";
    auto handle = spawn_session_worker(testing::fake_factory(log), std::move(config), sink, ZoneMemory{});
    ASSERT_TRUE(handle);
    ASSERT_TRUE(
        handle->sender().send(testing::server_packet(testing::datagram_of({testing::chat_event("A", "b")}))));
    auto summary = handle->stop();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->compact_json, R"({"version":4,"dropped":0})");
    EXPECT_EQ(log->settings.locale, "DE-DE");
    EXPECT_TRUE(log->settings.keep_meter);
    EXPECT_EQ(log->settings.pvp_target, PvpTarget::party);
    EXPECT_EQ(channel->types(), (std::vector<std::string>{"feed", "snapshot"}));
    auto again = handle->stop();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), core::CommandError::sentence("Session already stopped"));
}

TEST(SpawnedWorker, AFaultLosesTheSummary) {
    // The return type has to be spelled out, since for a body that just throws it would be deduced
    // as void.
    GameFactory failing = [](const GameSettings&) -> std::unique_ptr<SessionGame> {
        throw std::runtime_error("broken");
    };
    auto handle = spawn_session_worker(failing, WorkerConfig{}, FeedSink{}, ZoneMemory{});
    // A throwing factory does not fail the spawn. The fault shows at stop(), as an error in place
    // of the summary.
    ASSERT_TRUE(handle);
    auto summary = handle->stop();
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(),
              core::CommandError::sentence("The session worker crashed: its summary is lost."));
}

}  // namespace
}  // namespace tq::session
