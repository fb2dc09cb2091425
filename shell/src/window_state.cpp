/*
 * Keeps window sizes and positions in a file that holds one JSON object, keyed by window label.
 * Reading gives an empty map for a file that is missing or does not parse and leaves out entries
 * without a usable size. Both functions spell out the same field names, so these have to change
 * together.
 */
#include "tq/shell/window_state.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tq/core/atomic_file.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/shell/xdg.hpp"

namespace tq::shell {

std::map<std::string, WindowState> read_window_states(const std::filesystem::path& file) {
    std::map<std::string, WindowState> out;
    std::ifstream in(file, std::ios::binary);
    if (!in) return out;
    std::stringstream text;
    text << in.rdbuf();
    auto doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return out;
    for (auto item = doc.begin(); item != doc.end(); ++item) {
        const std::string& label = item.key();
        const nlohmann::json& v = item.value();
        if (!v.is_object()) continue;
        WindowState s;
        // Anything but a JSON integer counts as absent: "800" and 800.5 both give the fallback.
        auto num = [&](const char* key, int fallback) {
            auto it = v.find(key);
            return it != v.end() && it->is_number_integer() ? it->get<int>() : fallback;
        };
        s.width = num("width", 0);
        s.height = num("height", 0);
        // A flag of its own, because 0 and negative numbers are real coordinates; one coordinate
        // alone is no position.
        s.has_position = v.contains("x") && v.contains("y");
        s.x = num("x", 0);
        s.y = num("y", 0);
        s.maximized = v.value("maximized", false);
        s.fullscreen = v.value("fullscreen", false);
        // An entry with a width of 800 and no height has height 0 and is dropped.
        if (s.width > 0 && s.height > 0) out[label] = s;
    }
    return out;
}

bool write_window_states(const std::filesystem::path& file,
                         const std::map<std::string, WindowState>& states) {
    std::string out;
    tq::core::JsonWriter w(out);
    w.begin_object();
    for (const auto& [label, s] : states) {
        w.key(label).begin_object().field("width", s.width).field("height", s.height);
        // Left out when unknown, so that has_position is false again when the file is read.
        if (s.has_position) w.field("x", s.x).field("y", s.y);
        w.field("maximized", s.maximized).field("fullscreen", s.fullscreen).end_object();
    }
    w.end_object();
    if (!xdg::create_private_folder(file.parent_path())) return false;
    return tq::core::write_file_atomically(file, out).ok();
}

}  // namespace tq::shell
