#pragma once
// One running instance per user: the start that takes the instance lock (a lock file beside the socket,
// held for the process's life) is the running instance and listens on a Unix socket; every other start
// hands its arguments (a JSON array of texts, then a line end) to it and ends. The lock is taken in one
// step, so two starts at the same moment never both run. Both sides wait a bounded time: a peer that says
// nothing holds neither the running window nor a second start.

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
/// The longest socket path a Unix socket address holds (sockaddr_un::sun_path, 108 bytes, with its
/// terminating zero). A longer one is neither listened on nor connected to.
inline constexpr std::size_t max_socket_path = 107;

/// The socket of an identifier: $XDG_RUNTIME_DIR/<identifier>.instance, else in the state folder.
std::filesystem::path instance_socket_path(const std::string& identifier);

/// The instance lock of an identifier: the socket's path with ".lock" added.
std::filesystem::path instance_lock_path(const std::string& identifier);

/// The instance lock, held while the object lives; the system lets it go when the process ends, however
/// it ends, so a crashed instance leaves no lock behind.
class InstanceLock {
  public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool held() const noexcept { return fd_ >= 0; }

    enum class Attempt {
        taken,
        /// Another process (or another open of the file) holds it.
        held_elsewhere,
        /// The lock file cannot be made or opened; the text says why.
        unavailable,
    };
    /// Takes the lock at `path` without waiting, creating the file (0600, its folder 0700) when needed. A
    /// link at the path, or anything there that is not this user's own file, makes it unavailable.
    static Attempt try_take(const std::filesystem::path& path, InstanceLock& out, std::string* why = nullptr);

  private:
    int fd_ = -1;
};

/// Whether the process at the other end of a connected Unix socket runs as this user.
bool peer_is_this_user(int fd);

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
    /// An instance listens, but the arguments are longer than a hand-over may be (`max_hand_over`): the
    /// running instance would drop them, so they are not sent.
    too_long,
    /// The socket's path is longer than `max_socket_path`: no instance can listen on it, so none is
    /// tried.
    path_too_long,
};

/// Sends `text` to the instance listening on `socket` and waits, at most `wait` in all, until it has read
/// it and closed the connection. A listener that runs as another user is no instance of this user's: it
/// is sent nothing.
HandOver hand_over_to_running_instance(const std::filesystem::path& socket, const std::string& text,
                                       std::chrono::milliseconds wait = hand_over_wait);

/// What a start is: the running instance (its lock held), or a start that handed its arguments over.
struct Claim {
    /// Held when this start is to run; also not held when the lock file was unavailable (`why` says why):
    /// the start then runs only when no instance answered.
    InstanceLock lock;
    /// no_instance when this start runs; otherwise the hand-over's outcome.
    HandOver hand_over = HandOver::no_instance;
    std::string why;
};

/// Takes the instance lock, or hands `text` over to the instance that holds it. That instance may still be
/// starting, its socket not yet listening: the hand-over is then tried again until `wait` has passed in
/// all, and counts as no_answer after that. A lock let go meanwhile (that instance ended) is taken. A
/// socket path too long to listen on is path_too_long at once while another holds the lock; with the lock
/// unavailable it is no_instance (nothing can be handed over to, so the start runs).
Claim claim_instance(const std::filesystem::path& lock, const std::filesystem::path& socket,
                     const std::string& text, std::chrono::milliseconds wait = hand_over_wait);

/// Reads one hand-over from a connected socket: up to its first line end (or the peer's end of input),
/// within `time` in all and at most `max_hand_over` bytes. Nothing when it did not arrive whole in time.
std::optional<std::string> read_hand_over(int fd, std::chrono::milliseconds time = hand_over_read_time);

/// Reads the arguments one hand-over sent; empty on malformed input.
std::vector<std::string> parse_hand_over(const std::string& text);

}  // namespace tq::shell
