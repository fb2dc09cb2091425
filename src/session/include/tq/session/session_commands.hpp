#pragma once
// The commands that act on the running session worker. They never touch the game state: each puts a
// command into the session queue, and the three questions wait up to 2 s for the worker's answer.

#include <chrono>
#include <cstdint>
#include <string>

#include "tq/core/command_error.hpp"
#include "tq/core/result.hpp"
#include "tq/session/capture_state.hpp"

namespace tq::session {

inline constexpr auto answer_timeout = std::chrono::seconds(2);
inline constexpr std::string_view not_running_text = "Session is not running";
inline constexpr std::string_view no_answer_message = "The capture session did not answer.";

/// Queues a command, waiting for room; "Session is not running" when the worker is gone.
core::Result<void, core::CommandError> session_send_command(const SessionSender& sender,
                                                            SessionCommand command);

/// True when handed to a running session, false when no capture runs.
core::Result<bool, core::CommandError> reset_capture_scope(CaptureState& state, ResetScope scope);
core::Result<bool, core::CommandError> set_capture_paused(CaptureState& state, bool paused);
core::Result<bool, core::CommandError> end_pvp_fight(CaptureState& state);
/// Stored for the next start, and handed to the running session when one runs.
core::Result<void, core::CommandError> set_keep_meter_across_zones(CaptureState& state, bool enabled);
core::Result<void, core::CommandError> set_pvp_settings(CaptureState& state, PvpTarget target,
                                                        bool manual_end);

/// The worker's answer as JSON text; none when nothing runs, the session ended or it has nothing;
/// no-answer after the wait.
core::Result<Answer, core::CommandError> pvp_fight_sequence(CaptureState& state, std::uint64_t fight_id,
                                                            std::uint64_t after,
                                                            std::chrono::milliseconds wait = answer_timeout);
core::Result<Answer, core::CommandError> capture_spec_board(CaptureState& state,
                                                            std::chrono::milliseconds wait = answer_timeout);
core::Result<Answer, core::CommandError> capture_journal(CaptureState& state,
                                                         std::chrono::milliseconds wait = answer_timeout);

}  // namespace tq::session
