/*
 * Sends log lines to one replaceable sink, which writes to stderr until another is set.
 */
#include "tq/session/log.hpp"

#include <cstdio>
#include <string>

namespace tq::session {
namespace {

void to_stderr(LogLevel level, std::string_view target, std::string_view text) {
    std::string line = level == LogLevel::warning ? "WARN " : "ERROR ";
    line.append(target).append(": ").append(text).append("\n");
    // One call for the whole line, so that lines from several threads do not mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

LogSink& sink() {
    static LogSink current = to_stderr;
    return current;
}

}  // namespace

void set_log_sink(LogSink replacement) {
    // An empty replacement brings back stderr.
    sink() = replacement ? std::move(replacement) : LogSink(to_stderr);
}
void log_warning(std::string_view target, std::string_view text) {
    sink()(LogLevel::warning, target, text);
}
void log_error(std::string_view target, std::string_view text) {
    sink()(LogLevel::error, target, text);
}

}  // namespace tq::session
