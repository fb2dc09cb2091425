// Runs overlay commands read from standard input, one JSON object a line: {"command": name, "args": {...}}.
// Each answer is one line: {"ok": answer} or {"error": text}. For the page's browser test and the serving
// benchmark, which drive a real overlay server from outside the program.
//
//     tq-overlay-driver --data FOLDER [--keep-alive-ms N]

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "tq/core/json_writer.hpp"
#include "tq/overlay/command_json.hpp"

int main(int argc, char** argv) {
    std::string data;
    tq::overlay::OverlayServerOptions options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--data") {
            data = argv[i + 1];
        } else if (flag == "--keep-alive-ms") {
            options.keep_alive = std::chrono::milliseconds(std::strtol(argv[i + 1], nullptr, 10));
        }
    }
    if (data.empty()) {
        std::cerr << "usage: tq-overlay-driver --data FOLDER [--keep-alive-ms N]\n";
        return 2;
    }
    options.log = [](tq::overlay::OverlayLogLevel, std::string_view message) {
        std::cerr << tq::overlay::overlay_server_log_target << ": " << message << '\n';
    };
    tq::overlay::OverlayState state(options);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        std::string out;
        tq::core::JsonWriter writer(out);
        writer.begin_object();
        const auto call = nlohmann::json::parse(line, nullptr, false);
        if (!call.is_object() || !call.contains("command") || !call["command"].is_string()) {
            writer.field("error", "not a command");
        } else {
            const auto args = call.contains("args") ? call["args"] : nlohmann::json::object();
            auto answer =
                tq::overlay::run_overlay_command(state, data, call["command"].get<std::string>(), args);
            if (!answer) {
                writer.field("error", "Command " + call["command"].get<std::string>() + " not found");
            } else if (answer->ok()) {
                writer.key("ok").raw(answer->value());
            } else {
                writer.field("error", tq::core::failure_text(answer->error()));
            }
        }
        writer.end_object();
        std::cout << out << std::endl;
    }
    (void)tq::overlay::overlay_stop(state);
    return 0;
}
