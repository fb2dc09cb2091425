#pragma once
// What the updater keeps between starts, in the folder "updates" of the local data folder: the downloaded
// package that waits to be installed (so that it is not fetched again at the next start, and an install
// that failed is tried again at a later exit), the outcome of the last install or refusal
// ("last-install.json"), the installer's report for the user to read ("update.log") and the release
// packages refused for good ("refused.json": too large, or not the release they were offered as).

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
    /// "installed", "cancelled", "failed" (the install, tried again at a later exit) or "refused" (the
    /// download).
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
    /// Writes a downloaded package where it can be checked before it is kept; its path.
    tq::core::Result<std::filesystem::path, std::string> stage(std::string_view bytes);
    /// Keeps the staged package as the one of `version`, in place of any other one.
    tq::core::Result<void, std::string> keep_staged(const Version& version);
    void drop_staged();
    void drop_waiting();

    /// A package at `url` was refused for good: any package there (`signature` empty) or the one with
    /// that signature.
    bool refused(const std::string& url, const std::string& signature) const;
    void remember_refusal(const std::string& url, const std::string& signature);

    std::optional<InstallRecord> last_install() const;
    tq::core::Result<void, std::string> record(const InstallRecord& record);
    /// Replaces the report with the one of this install.
    tq::core::Result<void, std::string> write_log(std::string_view text);

  private:
    tq::core::Result<void, std::string> create() const;
    std::filesystem::path folder_;
};

}  // namespace tq::app
