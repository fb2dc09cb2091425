#pragma once
// The error member of a failed reply as the page receives it, written from its one-text form
// ("io-error: no home" is {"code":"io-error","message":"no home"}; a sentence has a null code).

#include <string_view>

#include <nlohmann/json.hpp>

#include "tq/core/command_error.hpp"
#include "tq/core/testing/failure_text.hpp"

namespace tq::app::testing {

inline nlohmann::json wire_error(std::string_view text) {
    const auto error = tq::core::testing::read_failure_text(text);
    nlohmann::json code = nullptr;
    if (error.code) code = std::string(tq::core::error_code_text(*error.code));
    return {{"code", code}, {"message", error.message}};
}

}  // namespace tq::app::testing
