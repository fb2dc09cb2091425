#pragma once
// The overlay commands as the page invokes them: arguments read from the invocation's JSON object with the
// shell's argument texts, answers written as JSON text.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tq/core/command_error.hpp"
#include "tq/core/result.hpp"
#include "tq/overlay/overlay_state.hpp"

namespace tq::overlay {

/// Reads the unsigned 16-bit argument `port` of `command`. Failures are the shell's texts:
/// "command overlay_start missing required key port", or "invalid args `port` for command
/// `overlay_start`: " and the reader's description ("invalid value: integer `70000`, expected u16").
tq::core::Result<std::uint16_t, std::string> read_port_argument(std::string_view command,
                                                                const nlohmann::json& args);

/// Reads the text argument `view` of `overlay_publish`, with the same texts.
tq::core::Result<std::string, std::string> read_view_argument(const nlohmann::json& args);

/// {"port":…,"url":"…"}.
std::string overlay_info_json(const OverlayInfo& info);

/// Runs `overlay_start`, `overlay_renew_link`, `overlay_stop` or `overlay_publish` with its arguments
/// and answers its result as JSON text ("null" for those without one) or its failure (the argument texts
/// as sentences). Nothing for any other name. Blocks for the first three; the caller decides on which
/// thread.
std::optional<tq::core::Result<std::string, tq::core::CommandError>> run_overlay_command(
    OverlayState& state, const std::filesystem::path& local_data_folder, std::string_view name,
    const nlohmann::json& args);

}  // namespace tq::overlay
