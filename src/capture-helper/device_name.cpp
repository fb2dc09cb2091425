/*
 * Checks a name by its shape first and then by an exact match in the capture library's device
 * list, so a malformed name is refused before the library is asked.
 */
#include "capture-helper/device_name.hpp"

#include <algorithm>

#include "tq/capture/device.hpp"

namespace tq::capture_helper {
namespace {

/// Longer than any device name the library gives.
constexpr std::size_t longest_name = 64;

bool plain_name(std::string_view name) {
    if (name.empty() || name.size() > longest_name || name.front() == '-') return false;
    // Printable ASCII without the space: "udp or tcp" fails at its first space, and bytes from
    // 0x7f up fail too.
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return c > ' ' && c < 0x7f && c != '/' && c != '\\'; });
}

}  // namespace

std::optional<std::string> check_device_name(std::string_view name) {
    if (!plain_name(name))
        return std::string(
            "The capture helper takes the name of a capture device, not an option, path or filter.");
    auto devices = capture::list_devices();
    if (!devices) return devices.error().message;
    for (const auto& device : devices.value()) {
        if (device.name == name) return std::nullopt;
    }
    return "No capture device is named " + std::string(name) + ".";
}

}  // namespace tq::capture_helper
