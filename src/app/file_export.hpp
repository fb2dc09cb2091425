#pragma once
// File export through the save dialog: JSON text (save_text_file) and PNG images (save_png_file). No path
// comes from the page; the only path written is the one the user picked. The bytes go to a temporary file
// in the chosen folder that is then renamed over the target, so a failed write never destroys a file that
// was there.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/dispatcher.hpp"

namespace tq::app {

inline constexpr std::size_t max_text_export = 67108864;
inline constexpr std::size_t max_png_export = 16777216;

/// Shows the save dialog with the suggested name and one filter for `extension`; the chosen path, nothing
/// when the user cancelled, or "invalid-path" for a choice that is not a local file.
using AskSavePath = std::function<tq::core::Result<std::optional<std::filesystem::path>, CommandError>(
    const std::string& name, const std::string& extension)>;

/// Registered by the program.
struct SaveDialog {
    AskSavePath ask;
};

tq::core::Result<void, CommandError> check_export_json(std::string_view name, std::string_view text);
tq::core::Result<void, CommandError> check_export_png(std::string_view name, std::string_view bytes);

/// The "file-name" header's value when it is visible ASCII (or tab), else the empty name.
std::string png_file_name(const shell::RawBody& body);

/// Writes the file; write-error with the system's text on failure.
tq::core::Result<void, CommandError> save_export(const std::filesystem::path& path, std::string_view bytes);

void register_export_commands(CommandTable& table);

}  // namespace tq::app
