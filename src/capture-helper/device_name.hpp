#pragma once
// The helper's one argument: the name of a device the capture library lists, nothing that reads as an
// option, a path or a filter.

#include <optional>
#include <string>
#include <string_view>

namespace tq::capture_helper {

/// None when `name` is a listed device; else the refusal's text.
std::optional<std::string> check_device_name(std::string_view name);

}  // namespace tq::capture_helper
