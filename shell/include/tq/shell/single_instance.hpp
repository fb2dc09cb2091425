#pragma once
// One running instance per user: the first start listens on a Unix socket; a later start hands its
// arguments (a JSON array of texts) to it and ends.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tq::shell {

/// The socket of an identifier: $XDG_RUNTIME_DIR/<identifier>.instance, else in the state folder.
std::filesystem::path instance_socket_path(const std::string& identifier);

/// True when a running instance accepted the arguments.
bool hand_over_to_running_instance(const std::filesystem::path& socket, const std::vector<std::string>& arguments);

/// Reads the arguments one hand-over sent; empty on malformed input.
std::vector<std::string> parse_hand_over(const std::string& text);

}  // namespace tq::shell
