#pragma once
// The updater: once per start, the release feed is fetched and its signature checked; a newer release's
// package is downloaded (bounded in size and time), checked against its signature with the built-in public
// key, and kept in memory until the program exits. The signatures are the minisign format (Ed25519).
// Linux has no packaged install step, so installing reports "unsupported-platform".

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/context.hpp"
#include "app/dispatcher.hpp"
#include "app/release_feed.hpp"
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
    std::string platform = "linux-x86_64";
    std::size_t max_feed_bytes = 1u << 20;
    std::size_t max_package_bytes = 256u << 20;
    std::chrono::milliseconds feed_timeout{30000};
    std::chrono::milliseconds package_timeout{600000};
};

/// The feed (and its signature at feed + ".sig"), then the package of a newer release. Nothing when no
/// update is offered.
tq::core::Result<std::optional<DownloadedUpdate>, std::string> check_and_download(const UpdaterConfig& config,
                                                                                  const HttpGet& get);

/// Called from the setup hook: registers the empty slot and starts the one check of this run.
void start_updater(States& states, const Context& context);
/// Called at exit: verifies and installs what waits in the slot.
void install_pending_update(States& states);
/// The install step for one update (checks the signature again); "unsupported-platform" on Linux.
tq::core::Result<void, std::string> install_update(const DownloadedUpdate& update,
                                                   const std::string& public_key);

}  // namespace tq::app
