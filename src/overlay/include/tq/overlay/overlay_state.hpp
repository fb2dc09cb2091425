#pragma once
// The overlay's shared state and its four commands: start the local server, give it a new link, stop it,
// and publish the view. The overlay is off until `overlay_start` or `overlay_renew_link` runs.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tq/core/command_error.hpp"
#include "tq/core/result.hpp"
#include "tq/overlay/server.hpp"
#include "tq/overlay/view_slot.hpp"

namespace tq::overlay {

/// The longest view `overlay_publish` accepts, in bytes.
inline constexpr std::size_t max_view_bytes = 262144;

/// The answer of `overlay_start` and `overlay_renew_link`.
struct OverlayInfo {
    /// The port the server is bound to.
    std::uint16_t port = 0;
    /// "http://127.0.0.1:{port}/overlay?k={token}".
    std::string url;
};

/// The state registered with the shell as "tq_manager_lib::overlay::OverlayState". The view slot lives for
/// the whole run; the server slot is empty while the overlay is off. The two mutexes are never held at once.
class OverlayState {
  public:
    explicit OverlayState(OverlayServerOptions options = {});
    OverlayState(const OverlayState&) = delete;
    OverlayState& operator=(const OverlayState&) = delete;
    /// Stops a running server and the wake-up thread.
    ~OverlayState();

    /// The published view, shared with every server and client thread.
    const std::shared_ptr<OverlayViewSlot>& view() const noexcept { return view_; }
    /// The running server's port, or nothing while the overlay is off.
    std::optional<std::uint16_t> running_port();

  private:
    friend tq::core::Result<OverlayInfo, tq::core::CommandError> start_overlay(OverlayState&,
                                                                               const std::filesystem::path&,
                                                                               std::uint16_t, bool);
    friend tq::core::Result<void, tq::core::CommandError> overlay_stop(OverlayState&);
    friend tq::core::Result<void, tq::core::CommandError> overlay_publish(OverlayState&, std::string);

    void wake_loop();

    std::shared_ptr<OverlayViewSlot> view_;
    std::mutex server_mutex_;
    std::optional<OverlayServer> server_;
    OverlayServerOptions options_;

    // Waking every waiting client costs the waker in proportion to their number, so a publish only hands
    // the wake-up to the "overlay-notify" thread and returns.
    std::mutex wake_mutex_;
    std::condition_variable wake_changed_;
    bool wake_pending_ = false;
    bool wake_quit_ = false;
    std::thread waker_;
};

/// Starts (or restarts) the server on `port` with the stored token, or a new one when `renew` is set or no
/// stored token qualifies. `local_data_folder` is the application's local data folder (already joined with
/// the application identifier); the token lives in its file "overlay-token". Failures: io-error with the
/// system's text while the token is read or stored (a running server keeps running), port-in-use or
/// io-error with the system's text when the new server cannot start (the overlay is off then).
tq::core::Result<OverlayInfo, tq::core::CommandError> start_overlay(
    OverlayState& state, const std::filesystem::path& local_data_folder, std::uint16_t port, bool renew);

/// `start_overlay` with the stored token.
tq::core::Result<OverlayInfo, tq::core::CommandError> overlay_start(
    OverlayState& state, const std::filesystem::path& local_data_folder, std::uint16_t port);

/// `start_overlay` with a new token: links with the old one are refused from then on.
tq::core::Result<OverlayInfo, tq::core::CommandError> overlay_renew_link(
    OverlayState& state, const std::filesystem::path& local_data_folder, std::uint16_t port);

/// Takes the server out of its slot and stops it outside the lock. Nothing happens while off.
tq::core::Result<void, tq::core::CommandError> overlay_stop(OverlayState& state);

/// Replaces the published view and has every waiting client woken; too-large for a text over
/// `max_view_bytes`, leaving the previous view. The text is passed on as it is, never parsed.
tq::core::Result<void, tq::core::CommandError> overlay_publish(OverlayState& state, std::string view);

}  // namespace tq::overlay
