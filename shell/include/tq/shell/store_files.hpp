#pragma once
// The key-value store component: JSON files of key to value in the program's data folder, opened by name
// and addressed by a resource id. Saving replaces the file atomically. Main thread only.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tq/core/result.hpp"

namespace tq::shell {

class StoreFiles {
  public:
    explicit StoreFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

    /// Opens a store file by name (a plain file name: no folder, not "." or ".."). A file that does not
    /// exist or is not a JSON object opens empty. Opening the same name again gives the same id.
    tq::core::Result<std::uint64_t, std::string> load(const std::string& name);

    /// Answers one store operation ("get", "set", "delete", "keys", "save", ...) with its JSON result.
    tq::core::Result<nlohmann::json, std::string> call(const std::string& operation, const nlohmann::json& args);

  private:
    struct File {
        std::filesystem::path path;
        nlohmann::json data = nlohmann::json::object();
    };
    tq::core::Result<File*, std::string> file_of(const nlohmann::json& args);

    std::filesystem::path folder_;
    std::map<std::uint64_t, File> files_;
    std::map<std::string, std::uint64_t> by_name_;
    std::uint64_t next_rid_ = 1;
};

}  // namespace tq::shell
