#pragma once
// The program's game state behind the session worker's interface: one GameState per run, with the run's
// decoder inside it and the worker's message tallies beside it.

#include <memory>

#include "tq/game/game_state.hpp"
#include "tq/session/session_game.hpp"

namespace tq::session {

class GameStateSession final : public SessionGame {
  public:
    /// A state on the embedded game data, started with `settings`.
    explicit GameStateSession(const GameSettings& settings);
    /// A state made by the caller (tests and tools), started with `settings`.
    GameStateSession(std::unique_ptr<game::GameState> state, const GameSettings& settings);

    photon::PhotonDecoder& decoder() override { return state_->decoder; }
    MessageTallies& tallies() override { return tallies_; }

    std::optional<game::GameEvent> apply_message(const game::NamedMessage& message) override;
    std::optional<std::string> current_zone() const override { return state_->location(); }
    void enter_remembered_zone(std::string_view zone, std::uint64_t at) override;
    void mark_encrypted_answer(std::uint64_t at) override;

    bool tick(std::uint64_t now) override { return state_->tick(now); }
    void set_paused(bool paused, std::uint64_t now) override { state_->set_paused(paused, now); }
    void reset_scope(ResetScope scope, std::uint64_t now) override;
    bool close_pvp_fight(std::uint64_t now) override { return state_->close_pvp_fight(now); }
    void set_keep_meter(bool keep) override { state_->keep_meter_across_zones = keep; }
    void set_pvp_settings(bool manual_end, PvpTarget target) override;

    std::optional<std::string> fight_sequence(std::uint64_t fight_id, std::uint64_t after) override;
    std::optional<std::string> spec_board_reply() override;
    std::optional<std::string> journal_reply() override;

    void finish() override { state_->finish(); }
    void write_snapshot(core::JsonWriter& json) override;
    SessionSummary activity_summary() override;

    const game::GameState& state() const noexcept { return *state_; }

  private:
    /// The worker counts into `tallies_`; the state's own counters follow them for its snapshot.
    void sync_tallies();

    std::unique_ptr<game::GameState> state_;
    MessageTallies tallies_;
};

/// Makes a GameStateSession on the embedded game data for every run.
GameFactory game_state_factory();

}  // namespace tq::session
