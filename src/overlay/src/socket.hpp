#pragma once
// Small helpers over POSIX sockets for the overlay server: an owning descriptor and writes that never raise
// SIGPIPE.

#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

namespace tq::overlay::detail {

/// Owns one file descriptor; closes it when destroyed.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

std::error_code last_error() noexcept;

/// Sends all of `bytes` (looping over partial writes); the first error, if any.
std::error_code send_all(int fd, std::string_view bytes, int flags = 0) noexcept;

/// Sends the pieces as one gathered write (more only when the system takes part of it).
std::error_code send_all_vectored(int fd, std::span<iovec> pieces) noexcept;

/// Waits until `fd` is readable or `timeout` passes; false on time-out or error.
bool wait_readable(int fd, std::chrono::milliseconds timeout) noexcept;

/// Sets a socket's send time-out.
std::error_code set_send_timeout(int fd, std::chrono::milliseconds timeout) noexcept;

/// Whether received bytes are waiting to be read.
bool has_unread_input(int fd) noexcept;

/// Shuts the write side, then reads and drops input until the peer closes or `time` has passed.
void drain(int fd, std::chrono::milliseconds time) noexcept;

}  // namespace tq::overlay::detail
