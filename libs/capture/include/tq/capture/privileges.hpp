#pragma once
// Giving up capabilities: the capture helper once its device is open, the program at its start, so that
// neither holds more than the moment needs.

#include <string>

#include "tq/core/result.hpp"

namespace tq::capture {

/// Empties the effective, permitted, inheritable and ambient sets and reads them back; the error says
/// what could not be given up.
core::Result<void, std::string> drop_capabilities();

/// Whether this process holds the capture's one capability, cap_net_raw, in its effective set.
bool holds_capture_capability() noexcept;

/// No later exec may grant a privilege (file capabilities, set-user-ID), for the process and its children.
core::Result<void, std::string> forbid_new_privileges();

}  // namespace tq::capture
