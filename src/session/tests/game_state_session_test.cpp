/*
 * Runs the game state behind a real SessionWorker and checks it from two sides: directly through
 * the state object, and through the JSON text the worker sends to the page. Packets and commands
 * go in by plain calls, and a hand-moved clock decides when timed work is due, so nothing here
 * waits. The fixture's channel stores what was sent, and the tests read the latest snapshot back
 * from it. The last test ends the run and compares the returned summary with the one in the final
 * snapshot.
 */
#include "tq/session/game_state_session.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tq/session/testing/session_fakes.hpp"

namespace tq::session {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

/// Keeps the messages as sent, so that the snapshot's key order can be read.
class TextChannel final : public PageChannel {
  public:
    // Returns true for each message, so these tests do not cover a failed send.
    bool send(std::string json) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(json));
        return true;
    }
    // Hands out a copy made under the lock, so a caller can walk through it while more messages
    // arrive.
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

// Compared as one sequence with the keys of a real snapshot: a key that is added, missing or moved
// fails the test, so a change to the snapshot's layout has to be made here too.
const std::vector<std::string> snapshot_keys = {"decoder",          "session",
                                                "damageMeter",      "damageMeterTotals",
                                                "openWorldMeter",   "openWorldMeterTotals",
                                                "currentFight",     "fights",
                                                "harvest",          "loot",
                                                "market",           "chat",
                                                "topMessages",      "party",
                                                "partyMembers",     "myDeaths",
                                                "lootLog",          "harvestLog",
                                                "harvestTotals",    "harvestTotalsSum",
                                                "marketMails",      "marketTrades",
                                                "marketEncryption", "pvpFights",
                                                "farmSites",        "crafts",
                                                "specBoard",        "journal",
                                                "festivities",      "summary"};

// Each test holds its worker as a local variable, so the worker is destroyed before the channel,
// sink, clock and drop counter it was built with.
class GameStateSessionTest : public ::testing::Test {
  protected:
    // The channel is attached before a worker exists, so the first message is recorded as well.
    void SetUp() override { sink_.set_channel(channel_); }

    // The same settings go to the worker's config and to the game factory.
    SessionWorker make_worker(const GameSettings& settings) {
        WorkerConfig config;
        config.settings = settings;
        auto game = game_state_factory()(settings);
        // Taken before the game is moved into the worker, which owns it from then on; the pointer
        // may be used as long as that worker lives.
        game_ = dynamic_cast<GameStateSession*>(game.get());
        return SessionWorker(std::move(game), std::move(config), sink_, ZoneMemory{}, dropped_,
                             clock_.worker_clock());
    }

    /// The last snapshot the page was sent, with its keys in their order.
    nlohmann::ordered_json last_snapshot() {
        // Stays null if no snapshot was sent. Messages of other types are skipped and later
        // snapshots replace earlier ones. The ordered JSON type is needed because the plain one
        // sorts its keys.
        nlohmann::ordered_json last;
        for (const auto& text : channel_->messages()) {
            auto m = nlohmann::ordered_json::parse(text);
            if (m.at("type") == "snapshot") last = m.at("snapshot");
        }
        return last;
    }

    std::shared_ptr<TextChannel> channel_ = std::make_shared<TextChannel>();
    FeedSink sink_;
    ManualClock clock_;
    // Shared with the worker, so a test can raise the count of lost datagrams during a run.
    std::shared_ptr<std::atomic<std::uint64_t>> dropped_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    // Null until make_worker() has run.
    GameStateSession* game_ = nullptr;
};

TEST_F(GameStateSessionTest, TheWorkerDrivesTheGameStateAndItsSnapshot) {
    SessionWorker worker = make_worker(GameSettings{"DE-DE", true, PvpTarget::party, true});
    EXPECT_EQ(game_->state().locale(), "DE-DE");
    EXPECT_TRUE(game_->state().keep_meter_across_zones);
    EXPECT_TRUE(game_->state().manual_end);
    EXPECT_EQ(game_->state().pvp_target, PvpTarget::party);

    // Kept before the clock moves on: startedAt must be the packet's time, not that of the
    // snapshot one second later.
    const std::uint64_t at = *clock_.wall;
    // One datagram carries two messages, a join and a chat line, hence one packet but two messages
    // and two events in the decoder's counts.
    worker.handle_packet(testing::server_packet(
        testing::datagram_of({testing::join_response("1000"), testing::chat_event("Bob", "hello <b>")}), at));
    EXPECT_EQ(game_->current_zone(), "1000");
    // The snapshot is sent when its time has come, so the test moves the clock a second and lets
    // the worker look at it.
    clock_.advance(1s);
    worker.check_cadences();

    auto snapshot = last_snapshot();
    std::vector<std::string> keys;
    for (const auto& [key, value] : snapshot.items())
        keys.push_back(key);
    EXPECT_EQ(keys, snapshot_keys);
    EXPECT_EQ(snapshot["decoder"]["packets"], 1);
    EXPECT_EQ(snapshot["decoder"]["messages"], 2);
    EXPECT_EQ(snapshot["decoder"]["unnamed"], 0);
    EXPECT_EQ(snapshot["decoder"]["events"], 2);
    EXPECT_EQ(snapshot["session"]["player"], "Ann");
    EXPECT_EQ(snapshot["session"]["zone"], "1000");
    EXPECT_EQ(snapshot["session"]["startedAt"], at);
    ASSERT_EQ(snapshot["chat"].size(), 1u);
    // The markup characters arrive as typed, neither escaped nor removed.
    EXPECT_EQ(snapshot["chat"][0]["text"], "hello <b>");
    EXPECT_EQ(snapshot["summary"]["version"], 4);
    EXPECT_EQ(snapshot["summary"]["player"], "Ann");
}

TEST_F(GameStateSessionTest, ControlCommandsReachTheStateAndShowInTheNextSnapshot) {
    SessionWorker worker = make_worker(GameSettings{"EN-US", false, PvpTarget::everyone, false});
    worker.handle_packet(
        testing::server_packet(testing::datagram_of({testing::join_response("1000")}), *clock_.wall));

    // Sets the reset's time apart from the packet's, so that one cannot pass for the other.
    clock_.advance(5s);
    SessionCommand reset = ResetScopeCommand{ResetScope::loot};
    worker.handle_command(reset);
    // No cadence check ran since the command: handling it is enough to send a fresh snapshot.
    auto snapshot = last_snapshot();
    EXPECT_EQ(snapshot["session"]["scopeResetAt"]["loot"], *clock_.wall);
    // A scope that was not reset holds null, not a zero time.
    EXPECT_TRUE(snapshot["session"]["scopeResetAt"]["meter"].is_null());

    SessionCommand pause = SetPausedCommand{true};
    worker.handle_command(pause);
    EXPECT_EQ(last_snapshot()["session"]["paused"], true);

    SessionCommand settings = SetPvpSettingsCommand{true, PvpTarget::guild};
    worker.handle_command(settings);
    SessionCommand keep = SetKeepMeterCommand{true};
    worker.handle_command(keep);
    // These settings are read from the state itself, which shows that the commands got through the
    // worker to the game.
    EXPECT_TRUE(game_->state().manual_end);
    EXPECT_EQ(game_->state().pvp_target, PvpTarget::guild);
    EXPECT_TRUE(game_->state().keep_meter_across_zones);

    // Nothing of these kinds was seen: each question has no answer.
    EXPECT_EQ(game_->fight_sequence(1, 0), std::nullopt);
    EXPECT_EQ(game_->spec_board_reply(), std::nullopt);
    EXPECT_EQ(game_->journal_reply(), std::nullopt);
    // With no fight open there is nothing to close, and the call says so with false.
    EXPECT_FALSE(game_->close_pvp_fight(*clock_.wall));
}

TEST_F(GameStateSessionTest, TheRunEndsWithItsSummaryInBothForms) {
    SessionWorker worker = make_worker(GameSettings{"EN-US", false, PvpTarget::everyone, false});
    // Asked for before the first packet, on purpose.
    const SessionSummary empty = game_->activity_summary();
    EXPECT_EQ(empty.started_at, std::nullopt) << "a run without messages has no start";

    const std::uint64_t at = *clock_.wall;
    worker.handle_packet(testing::server_packet(testing::datagram_of({testing::join_response("1000")}), at));
    // Stored before the exit sequence, which puts the count into the summary.
    dropped_->store(3);
    // Does two things checked below: it returns the summary and sends a last snapshot.
    const SessionSummary summary = worker.exit_sequence();
    EXPECT_EQ(summary.started_at, at);
    const auto compact = nlohmann::json::parse(summary.compact_json);
    // Both texts are parsed first, so only their content counts and not their spacing.
    EXPECT_EQ(compact, nlohmann::json::parse(summary.indented_json));
    EXPECT_EQ(summary.compact_json.find('\n'), std::string::npos);
    // A line break and two spaces before the key show an indent of two at the top level.
    EXPECT_NE(summary.indented_json.find("\n  \"version\": 4"), std::string::npos);
    EXPECT_EQ(compact["zones"], nlohmann::json::array({"1000"}));
    auto ended = nlohmann::ordered_json::parse(summary.compact_json);
    EXPECT_EQ(ended["dropped"], 3) << "the run's summary says how many datagrams were lost";
    // The summary inside the snapshot has no such key, so it is taken out before the two are
    // compared.
    ended.erase("dropped");
    EXPECT_EQ(last_snapshot()["summary"], ended) << "the last snapshot carries the same summary";
}

}  // namespace
}  // namespace tq::session
