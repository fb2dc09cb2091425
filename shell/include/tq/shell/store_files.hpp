#pragma once
// The key-value store component: JSON files of key to value in the program's data folder, opened by name
// and addressed by a resource id. Saving replaces the file atomically. A file that cannot be read is set
// aside before anything is saved under its name. Main thread only.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tq/core/clock.hpp"
#include "tq/core/result.hpp"
#include "tq/shell/set_aside.hpp"

namespace tq::shell {

class StoreFiles {
  public:
    explicit StoreFiles(std::filesystem::path folder, SetAsideLog& set_aside_log = program_set_aside_log(),
                        tq::core::WallClock now = tq::core::now_ms)
        : folder_(std::move(folder)), set_aside_log_(set_aside_log), now_(std::move(now)) {}

    /// Opens a store file by name (a plain file name: no folder, not "." or ".."). A file that does not
    /// exist opens empty. A file that cannot be read or is not a JSON object is set aside (and recorded in
    /// the log) and opens empty; when it cannot be moved, it stays and the file refuses to be saved.
    /// Opening the same name again gives the same id.
    tq::core::Result<std::uint64_t, std::string> load(const std::string& name);

    /// Answers one store operation ("get", "set", "delete", "keys", "save", ...) with its JSON result.
    tq::core::Result<nlohmann::json, std::string> call(const std::string& operation,
                                                       const nlohmann::json& args);

  private:
    struct File {
        std::filesystem::path path;
        nlohmann::json data = nlohmann::json::object();
        /// Why saving would write over a damaged file that could not be set aside, or empty.
        std::string save_refused;
    };
    tq::core::Result<File*, std::string> file_of(const nlohmann::json& args);

    std::filesystem::path folder_;
    SetAsideLog& set_aside_log_;
    tq::core::WallClock now_;
    std::map<std::uint64_t, File> files_;
    std::map<std::string, std::uint64_t> by_name_;
    std::uint64_t next_rid_ = 1;
};

}  // namespace tq::shell
