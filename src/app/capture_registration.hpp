#pragma once
// The capture commands of the page, registered with the dispatcher: the fourteen that start, stop and
// steer a capture run (the session's questions among them) and the four of the pending records. All run
// as blocking work on the worker pool; they find the program's one `session::CaptureState` among the
// registered states.

#include "app/dispatcher.hpp"
#include "tq/session/capture_state.hpp"

namespace tq::app {

/// Registers the private-mode flag and the capture state made from `environment`, sharing one flag:
/// `set_private_mode` then reaches a running capture at once, and a start's `privateMode` shows in it.
void manage_capture_state(States& states, session::CaptureEnvironment environment);

void register_capture_commands(CommandTable& table);

void register_pending_commands(CommandTable& table);

}  // namespace tq::app
