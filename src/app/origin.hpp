#pragma once
// The web origins that sign-in tokens are kept for.

#include <string>
#include <string_view>

#include "tq/core/command_error.hpp"
#include "tq/core/result.hpp"

namespace tq::app {

/// The entry name "cloud-session:" + origin, or invalid-origin unless the origin is an http or https
/// origin written exactly in its serialized form (at most 200 bytes).
tq::core::Result<std::string, tq::core::CommandError> check_origin(std::string_view origin);

}  // namespace tq::app
