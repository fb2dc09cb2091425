/*
 * Writes a message from the page to the log as a warning or an error, cut to a fixed number of
 * characters.
 */
#include "app/page_log.hpp"

#include "tq/core/log.hpp"

namespace tq::app {

// The result is a view into `text` and must not outlive it. The cut falls where the first
// character too many starts: `aé` is three bytes, so a limit of 1 returns one byte and a limit of
// 2 returns all three.
std::string_view bound_characters(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte (10xxxxxx).
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == max_chars) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

tq::core::Result<void, tq::core::CommandError> log_page_error_body(std::string_view level,
                                                                   std::string_view message) {
    using tq::core::log::Level;
    Level record_level;
    if (level == "warn")
        record_level = Level::warn;
    else if (level == "error")
        record_level = Level::error;
    else
        return tq::core::err(tq::core::CommandError::of(tq::core::ErrorCode::InvalidLevel));
    tq::core::log::write({record_level, "webview", "tq_manager_lib::page_log", "src/page_log",
                          bound_characters(message, page_log_max_chars)});
    return {};
}

}  // namespace tq::app
