#pragma once
// Failures written in their one-text form, so that a test table lists them as briefly as the page shows
// them: "io-error: no home" is io-error with the message "no home".

#include <string>
#include <string_view>

#include "tq/core/command_error.hpp"

namespace tq::core::testing {

/// A declared code alone, or a declared code, ": " and the message; any other text is a sentence. The
/// inverse of `failure_text`.
inline CommandError read_failure_text(std::string_view text) {
    if (auto alone = error_code_named(text)) return CommandError::of(*alone);
    if (auto colon = text.find(": "); colon != std::string_view::npos) {
        if (auto code = error_code_named(text.substr(0, colon)))
            return CommandError::of(*code, std::string(text.substr(colon + 2)));
    }
    return CommandError::sentence(std::string(text));
}

}  // namespace tq::core::testing
