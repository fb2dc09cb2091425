/*
 * Lets tests drive a real SessionWorker while its surroundings are replaced. Datagrams built here
 * pass through the real decoder and classifier into FakeGame, which notes the worker's calls in a
 * GameLog held jointly with the test. What the worker sends to the page ends up parsed in a
 * RecordingChannel. Time moves only when the test advances the ManualClock, so a cadence can be
 * reached without sleeping.
 */
#pragma once
// Fakes for the session's tests: a game state that records the worker's calls, a page channel that keeps
// what it was sent, hand-driven clocks, and builders of the game's datagrams.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tq/data/ids.hpp"
#include "tq/game/classifier.hpp"
#include "tq/photon/testing/encoder.hpp"
#include "tq/session/page_channel.hpp"
#include "tq/session/session_game.hpp"
#include "tq/session/session_worker.hpp"

namespace tq::session::testing {

/// What the fake game was asked, shared with the test.
struct GameLog {
    // Taken by note and snapshot_calls, as calls may be added on the worker's thread while the
    // test reads them from its own.
    std::mutex mutex;
    std::vector<std::string> calls;
    // Filled by fake_factory with the settings the worker's thread passed in.
    GameSettings settings;
    std::uint64_t applied = 0;
    std::uint64_t encrypted_marks = 0;
    // What the next tick reports. While it is false, a snapshot at a tick must come from a packet
    // or a request.
    bool tick_changes = false;
    // What closing a fight reports; the worker sends a snapshot for it only when this is true.
    bool close_pvp_changes = false;
    // Goes into the summary as it is; clear it to play a session without a start time.
    std::optional<std::uint64_t> started_at = 1000;
    std::optional<std::string> spec_board;
    /// Delays every question's answer (a busy worker).
    std::chrono::milliseconds answer_delay{0};

    void note(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    // Returns a copy of all the calls noted so far, not just those for snapshots, so the caller
    // can search it without holding the lock.
    std::vector<std::string> snapshot_calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

class FakeGame final : public SessionGame {
  public:
    explicit FakeGame(std::shared_ptr<GameLog> log) : log_(std::move(log)) {}

    photon::PhotonDecoder& decoder() override { return decoder_; }
    MessageTallies& tallies() override { return tallies_; }
    std::optional<game::GameEvent> apply_message(const game::NamedMessage& message) override {
        ++log_->applied;
        auto event = game::classify_message(message);
        if (event && std::holds_alternative<game::Joined>(*event))
            zone_ = "zone-" + std::to_string(message.at);
        return event;
    }
    std::optional<std::string> current_zone() const override { return zone_; }
    // Noted even when it has no effect, so a test can see that the worker tried. An empty name or
    // an already known zone changes nothing.
    void enter_remembered_zone(std::string_view zone, std::uint64_t at) override {
        log_->note("enter " + std::string(zone) + " " + std::to_string(at));
        if (!zone.empty() && !zone_) zone_ = std::string(zone);
    }
    // Counted and not noted, which keeps a burst of marks out of the list of calls.
    void mark_encrypted_answer(std::uint64_t) override { ++log_->encrypted_marks; }
    bool tick(std::uint64_t now) override {
        log_->note("tick " + std::to_string(now));
        return log_->tick_changes;
    }
    void set_paused(bool paused, std::uint64_t) override { log_->note(paused ? "pause" : "resume"); }
    void reset_scope(ResetScope scope, std::uint64_t) override {
        // The scope is noted by its number in the enum, so reordering ResetScope changes the text
        // that tests compare with.
        log_->note("reset " + std::to_string(static_cast<int>(scope)));
    }
    bool close_pvp_fight(std::uint64_t) override {
        log_->note("close pvp");
        return log_->close_pvp_changes;
    }
    void set_keep_meter(bool keep) override { log_->note(keep ? "keep meter" : "drop meter"); }
    void set_pvp_settings(bool manual_end, PvpTarget target) override {
        log_->note("pvp " + std::to_string(manual_end) + " " + std::to_string(static_cast<int>(target)));
    }
    // Only fight 7 exists. Asked for 7 after 3, it answers {"fightId":7,"dropped":0,"events":[3]},
    // which shows that both arguments arrived; any other id gives null.
    std::optional<std::string> fight_sequence(std::uint64_t id, std::uint64_t after) override {
        // Sleeps on the worker's thread, so a delay longer than the caller's wait brings about the
        // time-out.
        std::this_thread::sleep_for(log_->answer_delay);
        if (id != 7) return std::nullopt;
        return R"({"fightId":7,"dropped":0,"events":[)" + std::to_string(after) + "]}";
    }
    std::optional<std::string> spec_board_reply() override {
        std::this_thread::sleep_for(log_->answer_delay);
        return log_->spec_board;
    }
    std::optional<std::string> journal_reply() override { return std::nullopt; }
    void finish() override { log_->note("finish"); }
    void write_snapshot(core::JsonWriter& json) override {
        log_->note("snapshot");
        // The number starts at 1 and grows with each snapshot of this game, so a test can tell a
        // new one from a repeat.
        json.begin_object().field("n", ++snapshots_).key("decoder");
        game::write_decoder_stats(json, decoder_stats(decoder_, tallies_));
        json.end_object();
    }
    SessionSummary activity_summary() override {
        log_->note("summary");
        // Both texts must end as add_lost_datagrams expects, the compact one in a brace and the
        // indented one in a line break and a brace. Otherwise the loss would not be added.
        return SessionSummary{log_->started_at, R"({"version":4})", "{\n  \"version\": 4\n}"};
    }

  private:
    std::shared_ptr<GameLog> log_;
    photon::PhotonDecoder decoder_;
    MessageTallies tallies_;
    std::optional<std::string> zone_;
    std::uint64_t snapshots_ = 0;
};

inline GameFactory fake_factory(std::shared_ptr<GameLog> log) {
    return [log](const GameSettings& settings) {
        // Each call makes a fresh game on the same log, so the log outlives the worker and can be
        // read after the stop.
        log->settings = settings;
        return std::make_unique<FakeGame>(log);
    };
}

/// Keeps every message it is sent, parsed.
class RecordingChannel final : public PageChannel {
  public:
    bool send(std::string json) override {
        std::lock_guard lock(mutex_);
        // Parsing throws on malformed JSON, so a broken message fails at the moment it is sent and
        // not in a later comparison.
        messages_.push_back(nlohmann::json::parse(json));
        // Reports success each time, like a page that stays connected.
        return true;
    }
    std::vector<nlohmann::json> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<std::string> types() {
        std::vector<std::string> out;
        // Works on the copy from messages(), which takes the lock itself. Locking here as well
        // would deadlock, as the mutex is not recursive.
        for (const auto& m : messages())
            out.push_back(m.at("type").get<std::string>());
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
    }

  private:
    std::mutex mutex_;
    std::vector<nlohmann::json> messages_;
};

/// A monotonic and a wall clock moved by hand.
struct ManualClock {
    // Held by shared pointer, so the functions given to the worker and every copy of this clock
    // follow the same time.
    std::shared_ptr<std::chrono::steady_clock::time_point> mono =
        std::make_shared<std::chrono::steady_clock::time_point>();
    std::shared_ptr<std::uint64_t> wall = std::make_shared<std::uint64_t>(1'765'843'200'000);

    WorkerClock worker_clock() const {
        // The wall clock comes first, then the monotonic one. Each function captures its pointer
        // by value and stays valid after this object is gone.
        return WorkerClock{[w = wall] { return *w; }, [m = mono] { return *m; }};
    }
    // Moves both clocks by the same step: after 250 ms the cadences see 250 ms gone and the wall
    // time is 250 higher.
    void advance(std::chrono::milliseconds by) {
        *mono += by;
        *wall += static_cast<std::uint64_t>(by.count());
    }
};

/// The code the embedded id tables give an event or operation name.
inline std::int64_t code_of(const data::Ids::Table& table, std::string_view name) {
    for (const auto& [code, text] : table)
        if (text && *text == name) return code;
    // A name that has left the tables stops the test here, before a message with a wrong code
    // could be built.
    throw std::runtime_error("no code for " + std::string(name));
}

inline photon::PhotonMessage chat_event(const std::string& sender, const std::string& text) {
    auto code = code_of(data::ids()->events(), "ChatMessage");
    return photon::testing::make_message(
        photon::MessageKind::Event, 0,
        {{1, photon::PhotonValue::make_string(sender)},
         {2, photon::PhotonValue::make_string(text)},
         {252, photon::PhotonValue::make_short(static_cast<std::int16_t>(code))}});
}

/// One datagram carrying the bodies as reliable commands from sequence `first`.
inline photon::testing::Bytes datagram_of(const std::vector<photon::PhotonMessage>& messages,
                                          std::uint32_t first = 1,
                                          const photon::testing::DatagramOptions& options = {}) {
    std::vector<photon::testing::Bytes> commands;
    for (const auto& m : messages)
        commands.push_back(photon::testing::reliable_command(0, first++, photon::testing::encode_body(m)));
    return photon::testing::datagram(commands, options);
}

inline capture::CapturedPacket server_packet(photon::testing::Bytes payload,
                                             std::uint64_t at = 1'765'843'200'000,
                                             std::string connection = "192.0.2.7:5056>10.0.0.2:51000") {
    // The port is the one zone_link_key accepts, so with the default connection the packet has a
    // link key and its zone can be remembered.
    return capture::CapturedPacket{std::move(connection), std::move(payload), at, 5056,
                                   capture::Direction::in};
}

}  // namespace tq::session::testing

namespace tq::session::testing {

/// The answer to the own character's join, which names its zone.
inline photon::PhotonMessage join_response(const std::string& zone) {
    // Looked up among the operations and not the events, since the message is a response.
    auto code = code_of(data::ids()->operations(), "Join");
    return photon::testing::make_message(
        photon::MessageKind::Response, 0,
        {{0, photon::PhotonValue::make_int(42)},
         {2, photon::PhotonValue::make_string("Ann")},
         {8, photon::PhotonValue::make_string(zone)},
         {253, photon::PhotonValue::make_short(static_cast<std::int16_t>(code))}});
}

/// The answer to a gold-price request: a market answer the market-data collector uploads anywhere.
inline photon::PhotonMessage gold_prices_response() {
    auto code = code_of(data::ids()->operations(), "GoldMarketGetAverageInfo");
    // Wraps plain numbers as an array of long values, the form both list parameters take.
    auto longs = [](std::vector<std::int64_t> values) {
        std::vector<photon::PhotonValue> items;
        for (auto v : values)
            items.push_back(photon::PhotonValue::make_long(v));
        return photon::PhotonValue::make_array(std::move(items));
    };
    return photon::testing::make_message(
        photon::MessageKind::Response, 0,
        {{0, longs({3000, 3100})},
         {1, longs({1, 2})},
         {253, photon::PhotonValue::make_short(static_cast<std::int16_t>(code))}});
}

}  // namespace tq::session::testing
