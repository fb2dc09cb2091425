#pragma once
// The page's own warnings and errors, written into the logging facade under the target "webview" (which
// the crash-report bridge ignores).

#include <string>
#include <string_view>

#include "tq/core/command_error.hpp"
#include "tq/core/result.hpp"

namespace tq::app {

inline constexpr std::size_t page_log_max_chars = 4000;

/// The first `max_chars` characters (Unicode scalar values) of a UTF-8 text; a character is never split.
std::string_view bound_characters(std::string_view text, std::size_t max_chars);

/// "warn" or "error" (exactly); anything else fails with "invalid-level" and writes nothing.
tq::core::Result<void, tq::core::CommandError> log_page_error_body(std::string_view level,
                                                                   std::string_view message);

}  // namespace tq::app
