#pragma once
// The four overlay commands of the page, registered with the dispatcher: `overlay_start`,
// `overlay_renew_link` and `overlay_stop` as blocking work on the worker pool, `overlay_publish` at once on
// the event loop. They find the program's one `overlay::OverlayState` among the registered states.

#include <filesystem>
#include <functional>
#include <string>

#include "app/dispatcher.hpp"

namespace tq::app {

/// The application's local data folder (already joined with its identifier), or the resolver's text.
using LocalDataFolder = std::function<tq::core::Result<std::filesystem::path, std::string>()>;

/// $XDG_STATE_HOME (else ~/.local/state) joined with `identifier`.
LocalDataFolder xdg_local_data_folder(std::string identifier);

void register_overlay_commands(CommandTable& table, LocalDataFolder local_data_folder);

}  // namespace tq::app
