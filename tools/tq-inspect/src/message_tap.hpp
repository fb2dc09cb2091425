#pragma once
// Message lines from the session worker's message tap, for the modes that run the program's worker: the
// same lines as the inspector writes, with the hook's keys.

#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "inspector.hpp"
#include "tq/session/session_worker.hpp"

namespace tq::inspect {

/// A tap that writes one whole line per message to `out`, under `out_mutex` when one is given.
tq::session::MessageTap message_line_tap(std::ostream& out, Inspector::MessageHook hook,
                                         std::shared_ptr<std::mutex> out_mutex = nullptr);

}  // namespace tq::inspect
