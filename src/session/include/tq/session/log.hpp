#pragma once
// The capture session's log lines. The program installs its own sink; until then lines go to standard
// error as "LEVEL TARGET: TEXT".

#include <functional>
#include <string_view>

namespace tq::session {

enum class LogLevel { warning, error };

using LogSink = std::function<void(LogLevel, std::string_view target, std::string_view text)>;

/// Replaces the sink (not thread-safe against concurrent logging: install it at start-up).
void set_log_sink(LogSink sink);

void log_warning(std::string_view target, std::string_view text);
void log_error(std::string_view target, std::string_view text);

}  // namespace tq::session
