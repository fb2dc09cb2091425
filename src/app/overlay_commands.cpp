/*
 * Connects the page's overlay commands to `overlay::run_overlay_command`. Each handler goes
 * through `run_overlay`, which finds the shared state, resolves the data folder if the command
 * needs it, and passes on the command's name and values. Exceptions thrown on the way are caught
 * in the handler and become error results.
 */
#include "app/overlay_commands.hpp"

#include <exception>
#include <memory>

#include "app/shell_commands.hpp"
#include "tq/overlay/command_json.hpp"
#include "tq/overlay/overlay_state.hpp"
#include "tq/shell/xdg.hpp"

namespace tq::app {
namespace {

using tq::core::err;

CommandResult run_overlay(const Args& args, States& states, const LocalDataFolder& local_data_folder) {
    auto state = states.get<overlay::OverlayState>();
    if (!state) return err(state_not_managed(args.command()));
    // Only a start reads or writes the token file; a stop or a publish never fails on the folder.
    std::filesystem::path folder;
    if (args.command() == "overlay_start" || args.command() == "overlay_renew_link") {
        auto resolved = local_data_folder();
        if (!resolved) return err(CommandError::of(ErrorCode::IoError, resolved.error()));
        folder = std::move(resolved).value();
    }
    auto result = overlay::run_overlay_command(*state, folder, args.command(), args.values());
    // An empty result means the name was not recognised. A known command that failed has a result,
    // with its own error inside, and that is returned unchanged.
    if (!result) return err(CommandError::of(ErrorCode::IoError, "the command is not an overlay command"));
    return std::move(*result);
}

void add_overlay(CommandTable& table, std::string name, Mode mode, LocalDataFolder local_data_folder) {
    table.add({std::move(name), mode,
               [folder = std::move(local_data_folder)](const Args& args, States& states) -> CommandResult {
                   // A task that fails abnormally answers as an input-output failure, as the page expects
                   // of these commands.
                   try {
                       return run_overlay(args, states, folder);
                   } catch (const std::exception& e) {
                       return err(CommandError::of(ErrorCode::IoError, e.what()));
                   }
               }});
}

}  // namespace

// The lookup runs at each call of the returned function, so an unset environment fails the command
// that needs the folder, not the registration.
LocalDataFolder xdg_local_data_folder(std::string identifier) {
    return [identifier = std::move(identifier)]() -> tq::core::Result<std::filesystem::path, std::string> {
        auto state_home = shell::xdg::state_home();
        if (!state_home)
            return err(std::string("No local data folder: neither XDG_STATE_HOME nor HOME is set"));
        return *state_home / identifier;
    };
}

// `run_overlay` compares the names of the start and renew commands as text. If either is renamed
// here alone, it would go on with an empty folder path.
void register_overlay_commands(CommandTable& table, LocalDataFolder local_data_folder) {
    add_overlay(table, "overlay_start", Mode::async, local_data_folder);
    add_overlay(table, "overlay_renew_link", Mode::async, local_data_folder);
    add_overlay(table, "overlay_stop", Mode::async, local_data_folder);
    add_overlay(table, "overlay_publish", Mode::sync, local_data_folder);
}

}  // namespace tq::app
