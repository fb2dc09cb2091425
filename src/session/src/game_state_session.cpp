/*
 * Wraps one game state behind a session interface that takes in named messages and settings and
 * gives back JSON text. Messages and zone changes go straight to the state; queries return nothing
 * when the state has no answer, and otherwise run a writer over a fresh string. Tallies are kept
 * beside the state and copied into it just before a snapshot is written.
 */
#include "tq/session/game_state_session.hpp"

#include "tq/game/snapshot.hpp"
#include "tq/game/summary.hpp"

namespace tq::session {
namespace {

template <typename Write>
std::string json_text(Write&& write) {
    std::string out;
    core::JsonWriter json(out);
    write(json);
    return out;
}

}  // namespace

GameStateSession::GameStateSession(const GameSettings& settings)
    : GameStateSession(std::make_unique<game::GameState>(), settings) {}

// Takes over a state that already exists; the other constructor passes a new one. An empty locale
// leaves the state's own setting as it is.
GameStateSession::GameStateSession(std::unique_ptr<game::GameState> state, const GameSettings& settings)
    : state_(std::move(state)) {
    if (!settings.locale.empty()) state_->set_locale(settings.locale);
    state_->keep_meter_across_zones = settings.keep_meter;
    state_->manual_end = settings.manual_end;
    state_->pvp_target = settings.pvp_target;
}

std::optional<game::GameEvent> GameStateSession::apply_message(const game::NamedMessage& message) {
    return state_->apply_message(message);
}

void GameStateSession::enter_remembered_zone(std::string_view zone, std::uint64_t at) {
    // An empty remembered zone names no place; the game's own join will say where the player is.
    if (zone.empty() || state_->location()) return;
    state_->enter_remembered_zone(zone, at);
}

void GameStateSession::mark_encrypted_answer(std::uint64_t at) {
    state_->market_requests.mark_encrypted_answer(at);
}

void GameStateSession::reset_scope(ResetScope scope, std::uint64_t now) {
    state_->reset_scope(scope, now);
}

// Changes the two values on the live state, so a running session need not be built again.
void GameStateSession::set_pvp_settings(bool manual_end, PvpTarget target) {
    state_->manual_end = manual_end;
    state_->pvp_target = target;
}

std::optional<std::string> GameStateSession::fight_sequence(std::uint64_t fight_id, std::uint64_t after) {
    auto reply = state_->fight_sequence(fight_id, after);
    if (!reply) return std::nullopt;
    return json_text([&](core::JsonWriter& json) { game::write_fight_sequence(json, *reply); });
}

std::optional<std::string> GameStateSession::spec_board_reply() {
    if (!state_->spec.board()) return std::nullopt;
    return json_text([&](core::JsonWriter& json) { state_->spec.write_reply(json); });
}

std::optional<std::string> GameStateSession::journal_reply() {
    auto reply = state_->journal.journal_reply();
    if (!reply) return std::nullopt;
    return json_text([&](core::JsonWriter& json) { game::write_journal_reply(json, *reply); });
}

// Overwrites the state's copies rather than adding to them, so repeated snapshots count nothing
// twice.
void GameStateSession::sync_tallies() {
    state_->unnamed = tallies_.unnamed;
    state_->events = tallies_.events;
}

void GameStateSession::write_snapshot(core::JsonWriter& json) {
    sync_tallies();
    game::write_snapshot(json, *state_, decoder_stats(state_->decoder, tallies_));
}

SessionSummary GameStateSession::activity_summary() {
    // Both texts come from this one summary, so the compact and the indented form describe the
    // same moment.
    const game::ActivitySummary summary = game::build_activity_summary(*state_);
    SessionSummary out;
    out.started_at = summary.started_at;
    out.compact_json =
        json_text([&](core::JsonWriter& json) { game::write_activity_summary(json, summary); });
    out.indented_json = game::activity_summary_file_text(summary);
    return out;
}

// Each call of the factory makes a session with a new state of its own.
GameFactory game_state_factory() {
    return [](const GameSettings& settings) { return std::make_unique<GameStateSession>(settings); };
}

}  // namespace tq::session
