/*
 * Turns a system-clock time into unsigned milliseconds since the clock's epoch.
 */
#include "tq/core/clock.hpp"

namespace tq::core {

std::uint64_t epoch_ms(std::chrono::system_clock::time_point when) {
    auto since = when.time_since_epoch();
    // Without this, a time before the epoch would wrap to a huge unsigned value.
    if (since.count() < 0) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return static_cast<std::uint64_t>(ms);
}

std::uint64_t now_ms() {
    return epoch_ms(std::chrono::system_clock::now());
}

}  // namespace tq::core
