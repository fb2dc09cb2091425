#pragma once
// The published overlay view: one slot for the whole run, shared by every server and client thread.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tq::overlay {

/// The last view the page published. `version` and `view` are guarded by `mutex`; `changed` goes with it
/// and wakes every waiter at each publish and when a server stops. A view is handed to clients as a shared
/// reference to the same text, never copied per client.
struct OverlayViewSlot {
    std::mutex mutex;
    std::condition_variable changed;
    /// 0 until the first publish, then raised by 1 at every publish.
    std::uint64_t version = 0;
    /// The page's view as JSON text; null before the first publish and never cleared afterwards.
    std::shared_ptr<const std::string> view;
};

}  // namespace tq::overlay
