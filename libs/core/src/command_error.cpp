/*
 * Looks error codes up by their text and renders a command error as one line, which the stream
 * operator prints too.
 */
#include "tq/core/command_error.hpp"

#include <ostream>

namespace tq::core {

std::optional<ErrorCode> error_code_named(std::string_view text) noexcept {
    for (const auto& entry : error_code_texts)
        if (entry.text == text) return entry.code;
    return std::nullopt;
}

std::string failure_text(const CommandError& error) {
    // With a code the text is "code: message", or the code's text alone when the message is empty.
    if (!error.code) return error.message;
    std::string text(error_code_text(*error.code));
    if (!error.message.empty()) text.append(": ").append(error.message);
    return text;
}

std::ostream& operator<<(std::ostream& out, const CommandError& error) {
    return out << failure_text(error);
}

}  // namespace tq::core
