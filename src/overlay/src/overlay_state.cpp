/*
 * Owns the overlay's server and published view, and runs the commands that change them. Starting
 * settles the token first, then replaces the server under its mutex. Publishing swaps the view in
 * the slot, then flags the waker thread, which notifies the waiting clients. The view slot
 * outlives each server, so a restarted one serves the last published view.
 */
#include "tq/overlay/overlay_state.hpp"

#include <utility>

#include "tq/core/thread_name.hpp"
#include "tq/overlay/token.hpp"

namespace tq::overlay {

using tq::core::err;

OverlayState::OverlayState(OverlayServerOptions options)
    : view_(std::make_shared<OverlayViewSlot>()), options_(std::move(options)) {
    // Started in the body, once the mutex, condition and flags that the loop uses are all
    // constructed.
    waker_ = std::thread([this] { wake_loop(); });
}

OverlayState::~OverlayState() {
    (void)overlay_stop(*this);
    {
        std::lock_guard lock(wake_mutex_);
        // Set under the mutex, so the waker cannot check the flag, miss the change and then sleep
        // through the notification. The join must follow, as destroying a joinable thread ends the
        // program.
        wake_quit_ = true;
    }
    wake_changed_.notify_one();
    waker_.join();
}

void OverlayState::wake_loop() {
    tq::core::name_this_thread("overlay-notify");
    std::unique_lock lock(wake_mutex_);
    while (true) {
        wake_changed_.wait(lock, [this] { return wake_pending_ || wake_quit_; });
        // Quitting goes first: a wake-up still pending at that moment is dropped.
        if (wake_quit_) return;
        wake_pending_ = false;
        lock.unlock();
        // Publishes that land meanwhile set the flag again and are woken by the next turn.
        view_->changed.notify_all();
        lock.lock();
    }
}

std::optional<std::uint16_t> OverlayState::running_port() {
    std::lock_guard lock(server_mutex_);
    if (!server_) return std::nullopt;
    return server_->port();
}

tq::core::Result<OverlayInfo, tq::core::CommandError> start_overlay(
    OverlayState& state, const std::filesystem::path& local_data_folder, std::uint16_t port, bool renew) {
    const std::filesystem::path token_file = local_data_folder / token_file_name;
    std::optional<std::string> token;
    if (!renew) token = read_stored_token(token_file);
    if (!token) {
        auto made = make_token();
        if (!made) return err(std::move(made).error());
        // The token is stored before the running server is touched, so a failure up to here leaves
        // that server up.
        if (auto stored = store_token(token_file, made.value()); !stored) return err(stored.error());
        token = std::move(made).value();
    }

    std::lock_guard lock(state.server_mutex_);
    // Stopping the old server first frees its port for the new one.
    if (state.server_) {
        stop_overlay_server(*state.server_);
        // Emptied at once, so a failed start below leaves the overlay off rather than holding a
        // stopped server.
        state.server_.reset();
    }
    auto started = start_overlay_server(port, *token, state.view_, state.options_);
    if (!started) {
        const std::error_code& code = started.error();
        const auto kind =
            code == std::errc::address_in_use ? tq::core::ErrorCode::PortInUse : tq::core::ErrorCode::IoError;
        return err(tq::core::CommandError::of(kind, code.message()));
    }
    // Port 0 lets the system choose, so the link is built from the bound port, not the requested
    // one.
    const std::uint16_t bound = started->port();
    state.server_.emplace(std::move(started).value());
    return OverlayInfo{bound, "http://127.0.0.1:" + std::to_string(bound) + "/overlay?k=" + *token};
}

tq::core::Result<OverlayInfo, tq::core::CommandError> overlay_start(
    OverlayState& state, const std::filesystem::path& local_data_folder, std::uint16_t port) {
    return start_overlay(state, local_data_folder, port, false);
}

tq::core::Result<OverlayInfo, tq::core::CommandError> overlay_renew_link(
    OverlayState& state, const std::filesystem::path& local_data_folder, std::uint16_t port) {
    return start_overlay(state, local_data_folder, port, true);
}

tq::core::Result<void, tq::core::CommandError> overlay_stop(OverlayState& state) {
    std::optional<OverlayServer> taken;
    {
        std::lock_guard lock(state.server_mutex_);
        // The slot is empty before the stop begins, so other callers see the overlay as off and
        // need not wait for the server's thread to end.
        taken.swap(state.server_);
    }
    if (taken) stop_overlay_server(*taken);
    return {};
}

tq::core::Result<void, tq::core::CommandError> overlay_publish(OverlayState& state, std::string view) {
    if (view.size() > max_view_bytes) return err(tq::core::CommandError::of(tq::core::ErrorCode::TooLarge));
    // The one allocation happens before the lock; the replaced text is released after it.
    std::shared_ptr<const std::string> text = std::make_shared<const std::string>(std::move(view));
    OverlayViewSlot& slot = *state.view();
    {
        std::lock_guard lock(slot.mutex);
        // Text and version change under one lock, so a client holding it sees a matching pair.
        slot.view.swap(text);
        ++slot.version;
    }
    bool idle = false;
    {
        std::lock_guard lock(state.wake_mutex_);
        // A flag already set means the waker still has a turn to come, which covers this publish
        // too: three publishes before it runs raise the version by 3 but cost one wake-up.
        idle = !state.wake_pending_;
        state.wake_pending_ = true;
    }
    if (idle) state.wake_changed_.notify_one();
    return {};
}

}  // namespace tq::overlay
