#pragma once
// The capture library's failures as the commands and the page receive them.

#include "tq/capture/capture_error.hpp"
#include "tq/core/command_error.hpp"

namespace tq::session {

/// The failure with the code of its kind: capture-permission, capture-failed, no-network-device or
/// recording-failed, and the library's text as the message.
core::CommandError command_error(capture::CaptureError error);

}  // namespace tq::session
