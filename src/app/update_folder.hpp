#pragma once
// What the updater keeps between starts, in the folder "updates" of the local data folder: the downloaded
// package that waits to be installed (so that it is not fetched again at the next start), the outcome of
// the last install ("last-install.json") and the installer's report for the user to read ("update.log").

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/version.hpp"
#include "tq/core/result.hpp"

namespace tq::app {

/// "tq-manager_1.2.0_amd64.deb": the name the release and its installed copy go by.
std::string package_file_name(const Version& version);

struct InstallRecord {
    std::string version;
    /// "installed", "cancelled" or "failed".
    std::string result;
    std::string error;
    /// The user has been told of it.
    bool shown = false;
};

class UpdateFolder {
  public:
    explicit UpdateFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path& path() const { return folder_; }
    std::filesystem::path log_file() const { return folder_ / "update.log"; }

    /// The package kept for `version`, if one is there.
    std::optional<std::string> waiting(const Version& version) const;
    /// Keeps the package of `version` in place of any other one.
    tq::core::Result<void, std::string> keep(const Version& version, std::string_view bytes);
    void drop_waiting();

    std::optional<InstallRecord> last_install() const;
    tq::core::Result<void, std::string> record(const InstallRecord& record);
    /// Replaces the report with the one of this install.
    tq::core::Result<void, std::string> write_log(std::string_view text);

  private:
    tq::core::Result<void, std::string> create() const;
    std::filesystem::path folder_;
};

}  // namespace tq::app
