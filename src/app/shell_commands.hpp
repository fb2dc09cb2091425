#pragma once
// The program's own small commands: private mode, the page error log and the error-report consent.

#include <atomic>

#include "app/dispatcher.hpp"

namespace tq::app {

/// Market-data contribution stays off until the page turns private mode off. The capture session reads
/// the same flag, so a change applies to a running capture at once.
struct PrivateMode {
    std::atomic<bool> enabled{true};
};

void register_shell_commands(CommandTable& table);

/// The text of a synchronous command whose state was never registered.
CommandError state_not_managed(std::string_view command);

}  // namespace tq::app
