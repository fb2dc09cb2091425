#pragma once
// The updater: once per start, the release feed is fetched; a newer release's package is downloaded
// (bounded in size and time), checked against its signature with the built-in public key (minisign,
// Ed25519), kept in memory and in the updates folder, and installed with Debian's tools when the program
// exits. A package already waiting for that release is not fetched again, nor one whose install failed or
// whose signature did not match; what went wrong is told to the user at the next start.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "app/dispatcher.hpp"
#include "app/release_feed.hpp"
#include "app/update_folder.hpp"
#include "app/update_install.hpp"
#include "tq/core/result.hpp"

namespace tq::app {

struct DownloadedUpdate {
    Release release;
    std::string bytes;
};

/// The slot the update waits in between download and exit.
struct PendingUpdate {
    std::mutex mutex;
    std::optional<DownloadedUpdate> update;
};

struct HttpAnswer {
    long status = 0;
    std::string body;
};

/// GET with an Accept header, bounded in size and time.
using HttpGet = std::function<tq::core::Result<HttpAnswer, std::string>(
    const std::string& url, const std::string& accept, std::size_t max_bytes,
    std::chrono::milliseconds timeout)>;
HttpGet curl_get();

struct UpdaterConfig {
    std::string feed;
    std::string public_key;
    Version current;
    /// Where a signature of the feed itself is published; empty: the feed is read unsigned (the package
    /// it names is always checked).
    std::string feed_signature;
    /// The updates folder; none: nothing is kept between starts.
    std::optional<std::filesystem::path> folder;
    /// The install command before the package's path; empty: the system's (`system_installer`).
    std::vector<std::string> installer;
    std::string platform = "linux-x86_64";
    std::size_t max_feed_bytes = 1u << 20;
    std::size_t max_package_bytes = 256u << 20;
    std::chrono::milliseconds feed_timeout{30000};
    std::chrono::milliseconds package_timeout{600000};
};

/// The feed, then the package of a newer release (taken from the updates folder when it waits there).
/// Nothing when no update is offered or the offered release failed to install before.
tq::core::Result<std::optional<DownloadedUpdate>, std::string> check_and_download(const UpdaterConfig& config,
                                                                                  const HttpGet& get);

/// The install step for one update: checks the signature again, then runs the installer. The outcome is
/// recorded in the updates folder, with the installer's report.
InstallOutcome install_update(const DownloadedUpdate& update, const UpdaterConfig& config);

/// What to tell the user at this start about the last install, and marks it told; nothing when it went
/// well or was told already.
std::optional<std::string> untold_install_failure(UpdateFolder& folder);

/// The updater's settings of this program: the built-in configuration and the user's updates folder.
UpdaterConfig program_updater_config(const Context& context);

/// Called from the setup hook: registers the empty slot, tells `tell_user` of a failed install of the last
/// run, and starts the one check of this run.
void start_updater(States& states, UpdaterConfig config, const std::function<void(std::string)>& tell_user);
/// Called at exit: verifies and installs what waits in the slot.
void install_pending_update(States& states);

}  // namespace tq::app
