#pragma once
// The window-state component: size, position, maximized and full-screen state of every window, kept in
// ".window-state.json" in the program's configuration folder and restored at the next start.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tq::shell {

struct WindowState {
    int width = 0, height = 0;
    int x = 0, y = 0;
    bool has_position = false;
    bool maximized = false;
    bool fullscreen = false;
};

std::map<std::string, WindowState> read_window_states(const std::filesystem::path& file);
bool write_window_states(const std::filesystem::path& file, const std::map<std::string, WindowState>& states);

}  // namespace tq::shell
