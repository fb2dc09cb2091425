#include "tq/core/command_error.hpp"

#include <ostream>

namespace tq::core {

std::optional<ErrorCode> error_code_named(std::string_view text) noexcept {
    for (const auto& entry : error_code_texts)
        if (entry.text == text) return entry.code;
    return std::nullopt;
}

CommandError read_failure_text(std::string_view text) {
    if (auto alone = error_code_named(text)) return CommandError::of(*alone);
    if (auto colon = text.find(": "); colon != std::string_view::npos) {
        if (auto code = error_code_named(text.substr(0, colon)))
            return CommandError::of(*code, std::string(text.substr(colon + 2)));
    }
    return CommandError::sentence(std::string(text));
}

std::string failure_text(const CommandError& error) {
    if (!error.code) return error.message;
    std::string text(error_code_text(*error.code));
    if (!error.message.empty()) text.append(": ").append(error.message);
    return text;
}

std::ostream& operator<<(std::ostream& out, const CommandError& error) {
    return out << failure_text(error);
}

}  // namespace tq::core
