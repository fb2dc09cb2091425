#pragma once
// One running instance per user: the first start listens on a Unix socket; a later start hands its
// arguments (a JSON array of texts, then a line end) to it and ends. Both sides wait a bounded time: a
// peer that says nothing holds neither the running window nor a second start.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tq::shell {

/// How long a second start waits for the running instance to take its arguments.
inline constexpr std::chrono::milliseconds hand_over_wait{5000};
/// How long the running instance reads one hand-over before it drops the connection.
inline constexpr std::chrono::milliseconds hand_over_read_time{2000};
/// A hand-over is small; a longer one is not one of ours.
inline constexpr std::size_t max_hand_over = 1u << 20;

/// The socket of an identifier: $XDG_RUNTIME_DIR/<identifier>.instance, else in the state folder.
std::filesystem::path instance_socket_path(const std::string& identifier);

/// The hand-over text of a start's arguments. An argument that is not UTF-8 text cannot travel as JSON: it
/// is left out and counted in `left_out`.
std::string hand_over_text(const std::vector<std::string>& arguments, std::size_t& left_out);

enum class HandOver {
    /// The running instance read the arguments.
    accepted,
    /// No instance listens: this start is the first.
    no_instance,
    /// An instance listens but did not take the arguments within the wait.
    no_answer,
};

/// Sends `text` to the instance listening on `socket` and waits, at most `wait` in all, until it has read
/// it and closed the connection.
HandOver hand_over_to_running_instance(const std::filesystem::path& socket, const std::string& text,
                                       std::chrono::milliseconds wait = hand_over_wait);

/// Reads one hand-over from a connected socket: up to its first line end (or the peer's end of input),
/// within `time` in all and at most `max_hand_over` bytes. Nothing when it did not arrive whole in time.
std::optional<std::string> read_hand_over(int fd, std::chrono::milliseconds time = hand_over_read_time);

/// Reads the arguments one hand-over sent; empty on malformed input.
std::vector<std::string> parse_hand_over(const std::string& text);

}  // namespace tq::shell
