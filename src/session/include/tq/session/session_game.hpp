#pragma once
// What the session worker asks of the run's game state: exactly the calls the worker makes, so that the
// worker can be driven in tests by a small fake and the program's game state adapts to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tq/core/json_writer.hpp"
#include "tq/core/result.hpp"
#include "tq/game/game_event.hpp"
#include "tq/game/named_message.hpp"
#include "tq/game/rows/snapshot_records.hpp"
#include "tq/game/session_controls.hpp"
#include "tq/photon/decoder.hpp"

namespace tq::session {

// The control values and their parsers belong to the game state; the session passes them on.
using PvpTarget = game::PvpTarget;
using ResetScope = game::CaptureScope;
using game::parse_pvp_target;
using game::parse_reset_scope;

/// The settings a new game state starts with.
struct GameSettings {
    std::string locale;
    bool keep_meter = false;
    PvpTarget pvp_target = PvpTarget::everyone;
    bool manual_end = false;
};

/// Counted by the worker per message, beside the decoder's own counters; shown in the snapshot.
struct MessageTallies {
    std::uint64_t messages = 0;
    std::uint64_t unnamed = 0;
    std::uint64_t events = 0;
};

/// The snapshot's "decoder" record from the decoder's counters and the worker's tallies.
game::DecoderStats decoder_stats(const photon::PhotonDecoder& decoder, const MessageTallies& tallies);

/// The summary of a finished run, in both JSON forms the stop needs.
struct SessionSummary {
    /// Absent when the run saw no message with a time.
    std::optional<std::uint64_t> started_at;
    std::string compact_json;
    std::string indented_json;
};

class SessionGame {
  public:
    virtual ~SessionGame() = default;

    /// The run's decoder and the worker's tallies, both read by the snapshot's "decoder" record.
    virtual photon::PhotonDecoder& decoder() = 0;
    virtual MessageTallies& tallies() = 0;

    /// Classifies the message into at most one game event, applies it and returns it.
    virtual std::optional<game::GameEvent> apply_message(const game::NamedMessage& message) = 0;
    /// The current zone text, none before the game reported one.
    virtual std::optional<std::string> current_zone() const = 0;
    virtual void enter_remembered_zone(std::string_view zone, std::uint64_t at) = 0;
    virtual void mark_encrypted_answer(std::uint64_t at) = 0;

    /// True when anything changed.
    virtual bool tick(std::uint64_t now) = 0;
    virtual void set_paused(bool paused, std::uint64_t now) = 0;
    virtual void reset_scope(ResetScope scope, std::uint64_t now) = 0;
    /// True when a PvP fight was ended.
    virtual bool close_pvp_fight(std::uint64_t now) = 0;
    virtual void set_keep_meter(bool keep) = 0;
    virtual void set_pvp_settings(bool manual_end, PvpTarget target) = 0;

    /// Answers of the session questions as JSON text, none when there is nothing of that kind.
    virtual std::optional<std::string> fight_sequence(std::uint64_t fight_id, std::uint64_t after) = 0;
    virtual std::optional<std::string> spec_board_reply() = 0;
    virtual std::optional<std::string> journal_reply() = 0;

    virtual void finish() = 0;
    /// Writes the full snapshot object.
    virtual void write_snapshot(core::JsonWriter& json) = 0;
    virtual SessionSummary activity_summary() = 0;
};

using GameFactory = std::function<std::unique_ptr<SessionGame>(const GameSettings&)>;

}  // namespace tq::session
