#pragma once
// The program's two clocks: wall time in milliseconds since the Unix epoch (what the game state, file names
// and records carry) and a monotonic clock (cadences, deadlines, time-outs). Code that needs time takes one
// of these as a function, so tests drive it without sleeping.

#include <chrono>
#include <cstdint>
#include <functional>

namespace tq::core {

using WallClock = std::function<std::uint64_t()>;
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

/// Milliseconds since the Unix epoch of a system clock reading; 0 before the epoch.
std::uint64_t epoch_ms(std::chrono::system_clock::time_point when);
/// The wall clock itself: epoch_ms of now.
std::uint64_t now_ms();

}  // namespace tq::core
