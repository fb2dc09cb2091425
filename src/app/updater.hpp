#pragma once
// The updater: once per start, the release feed is fetched over https; a newer release's package is
// downloaded (bounded in size and time), checked against its signature with the built-in public key
// (minisign, Ed25519) and against its own control file (it must be tq-manager of the release's version),
// kept in memory and in the updates folder, and installed by the package's root-side installer when the
// program exits. A package already waiting for that release is not fetched again: an install that failed
// or was cancelled is tried again at a later exit. A package refused for its signature is fetched again at
// a later start; one too large, or not the release it was offered as, is not fetched again from that
// address. What went wrong is told to the user at the next start.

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
    /// This exit installs nothing (a shutdown or a logout): the kept package waits for the next one.
    bool held = false;
};

struct HttpAnswer {
    long status = 0;
    std::string body;
};

/// The error of an answer over its size bound.
inline constexpr std::string_view answer_too_large = "the answer is larger than allowed";

/// The updater reads https only; plain http only from this computer (a test's feed).
tq::core::Result<void, std::string> check_update_address(const std::string& url);

/// GET with an Accept header, bounded in size and time, over the protocols `check_update_address` allows.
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
    /// The updates folder, where a package is checked and kept; none: the updater does nothing.
    std::optional<std::filesystem::path> folder;
    /// The install command before the package's path, signature and version; empty: the system's
    /// (`system_installer`).
    std::vector<std::string> installer;
    std::string platform = "linux-x86_64";
    std::size_t max_feed_bytes = 1u << 20;
    std::size_t max_package_bytes = 256u << 20;
    std::chrono::milliseconds feed_timeout{30000};
    std::chrono::milliseconds package_timeout{600000};
};

/// The feed, then the package of a newer release (taken from the updates folder when it waits there).
/// Nothing when no update is offered or the offered package was refused for good before.
tq::core::Result<std::optional<DownloadedUpdate>, std::string> check_and_download(const UpdaterConfig& config,
                                                                                  const HttpGet& get);

/// The install step for one update: checks the signature again, then runs the installer. The outcome is
/// recorded in the updates folder, with the installer's report; a package that was not installed stays
/// waiting there for a later exit.
InstallOutcome install_update(const DownloadedUpdate& update, const UpdaterConfig& config);

/// What to tell the user at this start about the last install or refusal, and marks it told; nothing when
/// it went well or was told already.
std::optional<std::string> untold_install_failure(UpdateFolder& folder);

/// The updater's settings of this program: the built-in configuration and the user's updates folder.
UpdaterConfig program_updater_config(const Context& context);

/// Called from the setup hook: registers the empty slot, tells `tell_user` of a failed install of the last
/// run, and starts the one check of this run.
void start_updater(States& states, UpdaterConfig config, const std::function<void(std::string)>& tell_user);
/// Runs `work` while the user is shown `text` (the install at exit, while the window is gone).
using ShowWhile = std::function<void(const std::string& text, const std::function<void()>& work)>;

/// Called at exit: verifies and installs what waits in the slot, showing that it does, unless the
/// update was held.
void install_pending_update(States& states, const ShowWhile& show_while);

/// For an end that must not install (a shutdown or a logout): the waiting update is not installed at this
/// exit; it stays kept and the next start's exit installs it.
void hold_pending_update(States& states);

}  // namespace tq::app
