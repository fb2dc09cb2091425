#pragma once
// The page's capture commands as plain functions: typed arguments in, the answer or its failure text out,
// plus the reading of each command's named JSON arguments and the JSON of each answer. The command
// dispatcher runs each one as blocking work and passes the channel object for `onEvent`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/capture/device.hpp"
#include "tq/core/result.hpp"
#include "tq/session/capture_state.hpp"
#include "tq/session/pending_records.hpp"
#include "tq/session/session_commands.hpp"

namespace tq::session {

// ---- arguments -------------------------------------------------------------------------------------------

/// Every argument but `onEvent`, which the dispatcher turns into the page channel.
struct StartCaptureArgs {
    std::optional<std::string> device;
    bool record = false;
    std::string locale;
    bool private_mode = true;
    bool keep_meter_across_zones = false;
};
struct FightSequenceArgs {
    std::uint64_t fight_id = 0;
    std::uint64_t after = 0;
};
struct PvpSettingsArgs {
    std::string target;
    bool manual_end = false;
};
struct PendingArgs {
    std::string kind;
    std::string name;
    std::string text;
};

/// Readers of the named JSON arguments of one call. The failure names the command and the key:
/// "invalid args `record` for command `start_capture`: expected a boolean".
/// The failures are sentences of their own.
core::Result<StartCaptureArgs, core::CommandError> read_start_capture_args(std::string_view json);
// set_capture_paused, reset_capture_scope, set_keep_meter_across_zones
core::Result<bool, core::CommandError> read_paused_args(std::string_view json);
core::Result<std::string, core::CommandError> read_scope_args(std::string_view json);
core::Result<bool, core::CommandError> read_enabled_args(std::string_view json);
core::Result<PvpSettingsArgs, core::CommandError> read_pvp_settings_args(std::string_view json);
core::Result<FightSequenceArgs, core::CommandError> read_fight_sequence_args(std::string_view json);
// list_pending (kind), write_pending (kind, name, text), delete_pending (kind, name)
core::Result<std::string, core::CommandError> read_kind_args(std::string_view json);
core::Result<PendingArgs, core::CommandError> read_write_pending_args(std::string_view json);
core::Result<PendingArgs, core::CommandError> read_delete_pending_args(std::string_view json);
core::Result<std::optional<std::string>, core::CommandError> read_clear_pending_args(std::string_view json);

// ---- the commands ----------------------------------------------------------------------------------------

core::Result<std::vector<capture::CaptureDevice>, core::CommandError> list_capture_devices();
/// Stores the keep-meter flag first (kept even when the start fails), then starts.
core::Result<StartResult, core::CommandError> start_capture(CaptureState& state, const StartCaptureArgs& args,
                                                            std::shared_ptr<PageChannel> on_event);
core::Result<StopResult, core::CommandError> stop_capture(CaptureState& state);
core::Result<SubscribeResult, core::CommandError> subscribe_capture(CaptureState& state,
                                                                    std::shared_ptr<PageChannel> on_event);
/// Converts the scope first: "Unknown reset scope: TEXT".
core::Result<bool, core::CommandError> reset_capture_scope_command(CaptureState& state,
                                                                   std::string_view scope);
/// Converts the target first: "Unknown PvP target: TEXT".
core::Result<void, core::CommandError> set_pvp_settings_command(CaptureState& state,
                                                                const PvpSettingsArgs& args);
/// Always "unsupported-platform" here: capture access is granted with setcap, outside the program.
core::Result<void, core::CommandError> install_capture_access();

// ---- answers as JSON -------------------------------------------------------------------------------------

std::string devices_json(const std::vector<capture::CaptureDevice>& devices);
std::string start_result_json(const StartResult& result);
std::string stop_result_json(const StopResult& result);
std::string subscribe_result_json(const SubscribeResult& result);
/// The answer's JSON text, or null.
std::string answer_json(const Answer& answer);
std::string bool_json(bool value);
inline constexpr std::string_view null_json = "null";

}  // namespace tq::session
