#pragma once
// Per-user folders after the XDG base-directory rules, each joined with the program's identifier by the
// caller. Environment overrides let tests point them at temporary folders.

#include <filesystem>
#include <optional>

namespace tq::shell::xdg {

/// $XDG_DATA_HOME or ~/.local/share (roaming application data).
std::optional<std::filesystem::path> data_home();
/// $XDG_STATE_HOME or ~/.local/state (local application data).
std::optional<std::filesystem::path> state_home();
/// $XDG_CONFIG_HOME or ~/.config.
std::optional<std::filesystem::path> config_home();
/// $XDG_CACHE_HOME or ~/.cache.
std::optional<std::filesystem::path> cache_home();
/// $XDG_RUNTIME_DIR when it is a folder of this user's that no other account may enter, else nothing.
std::optional<std::filesystem::path> runtime_dir();
/// The user's home folder ($HOME, else the password database).
std::optional<std::filesystem::path> home();

/// Creates a folder and its missing parents, each new one 0700.
bool create_private_folder(const std::filesystem::path& folder);

}  // namespace tq::shell::xdg
