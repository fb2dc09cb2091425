#pragma once
// What the capture thread tells the others about its device while it runs: the session worker's status
// reads it every second, the stop reads it at the end.

#include <atomic>
#include <cstdint>

namespace tq::session {

struct CaptureCounters {
    /// Game datagrams read and handed on (including those the full queue refused).
    std::atomic<std::uint64_t> captured{0};
    /// The kernel's own drops as the capture library counts them, over every opening of the device;
    /// brought up to date at least once a second.
    std::atomic<std::uint64_t> library_dropped{0};
    /// True while the device has gone away and the capture waits for it to come back.
    std::atomic<bool> device_lost{false};
};

}  // namespace tq::session
