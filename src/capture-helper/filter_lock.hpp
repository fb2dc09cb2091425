#pragma once
// Fixing the game's filter on the device's socket, so that nothing that later holds the socket can widen
// what it lets through.

#include <string>

#include "tq/core/result.hpp"

namespace tq::capture_helper {

/// Locks the filter of every packet socket this process holds; an error when there is none.
core::Result<void, std::string> lock_packet_filters();

}  // namespace tq::capture_helper
